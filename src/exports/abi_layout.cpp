// Compile-time proof of the boundary records' layout: on 32-bit x86 every
// record is a gap-free run of 4-byte fields; elsewhere the order holds.
#include <cstddef>

#include "vorl.h"

// On i386 the offset must match exactly; elsewhere the first operand is already true. The message
// joins type and field, so a failed build names the culprit, such as "Picker.value".
#define FIELD_AT(type, field, i386Offset) \
    static_assert(!kI386 || offsetof(type, field) == (i386Offset), #type "." #field)

namespace {

#if defined(__i386__)
// A constant rather than an #if around the checks keeps them compiled for every target, so a
// renamed field breaks those builds too.
constexpr bool kI386 = true;
#else
constexpr bool kI386 = false;
#endif

// Checked on every target, since no pointer is involved: two bytes of year and six single bytes
// make 8.
static_assert(sizeof(LocalTime) == 8);
static_assert(offsetof(LocalTime, year) == 0 && offsetof(LocalTime, month) == 2 && offsetof(LocalTime, day) == 3 &&
              offsetof(LocalTime, hour) == 4 && offsetof(LocalTime, minute) == 5 && offsetof(LocalTime, second) == 6 &&
              offsetof(LocalTime, reserved) == 7);

// Thirteen fields of 4 bytes make 52. The size check catches a field added after the last one,
// which the offsets alone would miss.
static_assert(!kI386 || sizeof(Parameter) == 52);
FIELD_AT(Parameter, message, 0);
FIELD_AT(Parameter, pickerCount, 4);
FIELD_AT(Parameter, pickers, 8);
FIELD_AT(Parameter, buttonCount, 12);
FIELD_AT(Parameter, buttons, 16);
FIELD_AT(Parameter, selectedButton, 20);
FIELD_AT(Parameter, bitmapCount, 24);
FIELD_AT(Parameter, bitmaps, 28);
FIELD_AT(Parameter, perform, 32);
FIELD_AT(Parameter, radioButtonCount, 36);
FIELD_AT(Parameter, radioButtons, 40);
FIELD_AT(Parameter, selectedRadioButton, 44);
FIELD_AT(Parameter, reserved, 48);

static_assert(!kI386 || sizeof(CommandHandler) == 12);
FIELD_AT(CommandHandler, id, 0);
FIELD_AT(CommandHandler, name, 4);
FIELD_AT(CommandHandler, parameter, 8);

// Pages refer to pickers as an array with a count, so the size is also the step between elements:
// the second picker starts at byte 16.
static_assert(!kI386 || sizeof(Picker) == 16);
FIELD_AT(Picker, label, 0);
FIELD_AT(Picker, choiceCount, 4);
FIELD_AT(Picker, defaultValue, 8);
FIELD_AT(Picker, value, 12);

static_assert(!kI386 || sizeof(Button) == 8);
FIELD_AT(Button, label, 0);
FIELD_AT(Button, status, 4);

static_assert(!kI386 || sizeof(Bitmap) == 8);
FIELD_AT(Bitmap, label, 0);
FIELD_AT(Bitmap, path, 4);

// The reserved field counts towards the step: without it the second radio button would be looked
// for at byte 8, not 12.
static_assert(!kI386 || sizeof(RadioButton) == 12);
FIELD_AT(RadioButton, label, 0);
FIELD_AT(RadioButton, value, 4);
FIELD_AT(RadioButton, reserved, 8);

// The reserved field comes first, so the seven service pointers start at 4 and end at 4 + 7 * 4 =
// 32.
static_assert(!kI386 || sizeof(HostServices) == 32);
FIELD_AT(HostServices, reserved, 0);
FIELD_AT(HostServices, memAlloc, 4);
FIELD_AT(HostServices, memFree, 8);
FIELD_AT(HostServices, getLocalTime, 12);
FIELD_AT(HostServices, resOpen, 16);
FIELD_AT(HostServices, resRead, 20);
FIELD_AT(HostServices, resSeek, 24);
FIELD_AT(HostServices, resClose, 28);

// Native builds keep the field order with natural alignment.
static_assert(offsetof(Parameter, pickers) < offsetof(Parameter, buttonCount) &&
              offsetof(Parameter, perform) < offsetof(Parameter, radioButtonCount) &&
              offsetof(Parameter, selectedRadioButton) < offsetof(Parameter, reserved));
static_assert(offsetof(HostServices, memAlloc) < offsetof(HostServices, resClose));

}  // namespace

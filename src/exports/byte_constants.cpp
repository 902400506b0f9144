// One-byte constants exported for the host; the library's own code reads none.
#include "vorl.h"

#pragma GCC visibility push(default)
extern "C" {
const uint8_t ESC = 0x1B;
const uint8_t NUL = 0x00;
const uint8_t SP = 0x20;
const uint8_t SOH = 0x01;
const uint8_t LF = 0x0A;
}
#pragma GCC visibility pop

// The answer parser, as the command line, a script and the prompt use it, on
// arbitrary answers against pages of arbitrary labels: a choice that fits
// the page or a message that says why, in visible text; never a choice
// outside the page.
#include <string>
#include <vector>

#include "apps/vorl/answers.h"
#include "fuzz/fuzz_check.h"
#include "hostlib/text/visible_text.h"

// Builds one page from the input and tries several answers on it. The first three bytes set how
// many buttons, pickers and radio buttons it has; the rest is split at NUL into labels, then
// answers. Each answer must either resolve to a choice within the page or be refused with a
// message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) return 0;
    const int buttons = 1 + data[0] % 4;
    const int pickers = data[1] % 6;
    const int radios = data[2] % 4;
    // Labels, then the answers, separated by NUL.
    std::vector<std::string> parts(1);
    // Splitting finishes before any label is taken, since growing the vector could move the
    // strings the page points into.
    for (size_t i = 3; i < size; ++i) {
        if (data[i] == 0) {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(data[i]);
        }
    }
    size_t next = 0;
    // Wraps round when the input has too few parts; parts always holds at least one, so the modulo
    // is never by zero.
    const auto label = [&]() -> const char * { return parts[next++ % parts.size()].c_str(); };
    int32_t go = STATUS_CONTINUE;
    int32_t cancel = STATUS_CANCEL;
    std::vector<Button> buttonRecords;
    for (int i = 0; i < buttons; ++i) buttonRecords.push_back({label(), i == 1 ? &cancel : &go});
    std::vector<Picker> pickerRecords;
    for (int i = 0; i < pickers; ++i) pickerRecords.push_back({label(), 1 + i, 1, 1});
    std::vector<RadioButton> radioRecords;
    for (int i = 0; i < radios; ++i) radioRecords.push_back({label(), i, 0});
    Parameter page{};
    page.pickerCount = pickers;
    page.pickers = pickerRecords.data();
    page.buttonCount = buttons;
    page.buttons = buttonRecords.data();
    page.radioButtonCount = radios;
    page.radioButtons = radioRecords.data();

    // Bytes 1, 2, 0 give two buttons, two pickers and no radio buttons: parts 0 to 3 are labels
    // and answers start at part 4. With fewer parts nothing is resolved.
    for (size_t i = next; i < parts.size(); ++i) {
        // Taken afresh, so one answer's changes do not carry into the next.
        vorl::host::Choice choice = vorl::host::currentChoice(page);
        vorl::host::Error error;
        if (vorl::app::resolveAnswer(page, parts[i], &choice, &error)) {
            FUZZ_CHECK(choice.button >= 0 && choice.button < buttons, "a button the page does not have");
            FUZZ_CHECK(radios == 0 || (choice.radio >= 0 && choice.radio < radios), "a radio button it does not have");
            // Checked before the loop below indexes by picker.
            FUZZ_CHECK(choice.pickers.size() == static_cast<size_t>(pickers), "picker values for other pickers");
            for (int p = 0; p < pickers; ++p) {
                const int32_t value = choice.pickers[static_cast<size_t>(p)];
                FUZZ_CHECK(value >= 1 && value <= pickerRecords[static_cast<size_t>(p)].choiceCount,
                           "a picker value out of range");
            }
            FUZZ_CHECK(!vorl::app::describeChoice(page, choice).empty(), "an empty description");
        } else {
            FUZZ_CHECK(!error.message.empty(), "a refusal without a reason");
            FUZZ_CHECK(vorl::host::visibleText(error.message) == error.message,
                       "a refusal that would command the terminal");
        }
    }
    return 0;
}

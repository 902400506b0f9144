// The terminal renderer on pages made of arbitrary texts and numbers, in
// every colour depth and at any size: what reaches the terminal is printable
// UTF-8, line feeds and the colour sequences of the pictures, never a
// control byte that came from a text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/session/bmp.h"
#include "fuzz/fuzz_check.h"
#include "apps/vorl/terminal.h"
#include "hostlib/text/visible_text.h"

namespace {

// A small picture on disk for the pages that show one.
const std::string &picturePath() {
    static const std::string path = [] {
        const char *dir = std::getenv("TMPDIR");
        std::string file = std::string(dir != nullptr ? dir : "/tmp") + "/vorl-terminal-fuzzer.bmp";
        vorl::host::Image image{12, 6, std::vector<uint32_t>(72)};
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint32_t>(i * 0x10305);
        const std::vector<uint8_t> bytes = vorl::host::encodeBmp(image);
        if (FILE *out = std::fopen(file.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        return file;
    }();
    return path;
}

// Only "ESC [ digits and semicolons m" may carry an escape; no other
// control byte but the line feed; the rest is UTF-8.
void checkTerminalBytes(const std::string &out) {
    std::string_view rest = out;
    while (!rest.empty()) {
        const auto byte = static_cast<unsigned char>(rest[0]);
        if (byte == 0x1B) {
            size_t end = 1;
            FUZZ_CHECK(rest.size() > 1 && rest[1] == '[', "an escape that is not a colour");
            end = 2;
            while (end < rest.size() && (std::isdigit(static_cast<unsigned char>(rest[end])) || rest[end] == ';'))
                ++end;
            FUZZ_CHECK(end < rest.size() && rest[end] == 'm', "an escape that is not a colour");
            rest.remove_prefix(end + 1);
            continue;
        }
        FUZZ_CHECK(byte == '\n' || (byte >= 0x20 && byte != 0x7F), "a control byte reached the terminal");
        const size_t length = vorl::host::utf8SequenceLength(rest);
        FUZZ_CHECK(length > 0, "bytes that are not UTF-8 reached the terminal");
        FUZZ_CHECK(!(length == 2 && byte == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0),
                   "a C1 control reached the terminal");
        rest.remove_prefix(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 6) return 0;
    // Settings first, then texts separated by NUL: name, message, labels.
    const int width = 1 + data[0] % 200;
    const int height = data[1] % 60;
    const auto colours = static_cast<vorl::app::ColourDepth>(data[2] % 5);
    const int buttons = data[3] % 5;
    const int pickers = data[4] % 6;
    const int radios = data[5] % 4;
    std::vector<std::string> texts;
    std::string current;
    for (size_t i = 6; i < size; ++i) {
        if (data[i] == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    texts.push_back(current);
    size_t next = 0;
    const auto text = [&]() -> const char * { return texts[next++ % texts.size()].c_str(); };

    int32_t status = STATUS_CONTINUE;
    std::vector<Button> buttonRecords;
    for (int i = 0; i < buttons; ++i) buttonRecords.push_back({text(), &status});
    std::vector<Picker> pickerRecords;
    for (int i = 0; i < pickers; ++i) pickerRecords.push_back({text(), 7, 4, 1 + i});
    std::vector<RadioButton> radioRecords;
    for (int i = 0; i < radios; ++i) radioRecords.push_back({text(), i, 0});
    const std::string &picture = picturePath();
    Bitmap bitmaps[] = {{text(), picture.c_str()}, {text(), nullptr}, {text(), text()}};
    CommandHandler command{};
    command.name = text();
    Parameter page{};
    page.message = text();
    page.pickerCount = pickers;
    page.pickers = pickerRecords.data();
    page.buttonCount = buttons;
    page.buttons = buttonRecords.data();
    page.selectedButton = buttons > 0 ? data[3] / 5 % buttons : 0;
    page.bitmapCount = data[4] / 6 % 4;
    page.bitmaps = bitmaps;
    page.radioButtonCount = radios;
    page.radioButtons = radioRecords.data();
    page.selectedRadioButton = radios > 0 ? data[5] / 4 % radios : 0;

    vorl::app::TerminalInfo terminal;
    terminal.isTerminal = true;
    terminal.width = width;
    terminal.height = height;
    terminal.colours = colours;
    terminal.images = (data[2] / 5) % 2 == 0;
    checkTerminalBytes(vorl::app::renderPage(command, page, 1 + data[1] / 60, terminal, data[0] % 8));
    return 0;
}

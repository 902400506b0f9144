// Writes every printer job the plug-in sends to one capture file: for each
// sending action, with the load-time choices and with other ones, its status,
// the page it returns with that page's texts, and every write with its length.
// Builds that differ only in compiler, optimization or word size must write
// identical captures.
#include <cstdio>
#include <exception>
#include <fstream>

#include "tests/reliability/sending_actions.h"

namespace {

void writeText(std::ofstream &out, const char *text) { out << (text != nullptr ? text : "<null>") << '\n'; }

void capturePage(std::ofstream &out, const Parameter *page) {
    if (page == nullptr) return;
    writeText(out, page->message);
    for (int32_t i = 0; i < page->buttonCount; ++i) writeText(out, page->buttons[i].label);
    for (int32_t i = 0; i < page->pickerCount; ++i) writeText(out, page->pickers[i].label);
    for (int32_t i = 0; i < page->bitmapCount; ++i) writeText(out, page->bitmaps[i].label);
    for (int32_t i = 0; i < page->radioButtonCount; ++i) writeText(out, page->radioButtons[i].label);
}

// Captures every sending action, or only those that send the given job.
void capture(vorl::test::reliability::Session &session, std::ofstream &out,
             const vorl::test::reliability::Job *only = nullptr) {
    vorl::test::Printer &printer = vorl::test::host().printer;
    for (const vorl::test::reliability::SendingAction &action : vorl::test::reliability::sendingActions()) {
        if (only != nullptr && action.job != *only) continue;
        printer.reset();
        int32_t status = STATUS_NONE;
        const Parameter *next = session.perform(action.page, action.button, &status);
        out << action.name << ' ' << status << '\n';
        capturePage(out, next);
        for (const auto &write : printer.writes()) {
            out << write.size() << ':';
            out.write(reinterpret_cast<const char *>(write.data()), static_cast<std::streamsize>(write.size()));
        }
        out << '\n';
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CAPTURE_FILE\n", argv[0]);
        return 2;
    }
    try {
        std::ofstream out(argv[1], std::ios::binary);
        vorl::test::reliability::Session session(1);
        capture(session, out);
        session.chooseNonDefaults();
        capture(session, out);
        // Every cleaning mode.
        const vorl::test::reliability::Job cleaning = vorl::test::reliability::Job::HeadCleaning;
        for (int32_t radio = 0; radio < 3; ++radio) {
            session.page(vorl::test::reliability::kCleaning1)->selectedRadioButton = radio;
            capture(session, out, &cleaning);
        }
        return out ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

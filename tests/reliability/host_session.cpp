/*
 * Runs a host session for the reliability tests: it supplies small invented files, then clicks
 * through the wizards once to learn the address of each page. The constructor has to initialize,
 * set the five slots and fetch the list, in that order, before the first click; the destructor
 * releases. Sessions share one loaded plug-in and one test host, so they must not overlap.
 */
#include "tests/reliability/host_session.h"

#include "hostlib/session/plugin.h"

#include <algorithm>
#include <stdexcept>

namespace vorl::test::reliability {

namespace {

// Two records with a column 1 translation; the rest of each line is empty.
constexpr char kCatalogue[] =
    "Nozzle Check$Duesentest$$$$$$$$$$\n"
    "Cancel$Abbrechen$$$$$$$$$$\n";

// For the walk only: a button that ends a wizard returns null and would throw here, so those are
// not clicked.
Parameter *click(Parameter *page, int32_t button) {
    page->selectedButton = button;
    int32_t status = STATUS_NONE;
    Parameter *next = plugin().performCommand(vorl::test::TestHost::writeCallback(), page, &status);
    if (next == nullptr) throw std::runtime_error("walking the wizards: a page led nowhere");
    return next;
}

}  // namespace

// Loaded on the first call and then reused, so page addresses found by one session still hold in
// the next.
vorl::host::Plugin &plugin() {
    static const std::unique_ptr<vorl::host::Plugin> instance = vorl::test::loadPlugin();
    return *instance;
}

std::vector<uint8_t> sheetBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    // The i / 256 term keeps the pattern from repeating every 256 bytes: with seed 0x11, byte 0 is
    // 17 but byte 256 is 18, so swapped or repeated blocks show up.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 256);
    return bytes;
}

Session::Session(int32_t language) : black_(sheetBytes(1300, 0x11)), color_(sheetBytes(700, 0x5A)) {
    vorl::test::TestHost &host = vorl::test::host();
    host.reset();
    host.files.put(kSampleCleaningPath, std::string("BM cleaning"));
    host.files.put(kSheetBlackPath, black_);
    host.files.put(kSheetColorPath, color_);
    host.files.put(kSampleGoodPath, std::string("BM good"));
    host.files.put(kCataloguePath, std::string(kCatalogue));

    vorl::host::Plugin &p = plugin();
    const HostServices services = vorl::test::TestHost::services();
    if (p.initialize("reliability", &services, language) != RESULT_OK) throw std::runtime_error("vorlInitialize");
    const char *paths[] = {kSampleCleaningPath, kSheetBlackPath, kSheetColorPath, kSampleGoodPath, kCataloguePath};
    for (int32_t slot = 1; slot <= 5; ++slot) {
        if (p.setResource(slot, paths[slot - 1]) != RESULT_OK) throw std::runtime_error("vorlSetResource");
    }
    int32_t count = 0;
    vorl::host::CommandList list{};
    if (p.getCommandList(&count, list.data()) != RESULT_OK) throw std::runtime_error("vorlGetCommandList");

    // The walk sends three sheets; only the page pointers are kept.
    host.printer.recordCalls = false;
    pages_[kNozzle1] = list[0]->parameter;
    pages_[kNozzle2] = click(pages_[kNozzle1], 1);
    pages_[kCleaning1] = list[1]->parameter;
    pages_[kCleaning2] = click(pages_[kCleaning1], 1);
    pages_[kAlign1] = list[2]->parameter;
    pages_[kAlign2] = click(pages_[kAlign1], 1);
    pages_[kAlign3] = click(pages_[kAlign2], 2);
    // kAlign2 is clicked a second time because its two buttons lead to different pages; kAlign4
    // below branches the same way.
    pages_[kAlign4] = click(pages_[kAlign2], 1);
    pages_[kAlign5] = click(pages_[kAlign4], 2);
    pages_[kAlign6] = click(pages_[kAlign4], 1);
    pages_[kAlign7] = click(pages_[kAlign6], 1);
    host.printer.reset();
    // Counters restart so that tests see only their own file traffic; the allocator's record
    // stays, since the session's blocks are still live.
    host.files.opens = host.files.closes = 0;
    host.files.reads = 0;
}

Session::~Session() { plugin().release(); }

// Unlike click, passes a null page through to the caller, because finishing a wizard is a valid
// outcome here.
Parameter *Session::perform(PageId id, int32_t button, int32_t *status) {
    Parameter *target = page(id);
    target->selectedButton = button;
    return plugin().performCommand(vorl::test::TestHost::writeCallback(), target, status);
}

void Session::chooseNonDefaults() {
    page(kCleaning1)->selectedRadioButton = 2;
    // The five values all differ, so exchanging two pickers would change the choices.
    const int32_t bid[] = {1, 2, 3, 6, 7};
    for (int i = 0; i < 5; ++i) page(kAlign3)->pickers[i].value = bid[i];
    page(kAlign5)->pickers[0].value = 6;
}

// Copies the values out of the page records, so later clicks leave the snapshot unchanged.
HostChoices Session::choices() const {
    HostChoices out;
    for (size_t i = 0; i < kPageCount; ++i) {
        out.selectedButton[i] = pages_[i]->selectedButton;
        out.selectedRadioButton[i] = pages_[i]->selectedRadioButton;
    }
    for (size_t i = 0; i < out.bidPickers.size(); ++i) out.bidPickers[i] = page(kAlign3)->pickers[i].value;
    out.colorBlackPicker = page(kAlign5)->pickers[0].value;
    return out;
}

}  // namespace vorl::test::reliability

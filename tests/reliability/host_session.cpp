#include "hostlib/plugin.h"
#include "tests/reliability/host_session.h"
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
#include <algorithm>
#include "hostlib/plugin.h"
#include <stdexcept>
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
namespace vorl::test::reliability {
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
namespace {
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
// Two records with a column 1 translation; the rest of each line is empty.
#include "hostlib/plugin.h"
constexpr char kCatalogue[] =
#include "hostlib/plugin.h"
    "Nozzle Check$Duesentest$$$$$$$$$$\n"
#include "hostlib/plugin.h"
    "Cancel$Abbrechen$$$$$$$$$$\n";
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
Parameter *click(Parameter *page, int32_t button) {
#include "hostlib/plugin.h"
    page->selectedButton = button;
#include "hostlib/plugin.h"
    int32_t status = STATUS_NONE;
#include "hostlib/plugin.h"
    Parameter *next = plugin().performCommand(vorl::test::TestHost::writeCallback(), page, &status);
#include "hostlib/plugin.h"
    if (next == nullptr) throw std::runtime_error("walking the wizards: a page led nowhere");
#include "hostlib/plugin.h"
    return next;
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
}  // namespace
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
vorl::host::Plugin &plugin() {
#include "hostlib/plugin.h"
    static vorl::host::Plugin instance(vorl::test::pluginPath());
#include "hostlib/plugin.h"
    if (!instance.ok()) throw std::runtime_error("cannot load the plug-in: " + instance.error());
#include "hostlib/plugin.h"
    return instance;
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
std::vector<uint8_t> sheetBytes(size_t size, uint8_t seed) {
#include "hostlib/plugin.h"
    std::vector<uint8_t> bytes(size);
#include "hostlib/plugin.h"
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 256);
#include "hostlib/plugin.h"
    return bytes;
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
Session::Session(int32_t language) : black_(sheetBytes(1300, 0x11)), color_(sheetBytes(700, 0x5A)) {
#include "hostlib/plugin.h"
    vorl::test::TestHost &host = vorl::test::host();
#include "hostlib/plugin.h"
    host.reset();
#include "hostlib/plugin.h"
    host.files.put(kSampleCleaningPath, std::string("BM cleaning"));
#include "hostlib/plugin.h"
    host.files.put(kSheetBlackPath, black_);
#include "hostlib/plugin.h"
    host.files.put(kSheetColorPath, color_);
#include "hostlib/plugin.h"
    host.files.put(kSampleGoodPath, std::string("BM good"));
#include "hostlib/plugin.h"
    host.files.put(kCataloguePath, std::string(kCatalogue));
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
    vorl::host::Plugin &p = plugin();
#include "hostlib/plugin.h"
    const HostServices services = vorl::test::TestHost::services();
#include "hostlib/plugin.h"
    if (p.initialize("reliability", &services, language) != RESULT_OK) throw std::runtime_error("vorlInitialize");
#include "hostlib/plugin.h"
    const char *paths[] = {kSampleCleaningPath, kSheetBlackPath, kSheetColorPath, kSampleGoodPath, kCataloguePath};
#include "hostlib/plugin.h"
    for (int32_t slot = 1; slot <= 5; ++slot) {
#include "hostlib/plugin.h"
        if (p.setResource(slot, paths[slot - 1]) != RESULT_OK) throw std::runtime_error("vorlSetResource");
#include "hostlib/plugin.h"
    }
#include "hostlib/plugin.h"
    int32_t count = 0;
#include "hostlib/plugin.h"
    vorl::host::CommandList list{};
#include "hostlib/plugin.h"
    if (p.getCommandList(&count, list.data()) != RESULT_OK) throw std::runtime_error("vorlGetCommandList");
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
        // The walk sends three sheets; only the page pointers are kept.
#include "hostlib/plugin.h"
    host.printer.recordCalls = false;
#include "hostlib/plugin.h"
    pages_[kNozzle1] = list[0]->parameter;
#include "hostlib/plugin.h"
    pages_[kNozzle2] = click(pages_[kNozzle1], 1);
#include "hostlib/plugin.h"
    pages_[kCleaning1] = list[1]->parameter;
#include "hostlib/plugin.h"
    pages_[kCleaning2] = click(pages_[kCleaning1], 1);
#include "hostlib/plugin.h"
    pages_[kAlign1] = list[2]->parameter;
#include "hostlib/plugin.h"
    pages_[kAlign2] = click(pages_[kAlign1], 1);
#include "hostlib/plugin.h"
    pages_[kAlign3] = click(pages_[kAlign2], 2);
#include "hostlib/plugin.h"
    pages_[kAlign4] = click(pages_[kAlign2], 1);
#include "hostlib/plugin.h"
    pages_[kAlign5] = click(pages_[kAlign4], 2);
#include "hostlib/plugin.h"
    pages_[kAlign6] = click(pages_[kAlign4], 1);
#include "hostlib/plugin.h"
    pages_[kAlign7] = click(pages_[kAlign6], 1);
#include "hostlib/plugin.h"
    host.printer.reset();
#include "hostlib/plugin.h"
    host.files.opens = host.files.closes = 0;
#include "hostlib/plugin.h"
    host.files.reads = 0;
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
Session::~Session() { plugin().release(); }
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
Parameter *Session::perform(PageId id, int32_t button, int32_t *status) {
#include "hostlib/plugin.h"
    Parameter *target = page(id);
#include "hostlib/plugin.h"
    target->selectedButton = button;
#include "hostlib/plugin.h"
    return plugin().performCommand(vorl::test::TestHost::writeCallback(), target, status);
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
void Session::chooseNonDefaults() {
#include "hostlib/plugin.h"
    page(kCleaning1)->selectedRadioButton = 2;
#include "hostlib/plugin.h"
    const int32_t bid[] = {1, 2, 3, 6, 7};
#include "hostlib/plugin.h"
    for (int i = 0; i < 5; ++i) page(kAlign3)->pickers[i].value = bid[i];
#include "hostlib/plugin.h"
    page(kAlign5)->pickers[0].value = 6;
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
HostChoices Session::choices() const {
#include "hostlib/plugin.h"
    HostChoices out;
#include "hostlib/plugin.h"
    for (size_t i = 0; i < kPageCount; ++i) {
#include "hostlib/plugin.h"
        out.selectedButton[i] = pages_[i]->selectedButton;
#include "hostlib/plugin.h"
        out.selectedRadioButton[i] = pages_[i]->selectedRadioButton;
#include "hostlib/plugin.h"
    }
#include "hostlib/plugin.h"
    for (size_t i = 0; i < out.bidPickers.size(); ++i) out.bidPickers[i] = page(kAlign3)->pickers[i].value;
#include "hostlib/plugin.h"
    out.colorBlackPicker = page(kAlign5)->pickers[0].value;
#include "hostlib/plugin.h"
    return out;
#include "hostlib/plugin.h"
}
#include "hostlib/plugin.h"

#include "hostlib/plugin.h"
}  // namespace vorl::test::reliability

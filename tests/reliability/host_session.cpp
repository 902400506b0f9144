#include "plugin.h"
#include "host_session.h"
#include "plugin.h"

#include "plugin.h"
#include <algorithm>
#include "plugin.h"
#include <stdexcept>
#include "plugin.h"

#include "plugin.h"
namespace vorl::test::reliability {
#include "plugin.h"

#include "plugin.h"
namespace {
#include "plugin.h"

#include "plugin.h"
// Two records with a column 1 translation; the rest of each line is empty.
#include "plugin.h"
constexpr char kCatalogue[] =
#include "plugin.h"
    "Nozzle Check$Duesentest$$$$$$$$$$\n"
#include "plugin.h"
    "Cancel$Abbrechen$$$$$$$$$$\n";
#include "plugin.h"

#include "plugin.h"
Parameter *click(Parameter *page, int32_t button) {
#include "plugin.h"
    page->selectedButton = button;
#include "plugin.h"
    int32_t status = STATUS_NONE;
#include "plugin.h"
    Parameter *next = plugin().performCommand(vorl::test::TestHost::writeCallback(), page, &status);
#include "plugin.h"
    if (next == nullptr) throw std::runtime_error("walking the wizards: a page led nowhere");
#include "plugin.h"
    return next;
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
}  // namespace
#include "plugin.h"

#include "plugin.h"
vorl::host::Plugin &plugin() {
#include "plugin.h"
    static vorl::host::Plugin instance(vorl::test::pluginPath());
#include "plugin.h"
    if (!instance.ok()) throw std::runtime_error("cannot load the plug-in: " + instance.error());
#include "plugin.h"
    return instance;
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
std::vector<uint8_t> sheetBytes(size_t size, uint8_t seed) {
#include "plugin.h"
    std::vector<uint8_t> bytes(size);
#include "plugin.h"
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 256);
#include "plugin.h"
    return bytes;
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
Session::Session(int32_t language) : black_(sheetBytes(1300, 0x11)), color_(sheetBytes(700, 0x5A)) {
#include "plugin.h"
    vorl::test::TestHost &host = vorl::test::host();
#include "plugin.h"
    host.reset();
#include "plugin.h"
    host.files.put(kSampleCleaningPath, std::string("BM cleaning"));
#include "plugin.h"
    host.files.put(kSheetBlackPath, black_);
#include "plugin.h"
    host.files.put(kSheetColorPath, color_);
#include "plugin.h"
    host.files.put(kSampleGoodPath, std::string("BM good"));
#include "plugin.h"
    host.files.put(kCataloguePath, std::string(kCatalogue));
#include "plugin.h"

#include "plugin.h"
    vorl::host::Plugin &p = plugin();
#include "plugin.h"
    const HostServices services = vorl::test::TestHost::services();
#include "plugin.h"
    if (p.initialize("reliability", &services, language) != RESULT_OK) throw std::runtime_error("vorlInitialize");
#include "plugin.h"
    const char *paths[] = {kSampleCleaningPath, kSheetBlackPath, kSheetColorPath, kSampleGoodPath, kCataloguePath};
#include "plugin.h"
    for (int32_t slot = 1; slot <= 5; ++slot) {
#include "plugin.h"
        if (p.setResource(slot, paths[slot - 1]) != RESULT_OK) throw std::runtime_error("vorlSetResource");
#include "plugin.h"
    }
#include "plugin.h"
    int32_t count = 0;
#include "plugin.h"
    vorl::host::CommandList list{};
#include "plugin.h"
    if (p.getCommandList(&count, list.data()) != RESULT_OK) throw std::runtime_error("vorlGetCommandList");
#include "plugin.h"

#include "plugin.h"
        // The walk sends three sheets; only the page pointers are kept.
#include "plugin.h"
    host.printer.recordCalls = false;
#include "plugin.h"
    pages_[kNozzle1] = list[0]->parameter;
#include "plugin.h"
    pages_[kNozzle2] = click(pages_[kNozzle1], 1);
#include "plugin.h"
    pages_[kCleaning1] = list[1]->parameter;
#include "plugin.h"
    pages_[kCleaning2] = click(pages_[kCleaning1], 1);
#include "plugin.h"
    pages_[kAlign1] = list[2]->parameter;
#include "plugin.h"
    pages_[kAlign2] = click(pages_[kAlign1], 1);
#include "plugin.h"
    pages_[kAlign3] = click(pages_[kAlign2], 2);
#include "plugin.h"
    pages_[kAlign4] = click(pages_[kAlign2], 1);
#include "plugin.h"
    pages_[kAlign5] = click(pages_[kAlign4], 2);
#include "plugin.h"
    pages_[kAlign6] = click(pages_[kAlign4], 1);
#include "plugin.h"
    pages_[kAlign7] = click(pages_[kAlign6], 1);
#include "plugin.h"
    host.printer.reset();
#include "plugin.h"
    host.files.opens = host.files.closes = 0;
#include "plugin.h"
    host.files.reads = 0;
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
Session::~Session() { plugin().release(); }
#include "plugin.h"

#include "plugin.h"
Parameter *Session::perform(PageId id, int32_t button, int32_t *status) {
#include "plugin.h"
    Parameter *target = page(id);
#include "plugin.h"
    target->selectedButton = button;
#include "plugin.h"
    return plugin().performCommand(vorl::test::TestHost::writeCallback(), target, status);
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
void Session::chooseNonDefaults() {
#include "plugin.h"
    page(kCleaning1)->selectedRadioButton = 2;
#include "plugin.h"
    const int32_t bid[] = {1, 2, 3, 6, 7};
#include "plugin.h"
    for (int i = 0; i < 5; ++i) page(kAlign3)->pickers[i].value = bid[i];
#include "plugin.h"
    page(kAlign5)->pickers[0].value = 6;
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
HostChoices Session::choices() const {
#include "plugin.h"
    HostChoices out;
#include "plugin.h"
    for (size_t i = 0; i < kPageCount; ++i) {
#include "plugin.h"
        out.selectedButton[i] = pages_[i]->selectedButton;
#include "plugin.h"
        out.selectedRadioButton[i] = pages_[i]->selectedRadioButton;
#include "plugin.h"
    }
#include "plugin.h"
    for (size_t i = 0; i < out.bidPickers.size(); ++i) out.bidPickers[i] = page(kAlign3)->pickers[i].value;
#include "plugin.h"
    out.colorBlackPicker = page(kAlign5)->pickers[0].value;
#include "plugin.h"
    return out;
#include "plugin.h"
}
#include "plugin.h"

#include "plugin.h"
}  // namespace vorl::test::reliability

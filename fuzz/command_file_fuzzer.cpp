// The command-file reader and the reading of each command into a maintenance
// request, fed arbitrary bytes: anyone who may print to a queue can hand the
// filter such a file. Every entry is either a command or a located refusal,
// nothing read holds a byte that is not text, and every request the reading
// accepts plans clicks within the wizards' pages.
#include <cstdint>
#include <string_view>

#include "hostlib/run/command_file.h"
#include "fuzz/fuzz_check.h"
#include "hostlib/run/maintenance.h"

namespace {

// True if no byte is a control character or DEL. Bytes from 0x80 up pass, as does an empty string.
// The cast matters where char is signed: 0xC3 would otherwise compare as a negative number and
// fail the 0x20 test.
bool isText(std::string_view s) {
    for (const char c : s) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

// Takes only requests that readCupsCommand marked as maintenance; plans each one and holds every
// click against the button and picker counts the click itself carries.
void checkRequest(const vorl::host::MaintenanceRequest &request) {
    const vorl::host::MaintenancePlan plan = vorl::host::planMaintenance(request);
    FUZZ_CHECK(plan.commandId >= 1 && plan.commandId <= VORL_COMMAND_COUNT, "a plan starts on no command");
    // The lower bound matters too: clicks.back() below needs at least one click.
    FUZZ_CHECK(!plan.clicks.empty() && plan.clicks.size() <= 5, "a plan has too many clicks");
    int withheld = 0;
    for (const vorl::host::Click &click : plan.clicks) {
        FUZZ_CHECK(click.button >= 0 && click.button < click.buttonCount, "a click outside the page's buttons");
        FUZZ_CHECK(click.pickers.size() <= static_cast<size_t>(click.pickerCount), "more pickers than the page has");
        for (const int32_t value : click.pickers) FUZZ_CHECK(value >= 1 && value <= 7, "a picker value outside 1..7");
        withheld += click.withheld ? 1 : 0;
    }
    // Exactly one click of an alignment setting is withheld, and none of any other task's.
    const bool setting = request.task == vorl::host::MaintenanceTask::setAlignment;
    FUZZ_CHECK(withheld == (setting ? 1 : 0), "a sheet withheld from anything but a setting");
    if (setting) FUZZ_CHECK(!plan.clicks.back().pickers.empty(), "a setting written without its values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    vorl::host::Error error;
    const vorl::host::CommandFile file = vorl::host::parseCommandFile(text, "fuzz", &error);
    if (!file.isCommandFile) {
        FUZZ_CHECK(file.commands.empty(), "commands read from a file that is no command file");
        // rfind with position 0 tests for a prefix; "fuzz" is the name given to parseCommandFile
        // above.
        FUZZ_CHECK(error.message.rfind("fuzz:1: ", 0) == 0, "a refused file without its location");
        return 0;
    }
    int lastLine = 1;
    for (const vorl::host::FileCommand &command : file.commands) {
        FUZZ_CHECK(command.line > lastLine, "entries out of line order");
        lastLine = command.line;
        if (!command.error.empty()) {
            FUZZ_CHECK(command.name.empty() && command.args.empty(), "a refused line still carries a command");
            FUZZ_CHECK(command.error.rfind("fuzz:" + std::to_string(command.line) + ": ", 0) == 0,
                       "a refusal without its location");
            FUZZ_CHECK(isText(command.error.substr(5)), "a refusal shows bytes that are not text");
            continue;
        }
        FUZZ_CHECK(!command.name.empty() && command.name[0] != '#', "an empty or comment command");
        FUZZ_CHECK(isText(command.name), "a name with bytes that are not text");
        FUZZ_CHECK(command.name.find(' ') == std::string::npos, "a name holding a space");
        for (const std::string &arg : command.args) {
            FUZZ_CHECK(!arg.empty() && isText(arg) && arg.find(' ') == std::string::npos, "a malformed argument");
        }
        const vorl::host::CupsCommand read = vorl::host::readCupsCommand(command.name, command.args);
        // Checked whatever the kind, before the branch.
        FUZZ_CHECK(isText(read.message) && isText(read.request.note), "a message shows bytes that are not text");
        if (read.kind == vorl::host::CupsCommandKind::maintenance) {
            checkRequest(read.request);
        } else {
            FUZZ_CHECK(!read.message.empty(), "a command set aside without a reason");
        }
    }
    // Refused lines count here as well as commands, since both are entries of file.commands; one
    // entry above the limit is allowed.
    FUZZ_CHECK(file.commands.size() <= vorl::host::kCommandFileCommandLimit + 1, "more commands than the limit");
    return 0;
}

// Whole host sessions: the input is read as a sequence of host calls (set a
// slot, fetch the list, write a choice, perform a page with a scripted
// printer, release, initialize again, make an allocation or a file fail).
// After every call: results and statuses are the documented ones, no host
// service is called without a context, files are closed, texts and image
// paths point only at live storage; after release every block is back.
#include <cstring>

#include "hostlib/session/plugin.h"
#include "commands/command_table.h"
#include "commands/head_alignment.h"
#include "commands/head_cleaning.h"
#include "commands/nozzle_check.h"
#include "fuzz/fuzz_check.h"
#include "core/context.h"
#include "fuzz/plugin_state.h"
#include "tests/support/test_host.h"

namespace {

// Preset for output variables. A result that still holds this pattern after a call shows that the
// call did not write it, which a preset of 0 or 1 could not tell from a real status or count.
constexpr int32_t kUntouched = 0x5A5A5A5A;
constexpr int kMaxPerforms = 24;    // a sheet or a settings write sends 1 to 2 MB
constexpr int kSmallWrites = 1024;  // calls of a printer that takes a few bytes a call

constexpr char kCataloguePath[] = "vorl.cat";
constexpr char kBlackPath[] = "black.dat";
constexpr char kColorPath[] = "color.dat";
// Paths the host may name: three files, one that does not exist, an empty
// one, and none at all.
const char *const kPaths[] = {kCataloguePath, kBlackPath, kColorPath, "missing.dat", "", nullptr};
// The files that exist in every run. scriptHost looks them up with at(), so each name here must
// also be put into the host by run().
const char *const kFiles[] = {kCataloguePath, kBlackPath, kColorPath};

// Each line has twelve fields parted by $, and a field may be empty, as the second one of the
// third line is. The file is stored through std::string, so it ends with the last newline and
// holds no terminating zero.
constexpr char kCatalogue[] =
    "Nozzle Check$Duesentest$Test des buses$$$$$$$$$\n"
    "Cancel$Abbrechen$Annuler$$$$$$$$$\n"
    "Good$$Bon$$$$$$$$$\n"
    "Print$Drucken$Imprimer$$$$$$$$$\n";

// The host choices an action reads before it sends anything.
struct ChoiceRead {
    // Compared by address, so a row applies to the plugin's own page object and never to a copy of
    // it.
    const Parameter *page;
    // The row counts only while this is the page's selected button; the other choices are then
    // read as well.
    int32_t button;
    bool radio;
    int32_t pickers;  // how many leading picker values must lie in 1..7
};

// One row for each page and button whose action reads more than the button itself. An action that
// starts to read a radio button or a picker needs a row here, or perform() will expect an invalid
// choice to be accepted.
const ChoiceRead kChoiceReads[] = {
    {&vorl::plugin::headCleaningInitParameter, 1, true, 0}, {&vorl::plugin::headAlignmentParameter3, 0, false, 5},
    {&vorl::plugin::headAlignmentParameter3, 2, false, 5},  {&vorl::plugin::headAlignmentParameter5, 0, false, 1},
    {&vorl::plugin::headAlignmentParameter5, 2, false, 1},  {&vorl::plugin::headAlignmentParameter7, 0, false, 1},
    {&vorl::plugin::headAlignmentParameter7, 2, false, 1},
};

// Predicts whether a perform call must be cancelled. The selected button has to be in range on
// every page; radio button and pickers matter only if a row matches page and button. On
// headAlignmentParameter3 with button 0, a value of 8 in the fifth picker gives false, while
// button 1 has no row and leaves the pickers unread.
bool choicesValid(const Parameter &page) {
    if (page.selectedButton < 0 || page.selectedButton >= page.buttonCount) return false;
    for (const ChoiceRead &read : kChoiceReads) {
        if (read.page != &page || read.button != page.selectedButton) continue;
        if (read.radio && (page.selectedRadioButton < 0 || page.selectedRadioButton >= page.radioButtonCount)) {
            return false;
        }
        for (int32_t i = 0; i < read.pickers; ++i) {
            if (page.pickers[i].value < 1 || page.pickers[i].value > 7) return false;
        }
    }
    return true;
}

// Reads the fuzzer's bytes from front to back without copying them, so the buffer must outlive the
// object. Reading past the end yields 0, which lets a step that runs out of input finish with
// defined values.
class Input {
public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    // Small values around the valid ranges, and now and then the extremes.
    int32_t choice() {
        // Apart from the two extremes the byte is taken as signed: 0x03 gives 3, 0xFF gives -1,
        // and the span is -127 to 126.
        const uint8_t b = byte();
        if (b == 0x7F) return INT32_MAX;
        if (b == 0x80) return INT32_MIN;
        return static_cast<int8_t>(b);
    }

private:
    const uint8_t *data_;
    size_t size_;
};

// What the host can observe of its own services, to prove none was called.
struct ServiceUse {
    int64_t allocations;
    size_t events;
    int opens;
    int64_t reads;
    int clock;
    bool operator==(const ServiceUse &) const = default;
};

// Failed opens are added to the successful ones, so even an attempt to open a missing file changes
// the snapshot.
ServiceUse serviceUse() {
    const vorl::test::TestHost &host = vorl::test::host();
    return {host.allocator.allocations, host.allocator.events.size(), host.files.opens + host.files.failedOpens,
            host.files.reads, host.clock.calls};
}

// Plays one input against the plugin and keeps a small model beside it: context_ says whether the
// plugin should hold a usable context, and each step derives the expected result from that flag
// and from the scripted host. Only initialize() and release() change the flag, so these calls must
// go through them.
class SessionRun {
public:
    explicit SessionRun(Input input) : in_(input) {}

    void run() {
        vorl::test::TestHost &host = vorl::test::host();
        host.reset();
        host.allocator.reuseLargeBlocks = true;  // a context a few calls apart
        // The pages belong to the plugin and keep what an earlier input wrote into them. Without
        // this step a result would depend on the inputs run before, and a finding could not be
        // repeated from its input alone.
        vorl::fuzz::state::restoreHostChoices();
        host.files.put(kCataloguePath, std::string(kCatalogue));
        std::vector<uint8_t> sheet(700);
        // The cast keeps the low eight bits, so the pattern wraps: index 19 gives 247 and index 20
        // gives 260 - 256 = 4.
        for (size_t i = 0; i < sheet.size(); ++i) sheet[i] = static_cast<uint8_t>(i * 13);
        host.files.put(kBlackPath, sheet);
        host.files.put(kColorPath, std::vector<uint8_t>(sheet.begin(), sheet.begin() + 300));

        // The session starts with a full set of services. The language runs from 0 to 12, one
        // value more than the catalogue has fields in a line; initializeAgain() brings in negative
        // and extreme ones.
        initialize(static_cast<int32_t>(in_.byte() % 13), 0);
        // Each step takes at least one byte for its choice of action, so the loop ends with the
        // input.
        while (!in_.empty()) {
            step();
            checkAfterEveryCall();
        }
        // Runs whether or not a context is left, so a release without a context, or a second one
        // in a row, has to succeed too.
        release();
        // Nothing of this input outlives it: an input that ends with more
        // allocations than frees makes libFuzzer run it again to look for leaks.
        host.reset();
    }

private:
    void step() {
        switch (in_.byte() % 10) {
            case 0:
                setResource();
                break;
            case 1:
                getCommandList();
                break;
            case 2:
                writeButton();
                break;
            case 3:
                writeRadioButton();
                break;
            case 4:
                writePicker();
                break;
            case 5:
                perform();
                break;
            case 6:
                release();
                break;
            case 7:
                initializeAgain();
                break;
            case 8:
                scriptHost();
                break;
            case 9:
                initHooks();
                break;
        }
    }

    // Picks one of the plugin's pages, not a copy, so what a step writes is still there for later
    // perform calls.
    Parameter *page() {
        const auto all = vorl::fuzz::state::pages();
        return all[in_.byte() % all.size()];
    }

    void setResource() {
        // Gives -1 to 6, the valid slots 1 to 5 with neighbours on both sides.
        const int32_t slot = static_cast<int32_t>(in_.byte() % 8) - 1;
        const char *path = kPaths[in_.byte() % std::size(kPaths)];
        const ServiceUse before = serviceUse();
        const int32_t result = vorlSetResource(slot, path);
        if (path == nullptr || slot < 1 || slot > 5 || !context_) {
            FUZZ_CHECK(result == ERR_BAD_ARGUMENT, "vorlSetResource refused nothing it should refuse");
            FUZZ_CHECK(serviceUse() == before, "a refused vorlSetResource called a host service");
            return;
        }
        // failAt is the running number of the allocation that is to fail. With 7 allocations
        // before the call and failAt 8, the call's first allocation fails and ERR_NO_MEMORY is
        // due. A missing file or an empty path changes nothing here: setting the slot must succeed
        // for them as well.
        const bool failed = vorl::test::host().allocator.failAt == before.allocations + 1;
        FUZZ_CHECK(result == (failed ? ERR_NO_MEMORY : RESULT_OK), "vorlSetResource result");
    }

    void getCommandList() {
        // Bit 0 makes the count pointer null and bit 1 supplies a list: 0 asks for the count
        // alone, 1 passes two nulls, 2 passes both pointers, 3 passes a list without a count.
        const uint8_t variant = in_.byte() % 4;
        int32_t count = kUntouched;
        vorl::host::CommandList list{};
        int32_t *countArg = (variant & 1) != 0 ? nullptr : &count;
        CommandHandler **listArg = (variant & 2) != 0 ? list.data() : nullptr;
        const ServiceUse before = serviceUse();
        const int32_t result = vorlGetCommandList(countArg, listArg);
        if (countArg == nullptr) {
            FUZZ_CHECK(result == ERR_BAD_ARGUMENT && list[0] == nullptr, "a null count is refused untouched");
        } else if (listArg == nullptr) {
            FUZZ_CHECK(result == RESULT_OK && count == 3, "the count-only call answers 3");
        } else if (!context_) {
            FUZZ_CHECK(result == ERR_BAD_ARGUMENT && list[0] == nullptr, "a list without a context is refused");
        } else {
            FUZZ_CHECK(result == RESULT_OK && count == kUntouched, "the list call leaves the count");
            for (int i = 0; i < 3; ++i)
                FUZZ_CHECK(list[i] == &vorl::plugin::CommandHandler[i], "the list holds the table");
            // Leaves before the comparison below, because this is the one form of the call that
            // may load the catalogue and so use host services.
            return;
        }
        FUZZ_CHECK(serviceUse() == before, "a list call without a catalogue load called a host service");
    }

    // A host may call the exported hooks itself.
    void initHooks() {
        // The image paths are kept as pointers and compared as pointers later, so a path replaced
        // by an equal text elsewhere is noticed too.
        const ServiceUse before = serviceUse();
        const char *good = vorl::plugin::nozzleCheckBMP[0].path;
        const char *cleaning = vorl::plugin::nozzleCheckBMP[1].path;
        FUZZ_CHECK(nozzleCheckInit() == 0 && headCleaningInit() == 0 && headAlignmentInit() == 0, "a hook failed");
        if (!context_) {
            FUZZ_CHECK(vorl::plugin::nozzleCheckBMP[0].path == good && vorl::plugin::nozzleCheckBMP[1].path == cleaning,
                       "nozzleCheckInit without a context changed an image");
            FUZZ_CHECK(serviceUse() == before, "nozzleCheckInit without a context called a host service");
            return;
        }
        FUZZ_CHECK(
            vorl::plugin::nozzleCheckBMP[0].path == vorl::plugin::lp_info->resource[vorl::plugin::kSlotSampleGood] &&
                vorl::plugin::nozzleCheckBMP[1].path ==
                    vorl::plugin::lp_info->resource[vorl::plugin::kSlotSampleCleaning],
            "the images show their slots' current copies");
    }

    void initializeAgain() {
        // Read in a statement of its own: the order in which function arguments are evaluated is
        // not fixed in C++, so two reads inside one call could swap their bytes between compilers.
        const int32_t language = in_.choice();
        initialize(language, in_.byte());
    }

    void writeButton() {
        Parameter *target = page();
        target->selectedButton = in_.choice();
    }

    void writeRadioButton() {
        Parameter *target = page();
        target->selectedRadioButton = in_.choice();
    }

    void writePicker() {
        Parameter *target = page();
        // Both values are read before the test for pickers, so the step uses the same number of
        // bytes on every page and the rest of the input keeps its meaning.
        const uint8_t index = in_.byte();
        const int32_t value = in_.choice();
        if (target->pickerCount > 0) target->pickers[index % target->pickerCount].value = value;
    }

    // The printer: accept all, k bytes a call, zeros first, fail at a call,
    // fail after some bytes, or claim more than offered.
    void scriptPrinter(vorl::test::Printer &printer) {
        // All three bytes are read in every mode, so a changed mode does not shift the input after
        // them. Mode 0 leaves the printer as reset.
        const uint8_t mode = in_.byte() % 6;
        const uint8_t a = in_.byte();
        const uint8_t b = in_.byte();
        if (mode == 1) {
            // A few bytes a call for kSmallWrites calls, then a failure (1 to
            // 64 KiB: the work is the calls, not the bytes); or a few KiB a call.
            const bool small = (b & 1) == 0;
            // With a = 9, an even b gives 10 bytes a call and a failure after 10 * 1024 = 10240
            // bytes; an odd b gives 10 << 12 = 40960 bytes a call and no failure.
            printer.acceptPerCall = (a % 64 + 1) << (small ? 0 : 12);
            if (small) printer.failAfterBytes = int64_t{printer.acceptPerCall} * kSmallWrites;
        }
        if (mode == 2) printer.zeroResults = a % 4 + 1;
        if (mode == 3) printer.failAtCall = a + 1;
        // b picks a stretch of 8192 bytes and a moves within it in steps of 8, up to 2040. The
        // largest sum is 2040 + 2088960 = 2091000 bytes, so the failure can fall early or late in
        // a job.
        if (mode == 4) printer.failAfterBytes = int64_t{a} * 8 + (int64_t{b} << 13);
        if (mode == 5) printer.overclaim = a % 3 + 1;
    }

    void perform() {
        vorl::test::TestHost &host = vorl::test::host();
        Parameter *target = page();
        host.printer.reset();
        host.printer.keepBytes = false;  // the checks need the calls, not the 1 to 2 MB of a job
        scriptPrinter(host.printer);
        const uint8_t nulls = in_.byte();
        // Counted per input. The bytes of the step are already consumed here, so calls beyond the
        // limit are skipped without changing how later steps read the input.
        if (++performs_ > kMaxPerforms) return;

        int32_t status = kUntouched;
        const ServiceUse before = serviceUse();
        // Judged before the call, since the plugin gets a writable pointer to the page and the
        // prediction must rest on what the host chose.
        const bool valid = choicesValid(*target);
        if (nulls >= 0xF0) {
            // A null callback, page or status pointer: nothing happens.
            const uint8_t which = (nulls & 7) != 0 ? nulls & 7 : 1;
            const VorlWriteCallback write = (which & 1) != 0 ? nullptr : vorl::test::TestHost::writeCallback();
            Parameter *result =
                vorlPerformCommand(write, (which & 2) != 0 ? nullptr : target, (which & 4) != 0 ? nullptr : &status);
            FUZZ_CHECK(result == nullptr && status == kUntouched, "a null argument changed something");
            FUZZ_CHECK(host.printer.callCount == 0 && serviceUse() == before, "a null argument sent or called");
            return;
        }
        Parameter *next = vorlPerformCommand(vorl::test::TestHost::writeCallback(), target, &status);
        const vorl::test::Printer &printer = host.printer;
        if (!context_) {
            FUZZ_CHECK(next == nullptr && status == kUntouched, "a perform call without a context answered");
            FUZZ_CHECK(printer.callCount == 0 && serviceUse() == before, "a host service was called without a context");
            return;
        }
        FUZZ_CHECK(status >= STATUS_CONTINUE && status <= STATUS_HEAD_CLEANING, "a status outside 1..6");
        // The reverse is allowed: continue may come without a page.
        FUZZ_CHECK(next == nullptr || status == STATUS_CONTINUE, "a page came with a status other than continue");
        if (!valid) FUZZ_CHECK(next == nullptr && status == STATUS_CANCEL, "an invalid choice was not cancelled");
        if (status == STATUS_CANCEL) FUZZ_CHECK(printer.callCount == 0, "a cancelled action sent bytes");

        size_t failures = 0;
        // Only a negative result counts as a failed write. Zero results and claims of more bytes
        // than offered are not failures, so they must not end in a stream error.
        for (const vorl::test::WriteCall &call : printer.calls) failures += call.result < 0 ? 1 : 0;
        if (failures > 0) {
            FUZZ_CHECK(next == nullptr && status == STATUS_STREAM_ERROR, "a failed write was not reported");
            // Exactly one failure, and in the last call, means that nothing was sent after it.
            FUZZ_CHECK(failures == 1 && printer.calls.back().result < 0, "the callback was called after it failed");
        } else {
            FUZZ_CHECK(status != STATUS_STREAM_ERROR, "a stream error without a failed write");
        }
        for (const vorl::test::WriteCall &call : printer.calls)
            FUZZ_CHECK(call.length > 0, "an empty write was offered");
    }

    void release() {
        FUZZ_CHECK(vorlRelease() == RESULT_OK, "vorlRelease");
        vorl::fuzz::state::checkReleased(vorl::test::host().allocator);
        context_ = false;
    }

    // Clears one of the seven services; the caller passes 0 to 6, and 6 reaches the default
    // branch.
    static void dropService(HostServices &services, uint8_t which) {
        switch (which) {
            case 0:
                services.memAlloc = nullptr;
                break;
            case 1:
                services.memFree = nullptr;
                break;
            case 2:
                services.getLocalTime = nullptr;
                break;
            case 3:
                services.resOpen = nullptr;
                break;
            case 4:
                services.resRead = nullptr;
                break;
            case 5:
                services.resSeek = nullptr;
                break;
            default:
                services.resClose = nullptr;
                break;
        }
    }

    // variant 0..7: all services; 8: one service null; 9: no services table.
    void initialize(int32_t language, uint8_t variant) {
        vorl::test::TestHost &host = vorl::test::host();
        HostServices services = vorl::test::TestHost::services();
        const bool missingService = variant % 10 == 8;
        if (missingService) dropService(services, in_.byte() % 7);
        const bool noTable = variant % 10 == 9;
        // Taken before the call because failAt counts allocations over the whole session: the
        // context block is number allocations + 1 and the slot array number allocations + 2.
        const int64_t allocations = host.allocator.allocations;
        const int32_t result = vorlInitialize("session fuzzer", noTable ? nullptr : &services, language);
        if (noTable) {
            FUZZ_CHECK(result == ERR_BAD_ARGUMENT, "a null services table is refused");
            // Returns without touching context_: a refused null table leaves the earlier context
            // in use, and the following steps check that it still works.
            return;
        }
        // Whatever the outcome, the earlier context is gone.
        const size_t live = host.allocator.live.size();
        // Tested before the scripted allocation failures, so a missing service has to be reported
        // even when the next allocation is set to fail.
        if (missingService) {
            FUZZ_CHECK(result == ERR_NO_CALLBACK && live == 0, "a missing service is refused, nothing kept");
        } else if (host.allocator.failAt == allocations + 1) {
            FUZZ_CHECK(result == ERR_NO_MEMORY && live == 0, "no context block, nothing kept");
        } else if (host.allocator.failAt == allocations + 2) {
            FUZZ_CHECK(result == ERR_NO_MEMORY && live == 1, "a partial context keeps its block only");
        } else {
            // Exactly two live blocks also proves that the blocks of the earlier context, its
            // resource copies among them, were given back.
            FUZZ_CHECK(result == RESULT_OK && live == 2, "a new context is its block and its slot array");
        }
        // A partial context counts as none: later calls must refuse to work with it, while
        // release() still has to free its block.
        context_ = result == RESULT_OK;
    }

    void scriptHost() {
        vorl::test::TestHost &host = vorl::test::host();
        const uint8_t what = in_.byte();
        const uint8_t a = in_.byte();
        vorl::test::MemoryFile &file = host.files.files.at(kFiles[a % std::size(kFiles)]);
        switch (what % 4) {
            case 0:
                // Aims at the next, the second or the third allocation from now. The first two can
                // hit the context block and the slot array of a new initialize call, or whatever
                // else allocates first.
                host.allocator.failAt = static_cast<int>(host.allocator.allocations + 1 + a % 3);
                break;
            case 1:
                file.pieceSize = in_.byte() % 200 + 1;
                break;
            case 2:
                // The first byte only decides between no failure and a failure; the offset comes
                // from a second byte, in steps of 3 up to 765, which reaches past the 700 bytes of
                // the longest image file.
                file.failAtOffset = in_.byte() == 0xFF ? -1 : int64_t{in_.byte()} * 3;
                break;
            case 3:
                file.readable = !file.readable;
                break;
        }
    }

    // Holds after every step, also after refused calls and after steps that only write a choice or
    // script the host.
    void checkAfterEveryCall() {
        const vorl::test::TestHost &host = vorl::test::host();
        FUZZ_CHECK(host.files.openHandles() == 0 && host.files.badCloses.empty(), "a file left open or closed twice");
        FUZZ_CHECK(host.allocator.badFrees.empty(), "a block returned twice or never handed out");
        FUZZ_CHECK(host.seekCalls == 0, "resSeek was called");
        vorl::fuzz::state::checkTexts();
        vorl::fuzz::state::checkImagePaths(host.allocator);
        vorl::fuzz::state::checkLiveBlocks(host.allocator);
    }

    Input in_;
    bool context_ = false;
    int performs_ = 0;
};

}  // namespace

// The input buffer belongs to libFuzzer and stays valid until this function returns, which covers
// the whole run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SessionRun(Input(data, size)).run();
    return 0;
}

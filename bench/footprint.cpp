// Memory figures: the blocks the plug-in takes from the host, the allocations
// while pages are performed and the catalogue is loaded (none), and the
// deepest stack use of each entry point, measured by painting: each call runs
// on a stack of its own filled with a marker byte, and the bytes no longer
// holding the marker afterwards are the depth it reached. The host callbacks
// used here (counting write, memory reads) are small, so the figure is the
// plug-in's own use plus a few dozen bytes. Run it with LD_BIND_NOW=1: lazy
// binding of a host function's first call saves the vector registers on the
// stack, over a kilobyte that is not the plug-in's.
#include <ucontext.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "hostlib/session/plugin.h"
#include "bench/bench_host.h"
#include "tests/perf/catalogue_files.h"
#include "bench/jobs.h"

namespace {

constexpr size_t kStackSize = size_t{256} << 10;
constexpr uint8_t kMarker = 0xA5;
constexpr size_t kStackGoal = 8192;
constexpr char kCatalogue[] = "footprint_catalogue.txt";

alignas(64) uint8_t paintedStack[kStackSize];
const std::function<void()> *task = nullptr;
ucontext_t callerContext;

void runTask() { (*task)(); }

// Stack bytes that call touched, harness included.
size_t touchedBy(const std::function<void()> &call) {
    std::memset(paintedStack, kMarker, sizeof paintedStack);
    ucontext_t callee;
    getcontext(&callee);
    callee.uc_stack.ss_sp = paintedStack;
    callee.uc_stack.ss_size = sizeof paintedStack;
    callee.uc_link = &callerContext;
    makecontext(&callee, runTask, 0);
    task = &call;
    swapcontext(&callerContext, &callee);
    size_t untouched = 0;
    while (untouched < kStackSize && paintedStack[untouched] == kMarker) ++untouched;
    return kStackSize - untouched;
}

struct Deepest {
    const char *entryPoint;
    size_t bytes = 0;
    std::string call;
};

class StackSurvey {
public:
    StackSurvey() : harness_(touchedBy([] {})) {}

    void measure(Deepest &deepest, const std::string &call, const std::function<void()> &f) {
        const size_t touched = touchedBy(f);
        const size_t bytes = touched > harness_ ? touched - harness_ : 0;
        if (bytes >= deepest.bytes) {
            deepest.bytes = bytes;
            deepest.call = call;
        }
    }

private:
    size_t harness_;
};

std::string describe(const Parameter *page, int32_t button) {
    std::string text(page->message, std::min<size_t>(std::strlen(page->message), 32));
    for (char &c : text) {
        if (c == '\n') c = ' ';
    }
    const bool valid = button >= 0 && button < page->buttonCount;
    const std::string label = valid ? std::string("\"") + page->buttons[button].label + "\"" : "no such button";
    return "\"" + text + "…\", " + label;
}

}  // namespace

int main(int argc, char **argv) {
    const char *markdown = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--markdown=", 11) == 0) markdown = argv[i] + 11;
    }
    vorl::host::Plugin &plugin = vorl::bench::jobs::preparePlugin();
    const std::vector<uint32_t> contextBlocks =
        vorl::bench::harness::allocator().sizes;  // from vorlInitialize and two slots
    vorl::bench::harness::addFlatFile(kCatalogue,
                                      vorl::test::perffiles::numberedCatalogue(vorl::test::perffiles::kTableCapacity,
                                                                               vorl::test::perffiles::kFieldMax));

    StackSurvey survey;
    Deepest deepest[] = {{"vorlGetVersion", 0, {}},     {"vorlInitialize", 0, {}},     {"vorlSetResource", 0, {}},
                         {"vorlGetCommandList", 0, {}}, {"vorlPerformCommand", 0, {}}, {"vorlRelease", 0, {}}};
    auto &[version, initialize, setResource, commandList, perform, release] = deepest;
    const HostServices services = vorl::bench::harness::services();
    int32_t major = 0, minor = 0;
    survey.measure(version, "both pointers", [&] { plugin.getVersion(&major, &minor); });
    survey.measure(initialize, "over an existing context, language 11",
                   [&] { plugin.initialize("footprint", &services, 11); });
    for (const char *path : {vorl::bench::jobs::kBlackSheet, vorl::bench::jobs::kColorSheet}) {
        const int32_t slot = path == vorl::bench::jobs::kBlackSheet ? 2 : 3;
        survey.measure(setResource, "slot " + std::to_string(slot), [&] { plugin.setResource(slot, path); });
    }
    survey.measure(setResource, "slot 5", [&] { plugin.setResource(5, kCatalogue); });

    vorl::host::CommandList list{};
    int32_t count = 0;
    const int64_t allocationsBefore =
        vorl::bench::harness::allocator().allocations + vorl::bench::harness::allocator().frees;
    survey.measure(commandList, "count only", [&] { plugin.getCommandList(&count, nullptr); });
    survey.measure(commandList, "full catalogue of 2047-byte fields, every byte read",
                   [&] { plugin.getCommandList(&count, list.data()); });
    survey.measure(commandList, "table already full", [&] { plugin.getCommandList(&count, list.data()); });

    // Every button of every page the three commands reach.
    std::vector<Parameter *> pending{list[0]->parameter, list[1]->parameter, list[2]->parameter};
    std::set<Parameter *> seen(pending.begin(), pending.end());
    int performs = 0;
    while (!pending.empty()) {
        Parameter *page = pending.back();
        pending.pop_back();
        for (int32_t button = -1; button <= page->buttonCount; ++button) {
            Parameter *next = nullptr;
            page->selectedButton = button;
            survey.measure(perform, describe(page, button), [&] {
                int32_t status = STATUS_NONE;
                next = plugin.performCommand(vorl::bench::harness::countWrite, page, &status);
            });
            ++performs;
            if (next != nullptr && seen.insert(next).second) pending.push_back(next);
        }
    }
    const int64_t allocationsDuring =
        vorl::bench::harness::allocator().allocations + vorl::bench::harness::allocator().frees - allocationsBefore;
    survey.measure(release, "context with four slots and a full table", [&] { plugin.release(); });

    // For comparison: what the host's own services take for a context-sized block.
    Deepest hostAllocator{"memAlloc and memFree", 0, {}};
    survey.measure(hostAllocator, "a block of the context's size", [&] {
        void *block = services.memAlloc(contextBlocks.empty() ? 1 : contextBlocks.front());
        services.memFree(block);
    });

    size_t overall = 0;
    for (const Deepest &d : deepest) overall = std::max(overall, d.bytes);

    std::ofstream file;
    if (markdown != nullptr) file.open(markdown);
    std::ostream &out = markdown != nullptr ? static_cast<std::ostream &>(file) : std::cout;
    out << "## Memory\n\n"
        << "Blocks taken from the host by vorlInitialize and two vorlSetResource calls, in order: ";
    for (size_t i = 0; i < contextBlocks.size(); ++i) out << (i == 0 ? "" : ", ") << contextBlocks[i];
    out << " bytes. The first is the context block (the 100-entry catalogue table lives in it), the second "
           "the slot array, then one exact-size copy per path.\n\n"
        << "Allocations and frees through the host while the catalogue was loaded (three list calls) and " << performs
        << " perform calls ran (every button of all " << seen.size() << " pages): " << allocationsDuring
        << ". The tests in tests/perf assert this.\n\n"
        << "Deepest stack use, measured by stack painting (harness subtracted; counting write callback and "
           "memory-backed reads as the host). Goal: at most "
        << kStackGoal << " bytes.\n\n"
        << "| entry point | deepest use | reached by | goal met |\n|---|---:|---|---|\n";
    for (const Deepest &d : deepest) {
        out << "| " << d.entryPoint << " | " << d.bytes << " B | " << d.call << " | "
            << (d.bytes <= kStackGoal ? "yes" : "**no**") << " |\n";
    }
    out << "\nDeepest of all: " << overall << " bytes. For comparison, the host's own " << hostAllocator.entryPoint
        << " alone, on " << hostAllocator.call << ", use " << hostAllocator.bytes << " bytes.\n\n";
    return overall <= kStackSize / 2 ? 0 : 1;
}

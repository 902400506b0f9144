// The care rule's cost before and after a cleaning, against the history's
// length: the history is read from its end back only as far as the care
// window, so 100,000 lines should cost what none do. One line every ten
// minutes, the newest a minute ago: a day of them is in the window.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hostlib/run/care_advice.h"

namespace {

const std::string kPrinter = "device:/dev/usb/lp0";

std::string historyOf(int lines) {
    const std::string path = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") +
                             "/vorl-care-bench-" + std::to_string(::getpid()) + "-" + std::to_string(lines);
    std::ofstream file(path, std::ios::trunc);
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    for (int i = 0; i < lines; ++i) {
        vorl::host::HistoryEntry entry;
        entry.time = now - std::chrono::minutes(1) - std::chrono::minutes(10) * (lines - 1 - i);
        entry.host = "vorl";
        // Cleanings with bad checks between them, never a good one: the
        // reading goes back to the window's start every time.
        entry.command = i % 2 == 0 ? "head-cleaning" : "nozzle-check";
        entry.output = "/dev/usb/lp0";
        entry.bytes = 92;
        entry.printer = kPrinter;
        file << vorl::host::formatHistoryLine(entry);
    }
    return path;
}

void CleaningAdvice(benchmark::State &state) {
    const std::string path = historyOf(static_cast<int>(state.range(0)));
    vorl::host::HistoryEntry cleaning;
    cleaning.command = "head-cleaning";
    cleaning.bytes = 92;
    const std::vector<vorl::host::HistoryEntry> run{cleaning};
    for (auto _ : state) {
        vorl::host::PrinterCare care(kPrinter, path);
        benchmark::DoNotOptimize(care.beforeCleaning(false));
        benchmark::DoNotOptimize(care.afterRun(run));
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
    ::unlink(path.c_str());
}
BENCHMARK(CleaningAdvice)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

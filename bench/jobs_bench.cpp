// Job throughput: every job performed into the copy sink, against a replay of
// the same writes (same lengths, same bytes) and a replay of every host call
// the job made, clock and file reads included. Growth: the black horizontal
// sheet with files of 1 KiB to 100 MiB against a plain read-and-write copy of
// the same file through the same services.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/bench_host.h"
#include "bench/jobs.h"
#include "bench/results.h"

namespace {

using vorl::bench::harness::HostCallLog;
using vorl::bench::jobs::Job;

constexpr double kJobGoal = 1.10;
// Size of the buffer and of each read in growthCopy. The text above both tables speaks of 512-byte
// reads, so it has to change with this value.
constexpr int32_t kSheetReadSize = 512;

// The label becomes part of the file path and of the benchmark names. writeGrowthTable looks up
// the 1MiB and 100MiB cases by their literal names, so a renamed label drops out of the marginal
// ratio.
struct GrowthCase {
    const char *label;
    int64_t bytes;
};
constexpr GrowthCase kGrowth[] = {{"1KiB", 1024}, {"1MiB", int64_t{1} << 20}, {"100MiB", int64_t{100} << 20}};

// The one place the path is formed: registerBenchmarks adds the file under it, growthSheet puts it
// in the slot and growthCopy opens it.
std::string growthPath(const GrowthCase &c) { return std::string("growth_") + c.label + ".prn"; }

// A copy of what the sink holds since the last rewind. The byte count is capped at the buffer's
// size, so the range never runs past the buffer's end.
std::vector<uint8_t> received() {
    const vorl::bench::harness::SinkState &s = vorl::bench::harness::sink();
    const auto end = static_cast<std::ptrdiff_t>(std::min<uint64_t>(s.bytes, s.buffer.size()));
    return {s.buffer.begin(), s.buffer.begin() + end};
}

// Linux gives ru_maxrss in KiB, hence the division. It is the peak of the whole process so far and
// never falls, so a case also shows memory used by benchmarks that ran before it.
double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The job performed once, with every host call logged. Empty when a replay
// does not give the printer exactly the bytes the plug-in gave it.
HostCallLog logJob(const Job &job) {
    // The setup clicks are made before logging starts, so the log holds the host calls of the
    // job's own clicks and nothing else.
    Parameter *page = vorl::bench::jobs::reachPage(job);
    HostCallLog log;
    vorl::bench::harness::rewindSink();
    vorl::bench::harness::startLogging(log);
    vorl::bench::jobs::performClicks(page, job.clicks, vorl::bench::harness::copyWrite);
    vorl::bench::harness::stopLogging();
    const std::vector<uint8_t> fromPlugin = received();
    // Both replays are checked against the plug-in's bytes, whichever one the caller is going to
    // time. The empty log returned on a difference is what jobReplay tests for.
    for (void (*replay)(const HostCallLog &) :
         {vorl::bench::harness::replayWrites, vorl::bench::harness::replayHostCalls}) {
        vorl::bench::harness::rewindSink();
        replay(log);
        if (received() != fromPlugin) return {};
    }
    return log;
}

// Call it after the timed loop. The sink is rewound at the start of each iteration, so its figures
// are those of the last one, and the total is that figure times the iterations: 1,000 bytes over
// 50 iterations are reported as 50,000 processed.
void setJobCounters(benchmark::State &state) {
    const vorl::bench::harness::SinkState &s = vorl::bench::harness::sink();
    state.counters["bytes"] = static_cast<double>(s.bytes);
    state.counters["writes"] = static_cast<double>(s.writes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes));
}

// The page is reached once and every iteration performs the same clicks from it. A trial run into
// the counting callback comes first; if its last status is an error or a cancel, the benchmark is
// marked as failed and the timed loop makes no iterations.
void jobPlugin(benchmark::State &state, const Job &job) {
    Parameter *page = vorl::bench::jobs::reachPage(job);
    const int32_t check = vorl::bench::jobs::performClicks(page, job.clicks, vorl::bench::harness::countWrite);
    if (check == STATUS_STREAM_ERROR || check == STATUS_CANCEL) state.SkipWithError("the job did not run");
    // Taken after the setup and the trial run, so the counter covers the timed loop alone. It is a
    // total over all iterations, not a figure for one.
    const int64_t allocationsBefore = vorl::bench::harness::allocator().allocations;
    for (auto _ : state) {
        vorl::bench::harness::rewindSink();
        benchmark::DoNotOptimize(vorl::bench::jobs::performClicks(page, job.clicks, vorl::bench::harness::copyWrite));
    }
    setJobCounters(state);
    state.counters["allocations"] =
        static_cast<double>(vorl::bench::harness::allocator().allocations - allocationsBefore);
}

// The job is logged before the loop, so only the replay is timed. ClobberMemory makes the compiler
// treat the copied bytes as read, so it cannot drop the stores.
void jobReplay(benchmark::State &state, const Job &job, void (*replay)(const HostCallLog &)) {
    const HostCallLog log = logJob(job);
    if (log.calls.empty()) state.SkipWithError("the replay differs from the plug-in's output");
    for (auto _ : state) {
        vorl::bench::harness::rewindSink();
        replay(log);
        benchmark::ClobberMemory();
    }
    setJobCounters(state);
}

// Slot 2 is given the growth file before the page is reached, and the same job then runs whatever
// the file's size. findJob's result is used unchecked: the name must stay in the job table.
void growthSheet(benchmark::State &state, const GrowthCase &c) {
    vorl::host::Plugin &plugin = vorl::bench::jobs::preparePlugin();
    plugin.setResource(2, growthPath(c).c_str());
    Parameter *page = vorl::bench::jobs::reachPage(*vorl::bench::jobs::findJob("black_sheet_1MiB"));
    const int64_t allocationsBefore = vorl::bench::harness::allocator().allocations;
    for (auto _ : state) {
        vorl::bench::harness::rewindSink();
        benchmark::DoNotOptimize(vorl::bench::jobs::performClicks(page, "2", vorl::bench::harness::copyWrite));
    }
    setJobCounters(state);
    state.counters["allocations"] =
        static_cast<double>(vorl::bench::harness::allocator().allocations - allocationsBefore);
    state.counters["peak_rss_MiB"] = peakRssMiB();
    // Slot 2 belongs to the shared context, so the usual sheet is put back for any benchmark that
    // runs after this one.
    plugin.setResource(2, vorl::bench::jobs::kBlackSheet);
}

void growthCopy(benchmark::State &state, const GrowthCase &c) {
    const HostServices services = vorl::bench::harness::services();
    const std::string path = growthPath(c);
    uint8_t buffer[kSheetReadSize];
    for (auto _ : state) {
        vorl::bench::harness::rewindSink();
        const int32_t handle = services.resOpen(path.c_str());
        int32_t count = 0;
        // Ends at the first read that returns zero or less. With full reads, a 1 KiB file takes
        // two of 512 bytes and a third that ends the loop.
        while ((count = services.resRead(handle, buffer, kSheetReadSize)) > 0)
            vorl::bench::harness::copyWrite(buffer, count);
        services.resClose(handle);
    }
    setJobCounters(state);
}

// The names built here are the keys the table writers look results up by, so a suffix such as
// /plugin or /host_calls must be the same in both places. Growth files are added here, before
// anything runs, because both growth benchmarks open them by path.
void registerBenchmarks() {
    for (const Job &job : vorl::bench::jobs::jobs()) {
        const std::string name = std::string("job/") + job.name;
        vorl::bench::results::add(name + "/plugin", benchmark::kMicrosecond, jobPlugin, job);
        vorl::bench::results::add(name + "/writes", benchmark::kMicrosecond, jobReplay, job,
                                  vorl::bench::harness::replayWrites);
        vorl::bench::results::add(name + "/host_calls", benchmark::kMicrosecond, jobReplay, job,
                                  vorl::bench::harness::replayHostCalls);
    }
    for (const GrowthCase &c : kGrowth) {
        vorl::bench::harness::addPatternFile(growthPath(c), c.bytes);
        const std::string name = std::string("growth/") + c.label;
        vorl::bench::results::add(name + "/sheet", benchmark::kMicrosecond, growthSheet, c);
        vorl::bench::results::add(name + "/copy", benchmark::kMicrosecond, growthCopy, c);
    }
}

void writeJobTable(const vorl::bench::results::Results &r, std::ostream &out) {
    using vorl::bench::results::duration;
    using vorl::bench::results::fixed;
    out << "## Job throughput\n\n"
           "Each job is performed into a write callback that copies every byte into a buffer. "
           "Baseline *writes*: the same sink fed the identical write sequence (same lengths, same bytes) "
           "from memory. Baseline *host calls*: every host call the job made, replayed in order "
           "(clock, file open, 512-byte reads into a buffer, writes, close), so its ratio is what the "
           "plug-in's own code adds. Sheet files are 1 MiB. Goal: ratio to *writes* at most "
        << fixed(kJobGoal, 2) << ".\n\n"
        << "| job | bytes | writes | plug-in | baseline: writes | ratio | baseline: host calls | ratio | goal met |\n"
           "|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const Job &job : vorl::bench::jobs::jobs()) {
        const std::string name = std::string("job/") + job.name;
        const double plugin = r.ns(name + "/plugin");
        const double writes = r.ns(name + "/writes");
        const double calls = r.ns(name + "/host_calls");
        // A row needs all three times: a zero would make a ratio meaningless or divide by zero.
        if (plugin == 0 || writes == 0 || calls == 0) continue;
        out << "| " << job.name << " | " << fixed(r.counter(name + "/plugin", "bytes"), 0) << " | "
            << fixed(r.counter(name + "/plugin", "writes"), 0) << " | " << duration(plugin) << " | " << duration(writes)
            << " | " << fixed(plugin / writes, 3) << " | " << duration(calls) << " | " << fixed(plugin / calls, 3)
            << " | " << vorl::bench::results::goalMark(plugin / writes, kJobGoal) << " |\n";
    }
    out << "\nAllocations during the timed plug-in runs: ";
    // Summed over the whole job table, including jobs that were left out as rows above.
    double allocations = 0;
    for (const Job &job : vorl::bench::jobs::jobs()) {
        allocations += r.counter(std::string("job/") + job.name + "/plugin", "allocations");
    }
    out << fixed(allocations, 0) << ".\n\n";
}

void writeGrowthTable(const vorl::bench::results::Results &r, std::ostream &out) {
    using vorl::bench::results::duration;
    using vorl::bench::results::fixed;
    out << "## Growth: horizontal sheet against a plain copy of its file\n\n"
           "The black horizontal sheet with a file of each size, against opening the same file "
           "through the same read service, copying it in 512-byte reads into the same sink and "
           "closing it. The sheet also sends its fixed 1,048,831 bytes (mostly dummy data), which "
           "dominate the small files; the marginal ratio compares the extra time per extra file "
           "byte. The files are generated as they are read, so the process holds none of them.\n\n"
           "| file | sheet | sheet MB/s | plain copy | copy MB/s | ratio | plug-in allocations | peak RSS of the "
           "process |\n"
           "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const GrowthCase &c : kGrowth) {
        const std::string name = std::string("growth/") + c.label;
        const double sheet = r.ns(name + "/sheet");
        const double copy = r.ns(name + "/copy");
        if (sheet == 0 || copy == 0) continue;
        const double sheetBytes = r.counter(name + "/sheet", "bytes");
        // Bytes per nanosecond times 1,000 is MB/s in decimal megabytes: 1,048,576 bytes in
        // 1,000,000 ns come to 1,049. The sheet's rate counts all the bytes it sent, the copy's
        // rate the file's size.
        out << "| " << c.label << " | " << duration(sheet) << " | " << fixed(sheetBytes / sheet * 1e3, 0) << " | "
            << duration(copy) << " | " << fixed(static_cast<double>(c.bytes) / copy * 1e3, 0) << " | "
            << fixed(sheet / copy, 3) << " | " << fixed(r.counter(name + "/sheet", "allocations"), 0) << " | "
            << fixed(r.counter(name + "/sheet", "peak_rss_MiB"), 1) << " MiB |\n";
    }
    const double sheetSmall = r.ns("growth/1MiB/sheet");
    const double sheetLarge = r.ns("growth/100MiB/sheet");
    const double copySmall = r.ns("growth/1MiB/copy");
    const double copyLarge = r.ns("growth/100MiB/copy");
    // Taking differences cancels the cost that does not depend on file size. Sheets of 3 ms and
    // 102 ms against copies of 1 ms and 100 ms give 99 / 99 = 1.000, although the small case alone
    // has a ratio of 3. The test keeps the divisor above zero.
    if (copyLarge > copySmall && sheetSmall > 0) {
        out << "\nMarginal ratio from 1 MiB to 100 MiB: (sheet 100 MiB − sheet 1 MiB) / (copy 100 MiB − copy 1 MiB) = "
            << fixed((sheetLarge - sheetSmall) / (copyLarge - copySmall), 3) << ".\n";
    }
    out << "\n";
}

}  // namespace

// The plug-in is prepared first, so a failed setup ends the program before any benchmark is
// registered or run.
int main(int argc, char **argv) {
    vorl::bench::jobs::preparePlugin();
    registerBenchmarks();
    return vorl::bench::results::runAndReport(argc, argv,
                                              [](const vorl::bench::results::Results &r, std::ostream &out) {
                                                  writeJobTable(r, out);
                                                  writeGrowthTable(r, out);
                                              });
}

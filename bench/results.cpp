/*
 * Collects one time and its counters per benchmark name while the library runs, then hands the set
 * to the caller's writer. runAndReport takes its own flag out of the arguments, gives the rest to
 * the library and runs with a CollectingReporter, which fills a local Results. A repeated
 * benchmark must have gone through withMin first, because the reporter then accepts nothing but
 * the "min" statistic. The formatting functions hold no state and can be called in any order.
 */
#include "bench/results.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace vorl::bench::results {

namespace {

// Keeps the fastest of repeated runs, or the only run when not repeated.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(Results &results)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular), results_(results) {}

    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            // Single repetitions of a repeated benchmark and the library's mean, median and
            // deviation fail both tests, so they are printed but not kept.
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!fastest && !single) continue;
            Figure figure;
            // The adjusted time is in the run's own unit and the multiplier is units per second:
            // 3.41 ms gives 3.41 * 1e9 / 1e3 = 3,410,000 ns.
            figure.nanoseconds = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            for (const auto &[name, counter] : run.counters) figure.counters[name] = counter.value;
            results_.add(run.run_name.str(), figure);
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    Results &results_;
};

}  // namespace

benchmark::internal::Benchmark *withMin(benchmark::internal::Benchmark *benchmark) {
    return benchmark->ComputeStatistics("min", [](const std::vector<double> &values) {
        return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
    });
}

double Results::ns(const std::string &name) const {
    const auto it = figures_.find(name);
    return it == figures_.end() ? 0 : it->second.nanoseconds;
}

// Returns 0 for an unknown benchmark as well as for an unknown counter, so a caller that divides
// by the result must rule out zero first.
double Results::counter(const std::string &name, const std::string &counter) const {
    const auto it = figures_.find(name);
    if (it == figures_.end()) return 0;
    const auto value = it->second.counters.find(counter);
    return value == it->second.counters.end() ? 0 : value->second;
}

std::string duration(double nanoseconds) {
    struct Unit {
        double scale;
        const char *name;
    };
    constexpr Unit kUnits[] = {{1e9, "s"}, {1e6, "ms"}, {1e3, "µs"}};
    for (const Unit &unit : kUnits) {
        // The largest unit not above the value wins: 3,410,000 is below 1e9 but not below 1e6, so
        // it prints as "3.410 ms".
        if (nanoseconds >= unit.scale) return fixed(nanoseconds / unit.scale, 3) + " " + unit.name;
    }
    return fixed(nanoseconds, 1) + " ns";
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string goalMark(double value, double goal) { return value <= goal ? "yes" : "**no**"; }

int runAndReport(int argc, char **argv, const std::function<void(const Results &, std::ostream &)> &write) {
    // --markdown=FILE is ours; the rest goes to the benchmark library.
    const char *markdown = nullptr;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--markdown=", 11) == 0) {
            markdown = argv[i] + 11;
        } else {
            // The program's name stays first, as Initialize expects; --markdown left in here would
            // be refused below as unrecognized.
            args.push_back(argv[i]);
        }
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    Results results;
    CollectingReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (markdown != nullptr) {
        std::ofstream out(markdown);
        write(results, out);
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", markdown);
            return 1;
        }
    }
    return 0;
}

}  // namespace vorl::bench::results

// Runs the registered benchmarks with the console reporter and keeps the
// fastest of every benchmark's repetitions, so that a program can write its
// part of RESULTS.md (ratios and figures) when the run is over.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>

namespace vorl::bench::results {

struct Figure {
    double nanoseconds = 0;                  // real time per iteration
    std::map<std::string, double> counters;  // user counters, as reported
};

class Results {
public:
    void add(const std::string &name, Figure figure) { figures_[name] = std::move(figure); }
    bool has(const std::string &name) const { return figures_.count(name) != 0; }
    // Time per iteration in nanoseconds (0 when the benchmark did not run).
    double ns(const std::string &name) const;
    double counter(const std::string &name, const std::string &counter) const;

private:
    std::map<std::string, Figure> figures_;
};

// Adds the fastest repetition as the statistic "min", which the tables use:
// on a shared machine noise only ever adds time.
benchmark::internal::Benchmark *withMin(benchmark::internal::Benchmark *benchmark);

// Registers a benchmark that reports its fastest repetition, in unit.
template <class Fn, class... Args>
void add(const std::string &name, benchmark::TimeUnit unit, Fn &&fn, Args &&...args) {
    withMin(benchmark::RegisterBenchmark(name.c_str(), std::forward<Fn>(fn), std::forward<Args>(args)...))->Unit(unit);
}

// Formatting shared by the tables.
std::string duration(double nanoseconds);  // "812 ns", "3.41 ms", ...
std::string fixed(double value, int decimals);
std::string goalMark(double value, double goal);  // "yes" or "**no**"

// benchmark::Initialize, then every benchmark, then write(results, file) when
// --markdown=FILE was given. Returns main's exit code.
int runAndReport(int argc, char **argv, const std::function<void(const Results &, std::ostream &)> &write);

}  // namespace vorl::bench::results

// Runs one job under valgrind's callgrind with collection switched on only
// around the job's perform calls, so that the instruction count is the
// plug-in's work (plus a counting write callback) and repeats exactly from
// run to run. Run it as scripts/bench.sh does:
//   valgrind --tool=callgrind --collect-atstart=no vorl_callgrind_job nozzle_check
#include <valgrind/callgrind.h>

#include <cstdio>

#include "bench/bench_host.h"
#include "bench/jobs.h"

int main(int argc, char **argv) {
    const vorl::bench::jobs::Job *job = argc == 2 ? vorl::bench::jobs::findJob(argv[1]) : nullptr;
    if (job == nullptr) {
        std::fprintf(stderr, "usage: %s JOB\njobs:", argv[0]);
        for (const vorl::bench::jobs::Job &j : vorl::bench::jobs::jobs()) std::fprintf(stderr, " %s", j.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    Parameter *page = vorl::bench::jobs::reachPage(*job);
    // A first run outside the count, so that no first-time work is counted.
    vorl::bench::jobs::performClicks(page, job->clicks, vorl::bench::harness::countWrite);
    vorl::bench::harness::rewindSink(0);
    CALLGRIND_TOGGLE_COLLECT;
    const int32_t status = vorl::bench::jobs::performClicks(page, job->clicks, vorl::bench::harness::countWrite);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("%s: status %d, %llu bytes in %llu writes\n", job->name, status,
                static_cast<unsigned long long>(vorl::bench::harness::sink().bytes),
                static_cast<unsigned long long>(vorl::bench::harness::sink().writes));
    return status == STATUS_STREAM_ERROR ? 1 : 0;
}

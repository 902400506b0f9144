// Writes the printer bytes of one job to a file, for timing the host
// program's decoder on real jobs:
//   vorl_capture_job alignment_main_path main_path.prn
#include <cstdio>
#include <fstream>

#include "bench_host.h"
#include "jobs.h"

int main(int argc, char **argv) {
    const benchjobs::Job *job = argc == 3 ? benchjobs::findJob(argv[1]) : nullptr;
    if (job == nullptr) {
        std::fprintf(stderr, "usage: %s JOB FILE\n", argv[0]);
        return 2;
    }
    Parameter *page = benchjobs::reachPage(*job);
    benchhost::rewindSink();
    const int32_t status = benchjobs::performClicks(page, job->clicks, benchhost::copyWrite);
    const benchhost::SinkState &sink = benchhost::sink();
    if (status == STATUS_STREAM_ERROR || sink.bytes > sink.buffer.size()) {
        std::fprintf(stderr, "%s: the job did not fit the capture buffer\n", job->name);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char *>(sink.buffer.data()), static_cast<std::streamsize>(sink.bytes));
    return out ? 0 : 1;
}

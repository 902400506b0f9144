// The floor of a job: a host that makes exactly the host calls a recorded run
// of the plug-in made (call_record.h), in the same order, and does no work of
// its own. Memory and the clock come from the toolkit's services, files from
// its read service (a 64 KiB buffer per handle, as the program has them), and
// each write goes through a write callback into a 64 KiB output buffer that is
// passed to write(2) when full and at the end of every perform call, as the
// program's outputs do. A command the program ran more than once (a
// rehearsal, then the printer's run) is replayed once: its last run, with the
// calls before the first run (loading the catalogue) and after the last.
// The plug-in is not loaded: what the program takes
// beyond this host's time is its own work and the plug-in's.
//   vorl_replay_host [--with-rehearsal] RECORD OUTPUT
//     --with-rehearsal: the runs before the last are replayed too, as the
//     program rehearses: reads skipped (the read service's own mode) and the
//     bytes dropped by the write callback.
//   vorl_replay_host --counts RECORD    what the record holds, replaying nothing:
//     "printer CALLS READS WRITES BYTES PERFORMS" for the run replayed, and
//     "rehearsal ..." for the runs before it
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/call_record.h"
#include "hostlib/session/host_services.h"
#include "vorl.h"

using vorl::bench::record::Call;

namespace {

constexpr size_t kOutputBuffer = 64 * 1024;
constexpr int32_t kMaxHandles = 16;

int output = -1;
uint8_t held[kOutputBuffer];
size_t heldBytes = 0;
bool failed = false;

void send(const uint8_t *bytes, size_t length) {
    while (length > 0) {
        const ssize_t sent = ::write(output, bytes, length);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            failed = true;
            return;
        }
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
}

void flush() {
    send(held, heldBytes);
    heldBytes = 0;
}

// The callback of a rehearsal: it takes the bytes and keeps none.
__attribute__((noinline)) int32_t dropWrite(const uint8_t *, int32_t length) { return length; }

// What the plug-in's write callback is in the program, less its bookkeeping.
__attribute__((noinline)) int32_t bufferWrite(const uint8_t *bytes, int32_t length) {
    if (length <= 0) return length;
    size_t left = static_cast<size_t>(length);
    while (left > 0) {
        const size_t piece = std::min(left, kOutputBuffer - heldBytes);
        std::memcpy(held + heldBytes, bytes, piece);
        heldBytes += piece;
        bytes += piece;
        left -= piece;
        if (heldBytes == kOutputBuffer) flush();
    }
    return length;
}

struct Replay {
    const vorl::bench::record::Record &record;
    HostServices services = vorl::host::hostServices();
    // Called through a pointer, as the plug-in calls its callback.
    VorlWriteCallback volatile write = bufferWrite;
    std::vector<void *> blocks{};
    int32_t handles[kMaxHandles]{};  // recorded handle -> this run's
    uint8_t *readBuffer = nullptr;

    int32_t handle(int64_t recorded) const { return recorded >= 0 && recorded < kMaxHandles ? handles[recorded] : -1; }

    bool rehearsing = false;

    // A call of a run that is left out: only its blocks are counted, so that
    // the frees that follow find theirs.
    void skip(const Call &call) {
        if (call.kind == Call::Alloc) blocks.push_back(nullptr);
    }

    // A call of a rehearsal: as run() but what it writes is dropped.
    void rehearse(const Call &call) {
        if (call.kind == Call::Write || call.kind == Call::WriteFromRead) {
            drop(call.kind == Call::Write ? record.pool.data() + call.extra : readBuffer, call.value);
        } else if (call.kind != Call::EndOfPerform) {
            run(call);
        }
    }
    VorlWriteCallback volatile drop = dropWrite;

    void step(const Call &call, bool earlier) {
        if (!earlier) {
            run(call);
        } else if (rehearsing) {
            rehearse(call);
        } else {
            skip(call);
        }
    }

    void run(const Call &call) {
        switch (call.kind) {
            case Call::Alloc:
                blocks.push_back(services.memAlloc(static_cast<uint32_t>(call.value)));
                break;
            case Call::Free:
                if (call.extra >= 0 && blocks[static_cast<size_t>(call.extra)] != nullptr)
                    services.memFree(blocks[static_cast<size_t>(call.extra)]);
                break;
            case Call::Clock: {
                LocalTime time{};
                services.getLocalTime(&time);
                break;
            }
            case Call::Open: {
                const char *path = call.extra >= 0 ? record.paths[static_cast<size_t>(call.extra)].c_str() : nullptr;
                const int32_t opened = services.resOpen(path);
                if (call.value >= 0 && call.value < kMaxHandles) handles[call.value] = opened;
                break;
            }
            case Call::Read:
                services.resRead(handle(call.extra), readBuffer, call.value);
                break;
            case Call::Close:
                services.resClose(handle(call.extra));
                break;
            case Call::Write:
                write(record.pool.data() + call.extra, call.value);
                break;
            case Call::WriteFromRead:
                write(readBuffer, call.value);
                break;
            case Call::EndOfPerform:
                flush();
                break;
            case Call::StartCommand:
            case Call::Repeat:
                break;
        }
    }

    // Runs every call; those in [earlierFrom, earlierTo), the runs before the
    // printer's, are skipped or rehearsed.
    void runAll(size_t earlierFrom, size_t earlierTo) {
        const std::vector<Call> &calls = record.calls;
        for (size_t at = 0; at < calls.size(); ++at) {
            const bool earlier = at >= earlierFrom && at < earlierTo;
            if (rehearsing && at == earlierFrom) vorl::host::setResourceReadsSkipped(true);
            if (rehearsing && at == earlierTo) vorl::host::setResourceReadsSkipped(false);
            if (calls[at].kind != Call::Repeat) {
                step(calls[at], earlier);
                continue;
            }
            const auto span = static_cast<size_t>(calls[at].value);
            for (int64_t time = 0; time < calls[at].extra; ++time) {
                for (size_t i = 1; i <= span; ++i) step(calls[at + i], earlier);
            }
            at += span;
        }
    }
};

}  // namespace

void printCounts(const char *what, const vorl::bench::record::Counts &counts) {
    std::printf("%s %llu %llu %llu %llu %llu\n", what, static_cast<unsigned long long>(counts.calls),
                static_cast<unsigned long long>(counts.reads), static_cast<unsigned long long>(counts.writes),
                static_cast<unsigned long long>(counts.bytesWritten), static_cast<unsigned long long>(counts.performs));
}

int main(int argc, char **argv) {
    const bool counts = argc == 3 && std::strcmp(argv[1], "--counts") == 0;
    const bool withRehearsal = argc == 4 && std::strcmp(argv[1], "--with-rehearsal") == 0;
    if (argc != 3 && !withRehearsal) {
        std::fprintf(stderr, "usage: %s [--with-rehearsal] RECORD OUTPUT | --counts RECORD\n", argv[0]);
        return 2;
    }
    if (withRehearsal) {
        argv[1] = argv[0];
        ++argv;  // the program's name, RECORD, OUTPUT
    }
    vorl::bench::record::Record record;
    vorl::host::Error error;
    if (!vorl::bench::record::load(argv[counts ? 2 : 1], &record, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.message.c_str());
        return 1;
    }
    // Only the last run of the command is the job the printer gets: the runs
    // before it are the program's rehearsals, its own work.
    const vorl::bench::record::Runs runs = vorl::bench::record::commandRuns(record);
    if (counts) {
        vorl::bench::record::Record replayed = record;
        replayed.calls.erase(replayed.calls.begin() + static_cast<std::ptrdiff_t>(runs.first),
                             replayed.calls.begin() + static_cast<std::ptrdiff_t>(runs.last));
        printCounts("printer", vorl::bench::record::count(replayed));
        printCounts("rehearsal", vorl::bench::record::count(record, runs.first, runs.last));
        return 0;
    }
    output = ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
        return 1;
    }
    int32_t largestRead = 1;
    for (const Call &call : record.calls) {
        if (call.kind == Call::Read) largestRead = std::max(largestRead, call.value);
    }
    std::vector<uint8_t> readBuffer(static_cast<size_t>(largestRead));
    Replay replay{record};
    replay.readBuffer = readBuffer.data();
    for (int32_t &handle : replay.handles) handle = -1;
    replay.rehearsing = withRehearsal;
    replay.runAll(runs.first, runs.last);
    flush();
    if (failed || ::close(output) != 0) {
        std::fprintf(stderr, "%s: writing %s failed\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}

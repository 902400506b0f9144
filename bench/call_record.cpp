/*
 * Shrinks a list of host calls, totals it and moves it to and from a binary file. The list keeps
 * one format throughout: a Repeat entry stands directly before the one or two calls it multiplies,
 * so fold writes it there and count reads it as a multiplier for what follows. save and load must
 * agree on one order: magic, three sizes, paths, pool, calls. load fills a local record and hands
 * it over only once everything has been read, so a failure leaves the caller's record untouched.
 */
#include "bench/call_record.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vorl::bench::record {

namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'L', 'R', 'E', 'C', '1'};

// How many times the span calls starting at `at` repeat back to back.
size_t repeats(const std::vector<Call> &calls, size_t at, size_t span) {
    // Starts at 1 because the span itself counts, so the result is never 0. For read, write, read,
    // write, read with a span of 2 it returns 2: a third pair would need six calls and there are
    // five.
    size_t times = 1;
    while (at + (times + 1) * span <= calls.size()) {
        for (size_t i = 0; i < span; ++i) {
            const Call &call = calls[at + times * span + i];
            // Checking only the later copies is enough, since a copy equal to a span with a
            // StartCommand would hold one too.
            if (call.kind == Call::StartCommand || !(call == calls[at + i])) return times;
        }
        ++times;
    }
    return times;
}

struct FileCloser {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool put(std::FILE *file, const void *bytes, size_t size) { return std::fwrite(bytes, 1, size, file) == size; }
bool get(std::FILE *file, void *bytes, size_t size) { return std::fread(bytes, 1, size, file) == size; }

bool failure(vorl::host::Error *error, const std::string &path, const char *what) {
    return vorl::host::fail(error, vorl::host::ErrorKind::input,
                            path + ": " + what + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
}

}  // namespace

std::vector<Call> fold(const std::vector<Call> &calls) {
    std::vector<Call> folded;
    size_t at = 0;
    while (at < calls.size()) {
        if (calls[at].kind == Call::StartCommand) {
            folded.push_back(calls[at++]);
            continue;
        }
        const size_t one = repeats(calls, at, 1);
        const size_t pair = at + 1 < calls.size() ? repeats(calls, at, 2) : 1;
        // Both sides are numbers of calls covered. Five equal calls give one = 5 and pair = 2, so
        // 5 >= 4 folds them as a single run; three read and write pairs give one = 1 and pair = 3
        // and take the next branch.
        if (one > 1 && one * 1 >= pair * 2) {
            folded.push_back({Call::Repeat, 1, static_cast<int64_t>(one)});
            folded.push_back(calls[at]);
            at += one;
        } else if (pair > 1) {
            folded.push_back({Call::Repeat, 2, static_cast<int64_t>(pair)});
            folded.push_back(calls[at]);
            folded.push_back(calls[at + 1]);
            at += 2 * pair;
        } else {
            folded.push_back(calls[at]);
            ++at;
        }
    }
    return folded;
}

Counts count(const Record &record, size_t from, size_t to) {
    Counts counts;
    uint64_t times = 1;
    int32_t left = 0;  // calls still under the current repeat
    // The default end is the largest size_t, which this cuts to the list's length.
    to = std::min(to, record.calls.size());
    for (size_t at = from; at < to; ++at) {
        const Call &call = record.calls[at];
        // Repeat 2 times 200,000 before a 512-byte read and write adds 200,000 to each and
        // 102,400,000 bytes written. A range must not begin between a Repeat and its calls, or
        // they count once.
        if (call.kind == Call::Repeat) {
            times = static_cast<uint64_t>(call.extra);
            left = call.value;
            continue;
        }
        counts.calls += times;
        if (call.kind == Call::Read) counts.reads += times;
        if (call.kind == Call::Write || call.kind == Call::WriteFromRead) {
            counts.writes += times;
            counts.bytesWritten += times * static_cast<uint64_t>(call.value);
        }
        if (call.kind == Call::EndOfPerform || call.kind == Call::StartCommand) {
            if (call.kind == Call::EndOfPerform) counts.performs += times;
            counts.calls -= times;  // no host call
        }
        // After the last call of the group the multiplier falls back to 1.
        if (left > 0 && --left == 0) times = 1;
    }
    return counts;
}

Runs commandRuns(const Record &record) {
    Runs runs{record.calls.size(), record.calls.size(), 0};
    for (size_t at = 0; at < record.calls.size(); ++at) {
        if (record.calls[at].kind != Call::StartCommand) continue;
        if (runs.count++ == 0) runs.first = at;
        runs.last = at;
    }
    return runs;
}

bool save(const Record &record, const std::string &path, vorl::host::Error *error) {
    errno = 0;
    File file{std::fopen(path.c_str(), "wb")};
    if (!file) return failure(error, path, "cannot create the record");
    const uint64_t sizes[3] = {record.paths.size(), record.pool.size(), record.calls.size()};
    bool ok = put(file.get(), kMagic, sizeof kMagic) && put(file.get(), sizes, sizeof sizes);
    // The terminating zero is written too, because load finds the end of a path by it.
    for (const std::string &name : record.paths) ok = ok && put(file.get(), name.c_str(), name.size() + 1);
    ok = ok && put(file.get(), record.pool.data(), record.pool.size()) &&
         put(file.get(), record.calls.data(), record.calls.size() * sizeof(Call));
    // Flushing here brings out late write errors, as FileCloser drops the result of fclose.
    if (!ok || std::fflush(file.get()) != 0) return failure(error, path, "cannot write the record");
    return true;
}

bool load(const std::string &path, Record *record, vorl::host::Error *error) {
    errno = 0;
    File file{std::fopen(path.c_str(), "rb")};
    if (!file) return failure(error, path, "cannot open the record");
    char magic[sizeof kMagic];
    uint64_t sizes[3];
    if (!get(file.get(), magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !get(file.get(), sizes, sizeof sizes)) {
        // Wrong contents are no system error, so no errno text may follow the message.
        errno = 0;
        return failure(error, path, "not a record of host calls");
    }
    Record loaded;
    for (uint64_t i = 0; i < sizes[0]; ++i) {
        std::string name;
        for (int c = std::fgetc(file.get()); c != 0; c = std::fgetc(file.get())) {
            if (c == EOF) return failure(error, path, "the record ends inside a path");
            name.push_back(static_cast<char>(c));
        }
        loaded.paths.push_back(std::move(name));
    }
    loaded.pool.resize(sizes[1]);
    loaded.calls.resize(sizes[2]);
    if (!get(file.get(), loaded.pool.data(), loaded.pool.size()) ||
        !get(file.get(), loaded.calls.data(), loaded.calls.size() * sizeof(Call))) {
        return failure(error, path, "the record is cut short");
    }
    *record = std::move(loaded);
    return true;
}

}  // namespace vorl::bench::record

// Writes the floor of a recorded job as a C program: the host calls of the
// printer's run (call_record.h) as straight-line code, one statement per
// call and a counted loop per repeat, so that nothing is decided at run time
// but what the services themselves decide. Its services are a bare C host's:
// malloc and free, the clock, open(2) and a 64 KiB buffer per file for the
// reads, and a write callback into a 64 KiB output buffer passed to write(2)
// when full and at the end of every perform call, as the program's outputs
// do. They are called through a table the compiler cannot see through, as
// the plug-in calls a host's. The runs before the printer's (the program's
// rehearsals) are left out, as in vorl_replay_host.
//   vorl_straight_host_gen RECORD OUTPUT.c
// The program it writes, compiled with bench/c_services.c (the heap and the
// clock every bench host has): PROGRAM OUTPUT, the job's bytes into OUTPUT.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/call_record.h"

using vorl::bench::record::Call;

namespace {

// The services, the buffers and main's start; the calls follow.
constexpr const char *kPrologue = R"(/* Written by vorl_straight_host_gen from a record of the plug-in's host calls. */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "c_services.h"
#include "vorl.h"

#define BUFFER (64 * 1024)
#define HANDLES 16

static int output = -1;
static int failed = 0;
static uint8_t held[BUFFER];
static size_t heldBytes = 0;

struct file {
    int fd;
    uint8_t buffer[BUFFER];
};
static struct file files[HANDLES];
/* What each buffer holds that is not read yet. */
static struct window {
    const uint8_t *at, *end;
} windows[HANDLES];

static void send(const uint8_t *bytes, size_t length) {
    while (length > 0) {
        ssize_t sent = write(output, bytes, length);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            failed = 1;
            return;
        }
        bytes += sent;
        length -= (size_t)sent;
    }
}

static void flush(void) {
    send(held, heldBytes);
    heldBytes = 0;
}

/* The common case is a bounds check and a copy. */
static int32_t writeBytes(const uint8_t *bytes, int32_t length) {
    size_t left = length > 0 ? (size_t)length : 0;
    if (left < BUFFER - heldBytes) {
        memcpy(held + heldBytes, bytes, left);
        heldBytes += left;
        return length;
    }
    while (left > 0) {
        size_t piece = BUFFER - heldBytes < left ? BUFFER - heldBytes : left;
        memcpy(held + heldBytes, bytes, piece);
        heldBytes += piece;
        bytes += piece;
        left -= piece;
        if (heldBytes == BUFFER) flush();
    }
    return length;
}

static int32_t resOpen(const char *path) {
    struct stat info;
    int32_t slot = 0;
    int fd;
    if (path == NULL) return -1;
    while (slot < HANDLES && files[slot].fd >= 0) ++slot;
    if (slot == HANDLES) return -1;
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    files[slot].fd = fd;
    windows[slot].at = windows[slot].end = files[slot].buffer;
    return slot;
}

/* What the buffer cannot serve whole: a refill, the end, a bad call. Out
 * of line, so that the common case needs no stack frame. */
__attribute__((noinline)) static int32_t readMore(int32_t handle, void *buffer, int32_t count) {
    struct file *file;
    struct window *window;
    int32_t served = 0;
    if (handle < 0 || handle >= HANDLES || files[handle].fd < 0 || buffer == NULL || count < 0) return -1;
    file = &files[handle];
    window = &windows[handle];
    while (served < count) {
        size_t piece;
        if (window->at == window->end) {
            ssize_t got = read(file->fd, file->buffer, BUFFER);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            window->at = file->buffer;
            window->end = file->buffer + got;
        }
        piece = (size_t)(window->end - window->at);
        if (piece > (size_t)(count - served)) piece = (size_t)(count - served);
        memcpy((uint8_t *)buffer + served, window->at, piece);
        window->at += piece;
        served += (int32_t)piece;
    }
    return served;
}

/* The common case is a bounds check and a copy. */
static int32_t resRead(int32_t handle, void *buffer, int32_t count) {
    if ((uint32_t)handle < HANDLES && buffer != NULL) {
        struct window *window = &windows[handle];
        /* 1 <= count <= what the buffer holds (0 and below wrap around). */
        if ((size_t)count - 1 < (size_t)(window->end - window->at)) {
            memcpy(buffer, window->at, (size_t)count);
            window->at += count;
            return count;
        }
    }
    return readMore(handle, buffer, count);
}

static int32_t resClose(int32_t handle) {
    if (handle < 0 || handle >= HANDLES || files[handle].fd < 0) return -1;
    close(files[handle].fd);
    files[handle].fd = -1;
    windows[handle].at = windows[handle].end = NULL;
    return 0;
}

static const HostServices table = {NULL, benchAlloc, benchFree, benchLocalTime, resOpen, resRead, benchNoSeek, resClose};
/* Read anew at every call: the calls stay calls through pointers. */
static const HostServices *volatile services = &table;
static VorlWriteCallback volatile callback = writeBytes;

)";

// A C string literal of a path.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Writer {
    std::FILE *out;
    size_t blocks = 0;              // Alloc calls so far, left-out runs included
    std::vector<bool> blockKept{};  // whether each Alloc is made in the program

    // One call of the printer's run as a statement.
    void statement(const Call &call, const char *indent) {
        switch (call.kind) {
            case Call::Alloc:
                std::fprintf(out, "%sblock[%zu] = services->memAlloc(%du);\n", indent, blocks, call.value);
                blockKept.push_back(true);
                ++blocks;
                break;
            case Call::Free:
                if (call.extra >= 0 && static_cast<size_t>(call.extra) < blockKept.size() &&
                    blockKept[static_cast<size_t>(call.extra)]) {
                    std::fprintf(out, "%sservices->memFree(block[%lld]);\n", indent,
                                 static_cast<long long>(call.extra));
                }
                break;
            case Call::Clock:
                std::fprintf(out, "%sservices->getLocalTime(&now);\n", indent);
                break;
            case Call::Open:
                if (call.value >= 0 && call.value < 16) {
                    std::fprintf(out, "%shandle[%d] = ", indent, call.value);
                } else {
                    std::fprintf(out, "%s", indent);
                }
                std::fprintf(out, "services->resOpen(%s);\n",
                             call.extra >= 0 ? quoted(paths->at(static_cast<size_t>(call.extra))).c_str() : "NULL");
                break;
            case Call::Read:
                std::fprintf(out, "%sservices->resRead(%s, readBuffer, %d);\n", indent, handle(call.extra).c_str(),
                             call.value);
                break;
            case Call::Close:
                std::fprintf(out, "%sservices->resClose(%s);\n", indent, handle(call.extra).c_str());
                break;
            case Call::Write:
                std::fprintf(out, "%scallback(pool + %lld, %d);\n", indent, static_cast<long long>(call.extra),
                             call.value);
                break;
            case Call::WriteFromRead:
                std::fprintf(out, "%scallback(readBuffer, %d);\n", indent, call.value);
                break;
            case Call::EndOfPerform:
                std::fprintf(out, "%sflush();\n", indent);
                break;
            case Call::StartCommand:
            case Call::Repeat:
                break;
        }
    }

    // A call of a run left out: only its blocks are numbered.
    void leaveOut(const Call &call) {
        if (call.kind != Call::Alloc) return;
        blockKept.push_back(false);
        ++blocks;
    }

    static std::string handle(int64_t recorded) {
        return recorded >= 0 && recorded < 16 ? "handle[" + std::to_string(recorded) + "]" : std::string("-1");
    }

    const std::vector<std::string> *paths = nullptr;
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RECORD OUTPUT.c\n", argv[0]);
        return 2;
    }
    vorl::bench::record::Record record;
    vorl::host::Error error;
    if (!vorl::bench::record::load(argv[1], &record, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.message.c_str());
        return 1;
    }
    std::FILE *out = std::fopen(argv[2], "w");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const vorl::bench::record::Runs runs = vorl::bench::record::commandRuns(record);
    int32_t largestRead = 1;
    size_t allocs = 0;
    for (size_t at = 0; at < record.calls.size(); ++at) {
        const Call &call = record.calls[at];
        if (call.kind == Call::Read && call.value > largestRead) largestRead = call.value;
        if (call.kind == Call::Alloc) ++allocs;
        // A repeat's calls follow it once: the Allocs among them count as often as it runs.
        if (call.kind == Call::Repeat && call.extra > 1) {
            for (size_t k = 1; k <= static_cast<size_t>(call.value) && at + k < record.calls.size(); ++k) {
                if (record.calls[at + k].kind == Call::Alloc) allocs += static_cast<size_t>(call.extra - 1);
            }
        }
    }
    std::fputs(kPrologue, out);
    std::fprintf(out, "static const uint8_t pool[%zu] = {", record.pool.empty() ? 1 : record.pool.size());
    for (size_t i = 0; i < record.pool.size(); ++i) {
        std::fprintf(out, "%s%s%u", i == 0 ? "" : ",", i % 24 == 0 ? "\n    " : "", record.pool[i]);
    }
    std::fprintf(out, "%s\n};\nstatic uint8_t readBuffer[%d];\n", record.pool.empty() ? "0" : "", largestRead);
    std::fprintf(out, "static void *block[%zu];\n\n", allocs == 0 ? 1 : allocs);
    std::fputs(R"(int main(int argc, char **argv) {
    int32_t handle[HANDLES];
    LocalTime now;
    long i;
    for (i = 0; i < HANDLES; ++i) {
        files[i].fd = -1;
        handle[i] = -1;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
        perror(argv[1]);
        return 1;
    }
)",
               out);
    Writer writer{out};
    writer.paths = &record.paths;
    const std::vector<Call> &calls = record.calls;
    for (size_t at = 0; at < calls.size(); ++at) {
        const bool leftOut = at >= runs.first && at < runs.last;
        if (calls[at].kind != Call::Repeat) {
            if (leftOut) {
                writer.leaveOut(calls[at]);
            } else {
                writer.statement(calls[at], "    ");
            }
            continue;
        }
        const auto span = static_cast<size_t>(calls[at].value);
        if (leftOut) {
            for (int64_t time = 0; time < calls[at].extra; ++time) {
                for (size_t k = 1; k <= span; ++k) writer.leaveOut(calls[at + k]);
            }
        } else {
            // A loop's Allocs would all fill one slot: a repeat of them is written out.
            bool allocates = false;
            for (size_t k = 1; k <= span; ++k) allocates = allocates || calls[at + k].kind == Call::Alloc;
            if (allocates) {
                for (int64_t time = 0; time < calls[at].extra; ++time) {
                    for (size_t k = 1; k <= span; ++k) writer.statement(calls[at + k], "    ");
                }
            } else {
                std::fprintf(out, "    for (i = 0; i < %lldL; ++i) {\n", static_cast<long long>(calls[at].extra));
                for (size_t k = 1; k <= span; ++k) writer.statement(calls[at + k], "        ");
                std::fputs("    }\n", out);
            }
        }
        at += span;
    }
    std::fputs(R"(    flush();
    (void)now;
    if (failed || close(output) != 0) {
        fprintf(stderr, "%s: writing %s failed\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
)",
               out);
    if (std::fclose(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}

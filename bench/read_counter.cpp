// Counts the read(2) calls a program makes through the C library and, when
// it exits, writes the count to the file named by VORL_READ_COUNT_FILE:
//   VORL_READ_COUNT_FILE=reads.txt LD_PRELOAD=libvorl_read_counter.so vorl ...
// The host program's resource service reads through read(), so the count
// shows what one-byte reads of a resource cost in system calls.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

using ReadFunction = ssize_t (*)(int, void *, size_t);

std::atomic<unsigned long long> reads{0};

ReadFunction realRead() {
    static const ReadFunction function = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
    return function;
}

struct Report {
    ~Report() {
        const char *path = std::getenv("VORL_READ_COUNT_FILE");
        if (path == nullptr) return;
        if (std::FILE *file = std::fopen(path, "w")) {
            std::fprintf(file, "%llu\n", reads.load());
            std::fclose(file);
        }
    }
} report;

}  // namespace

extern "C" ssize_t read(int fd, void *buffer, size_t count) {
    reads.fetch_add(1, std::memory_order_relaxed);
    return realRead()(fd, buffer, count);
}

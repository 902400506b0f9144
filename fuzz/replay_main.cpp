// Runs a fuzzer's entry point once on every file named, or in a directory
// named, so that ordinary builds re-check every committed input.
//   NAME_replay [--shard=K/N] PATH...   (K from 0: every Nth input from the Kth)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

void replay(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(input.data(), input.size());
}

}  // namespace

int main(int argc, char **argv) {
    size_t shard = 0;
    size_t shards = 1;
    int first = 1;
    if (argc > 1 && std::string(argv[1]).rfind("--shard=", 0) == 0) {
        if (std::sscanf(argv[1], "--shard=%zu/%zu", &shard, &shards) != 2 || shards == 0 || shard >= shards) {
            std::fprintf(stderr, "%s: --shard=K/N with K < N\n", argv[0]);
            return 2;
        }
        first = 2;
    }
    size_t count = 0;
    size_t index = 0;
    for (int i = first; i < argc; ++i) {
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto &entry : std::filesystem::directory_iterator(argv[i])) {
                if (entry.is_regular_file()) files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const auto &file : files) {
            if (index++ % shards != shard) continue;
            replay(file);
            ++count;
        }
    }
    std::printf("replayed %zu inputs\n", count);
    return count > 0 ? 0 : 1;
}

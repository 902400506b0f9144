// Names the remote commands in a printer stream as it goes by, so that a tool
// can say what an action sends without keeping the bytes. Remote blocks open
// with ESC ( R and close with ESC 00 00 00; inside them every command is two
// letters and a 16-bit little-endian count of the parameter bytes after it.
// Outside them counted escapes (ESC ( letter count) are skipped whole, so
// their parameter bytes (raster data, for instance) are never read as
// commands.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorl::tools {

struct CommandRun {
    std::string name;  // two letters, e.g. "NC"
    uint64_t count;    // how many times it came in a row
};

class StreamSummary {
public:
    // Takes the next bytes of the stream; pieces may split any command.
    void feed(std::span<const uint8_t> bytes);

    // The remote commands seen so far, repeats in a row counted once.
    const std::vector<CommandRun> &remoteCommands() const { return runs_; }

    // "TI JS PP NC", a repeated command as "DT×5".
    std::string describe() const;

private:
    void step(uint8_t byte);
    void note(std::string name);

    bool inRemote_ = false;
    uint64_t skip_ = 0;  // parameter bytes still to pass over
    uint8_t header_[5] = {};
    size_t headerLength_ = 0;
    std::vector<CommandRun> runs_;
};

}  // namespace vorl::tools

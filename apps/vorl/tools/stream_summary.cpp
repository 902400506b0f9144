#include "stream_summary.h"

#include <algorithm>

namespace vorl::tools {

namespace {

constexpr uint8_t kEsc = 0x1B;

bool isCapital(uint8_t byte) { return byte >= 'A' && byte <= 'Z'; }

uint16_t countAt(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

}  // namespace

void StreamSummary::feed(std::span<const uint8_t> bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (skip_ > 0) {
            // Parameter bytes (up to 64 KiB a command) are passed over in one step.
            const uint64_t passed = std::min<uint64_t>(skip_, bytes.size() - at);
            skip_ -= passed;
            at += static_cast<size_t>(passed);  // at most the span's size
            continue;
        }
        step(bytes[at++]);
    }
}

void StreamSummary::step(uint8_t byte) {
    header_[headerLength_++] = byte;
    if (!inRemote_) {
        // Outside a block only ESC ( letter count... matters; anything else is one byte.
        if (header_[0] != kEsc || (headerLength_ >= 2 && header_[1] != '(')) {
            // A second ESC may open the sequence that the first one did not.
            headerLength_ = byte == kEsc ? 1 : 0;
            header_[0] = byte;
            return;
        }
        if (headerLength_ < 5) return;
        headerLength_ = 0;
        skip_ = countAt(header_ + 3);
        inRemote_ = header_[2] == 'R';
        return;
    }
    if (headerLength_ < 4) return;
    headerLength_ = 0;
    if (header_[0] == kEsc && header_[1] == 0 && header_[2] == 0 && header_[3] == 0) {
        inRemote_ = false;
    } else if (isCapital(header_[0]) && isCapital(header_[1])) {
        note(std::string{static_cast<char>(header_[0]), static_cast<char>(header_[1])});
        skip_ = countAt(header_ + 2);
    } else {
        // Not a remote command: read on as if the block had ended.
        inRemote_ = false;
    }
}

void StreamSummary::note(std::string name) {
    if (!runs_.empty() && runs_.back().name == name) {
        ++runs_.back().count;
    } else {
        runs_.push_back({std::move(name), 1});
    }
}

std::string StreamSummary::describe() const {
    std::string out;
    for (const CommandRun &run : runs_) {
        if (!out.empty()) out += ' ';
        out += run.name;
        if (run.count > 1) out += "\u00D7" + std::to_string(run.count);
    }
    return out;
}

}  // namespace vorl::tools

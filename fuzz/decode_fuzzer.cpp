// The stream decoder fed in arbitrary pieces, as a printer's writes arrive:
// the listing must be the listing of the whole stream however it was cut,
// the entries handed over in order and inside the stream.
//
// Input: one byte that chooses how the stream is cut, then the stream.
#include <cstdint>
#include <span>
#include <string>

#include "hostlib/text/decode.h"
#include "fuzz/fuzz_check.h"

namespace {

namespace decode = vorl::host::decode;

// Piece sizes from 1 to 2^bits bytes, drawn from a small generator so that
// one seed byte gives many different cuts.
class Cuts {
public:
    explicit Cuts(uint8_t seed) : state_(0x9E3779B9u ^ seed), bits_(seed % 18) {}
    size_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return 1 + (state_ & ((1u << bits_) - 1));
    }

private:
    uint32_t state_;
    unsigned bits_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    const decode::Listing whole = decode::decode(stream);
    const std::string expected = decode::formatListing(whole);

    std::string lines;
    size_t end = 0;
    decode::StreamDecoder decoder([&](const decode::Entry &entry) {
        FUZZ_CHECK(entry.offset >= end, "streamed entries overlap or go back");
        end = entry.offset + entry.length * entry.repeat;
        FUZZ_CHECK(end <= stream.size(), "a streamed entry runs past the stream");
        lines += decode::formatEntry(entry);
    });
    Cuts cuts(data[0]);
    for (size_t at = 0; at < stream.size();) {
        const size_t piece = std::min(cuts.next(), stream.size() - at);
        decoder.feed(stream.subspan(at, piece));
        at += piece;
    }
    const decode::Listing pieces = decoder.finish();
    FUZZ_CHECK(pieces.size == stream.size(), "the pieces were not all counted");
    FUZZ_CHECK(pieces.entries.empty(), "entries kept although a sink took them");
    FUZZ_CHECK(lines + decode::formatEnd(pieces) == expected, "the listing depends on where the stream was cut");
    return 0;
}

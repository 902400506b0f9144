// Each horizontal sheet with its file failing at every byte offset, handed
// out in whole or short pieces: the printer gets the head, exactly the bytes
// read before the failure, one write per piece, and the whole tail; the file
// is closed once; the wizard goes on to the reading page.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/reliability/host_session.h"

namespace vorl::test::reliability {
namespace {

struct SheetCase {
    const char *name;
    PageId printPage;
    int32_t printButton;
    PageId readingPage;
    const char *path;
    // The most bytes the test host hands out in one read.
    int32_t pieceSize;
};

// The 1300 black bytes make 3, 13 or 1300 pieces, and the 700 color bytes 2, 7 or 700. At 512 the
// last piece is short, at 100 it is full.
constexpr SheetCase kSheetCases[] = {
    {"BlackWholePieces", kAlign4, 2, kAlign5, kSheetBlackPath, 512},
    {"BlackPiecesOf100", kAlign4, 2, kAlign5, kSheetBlackPath, 100},
    {"BlackPiecesOf1", kAlign4, 2, kAlign5, kSheetBlackPath, 1},
    {"ColorWholePieces", kAlign6, 1, kAlign7, kSheetColorPath, 512},
    {"ColorPiecesOf100", kAlign6, 1, kAlign7, kSheetColorPath, 100},
    {"ColorPiecesOf1", kAlign6, 1, kAlign7, kSheetColorPath, 1},
};

// GoogleTest finds this by argument type and shows the case name instead of the raw bytes of the
// struct.
void PrintTo(const SheetCase &sheet, std::ostream *out) { *out << sheet.name; }

// Writes of the sheet before its file data ("#1" CR LF ends them).
constexpr size_t kHeadWrites = 14;

class SheetReadFaults : public testing::TestWithParam<SheetCase> {};

TEST_P(SheetReadFaults, FileFailingAtEveryOffset) {
    const SheetCase &sheet = GetParam();
    Session session;
    vorl::test::TestHost &host = vorl::test::host();
    vorl::test::MemoryFile &file = host.files.files.at(sheet.path);
    file.pieceSize = sheet.pieceSize;

    // The sheet without file data, split where the data goes.
    const vorl::test::expected::Writes bare = vorl::test::expected::horizontalSheet(host.clock.now, {});
    // The first 14 writes of a sheet without data are its head and the rest its tail; the file's
    // bytes must land between them.
    const vorl::test::expected::Bytes head =
        vorl::test::expected::concat(vorl::test::expected::Writes(bare.begin(), bare.begin() + kHeadWrites));
    const vorl::test::expected::Bytes tail =
        vorl::test::expected::concat(vorl::test::expected::Writes(bare.begin() + kHeadWrites, bare.end()));
    const size_t tailWrites = bare.size() - kHeadWrites;

    // The end offset is included: there the whole file has been read and only the read after the
    // last piece fails.
    for (size_t failAt = 0; failAt <= file.bytes.size(); ++failAt) {
        SCOPED_TRACE(testing::Message() << "reads fail from offset " << failAt);
        file.failAtOffset = static_cast<int64_t>(failAt);
        // One session serves all offsets, so the printer and the counters start again for each.
        host.printer.reset();
        host.files.opens = host.files.closes = 0;
        host.files.reads = 0;
        // With 1300 bytes in pieces of 512 and a failure at 600, the pieces are 512 and 88, and
        // the third read fails. A failure at 0 leaves no pieces and one read.
        const std::vector<vorl::test::expected::Bytes> pieces =
            vorl::test::expected::filePieces(file.bytes, sheet.pieceSize, failAt);

        int32_t status = STATUS_NONE;
        EXPECT_EQ(session.perform(sheet.printPage, sheet.printButton, &status), session.page(sheet.readingPage));
        EXPECT_EQ(status, STATUS_CONTINUE);
        EXPECT_EQ(host.files.opens, 1);
        EXPECT_EQ(host.files.closes, 1);
        EXPECT_EQ(host.files.reads, static_cast<int64_t>(pieces.size()) + 1) << "one read past the last piece";

        const std::vector<uint8_t> &got = host.printer.received;
        // The size must hold before the comparisons, because they step through got by the lengths
        // of head, data and tail.
        ASSERT_EQ(got.size(), head.size() + failAt + tail.size());
        EXPECT_TRUE(std::equal(head.begin(), head.end(), got.begin()));
        EXPECT_TRUE(std::equal(file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(failAt),
                               got.begin() + static_cast<std::ptrdiff_t>(head.size())));
        EXPECT_TRUE(std::equal(tail.begin(), tail.end(), got.end() - static_cast<std::ptrdiff_t>(tail.size())));
        // The count is asserted first, since the loop indexes calls by piece.
        ASSERT_EQ(host.printer.calls.size(), kHeadWrites + pieces.size() + tailWrites);
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(static_cast<size_t>(host.printer.calls[kHeadWrites + i].length), pieces[i].size())
                << "piece " << i << " goes out as one write";
        }
        // Stops at the first bad offset; otherwise one fault could be reported for over a thousand
        // offsets.
        if (HasFailure()) return;
    }
}

TEST(SheetReadFaults, UnopenableFileSendsTheBareSheetAndClosesNothing) {
    Session session;
    vorl::test::TestHost &host = vorl::test::host();
    // The next Session resets the host, so the flag does not reach other tests.
    host.files.files.at(kSheetBlackPath).readable = false;
    int32_t status = STATUS_NONE;
    EXPECT_EQ(session.perform(kAlign4, 2, &status), session.page(kAlign5));
    EXPECT_EQ(status, STATUS_CONTINUE);
    EXPECT_EQ(host.files.closes, 0);
    EXPECT_EQ(host.files.reads, 0);
    // The constructor emptied the printer after its walk, so received holds this click alone.
    EXPECT_EQ(host.printer.received,
              vorl::test::expected::concat(vorl::test::expected::horizontalSheet(host.clock.now, {})));
}

// GoogleTest wants unique names of letters and digits here, so the names in the table must stay
// that way.
INSTANTIATE_TEST_SUITE_P(BothSheets, SheetReadFaults, testing::ValuesIn(kSheetCases),
                         [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorl::test::reliability

// The IEEE 1284 device ID: the pairs as printers write them (short or long
// keys, any case, blanks), text kept as written for the views to show, and
// an ID far larger than any printer's that must stay bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/printers/device_id.h"

namespace {

using vorl::host::DeviceId;
using vorl::host::parseDeviceId;

// Checks device ID parsing against a table: the one TEST_P body parses an IdCase's text and
// compares four fields with the expected ones. The plain tests below take what fits a table badly:
// a huge ID, the length prefix of an ioctl buffer, and the merging of two IDs. No state is shared
// between them.
struct IdCase {
    const char *title;
    std::string text;
    DeviceId expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in IdCase's namespace; a
// failure then shows the title.
void PrintTo(const IdCase &c, std::ostream *out) { *out << c.title; }

class DeviceIdCases : public ::testing::TestWithParam<IdCase> {};

TEST_P(DeviceIdCases, ReadsTheFields) {
    const IdCase &c = GetParam();
    const DeviceId id = parseDeviceId(c.text);
    EXPECT_EQ(id.manufacturer, c.expected.manufacturer);
    EXPECT_EQ(id.model, c.expected.model);
    EXPECT_EQ(id.commandSet, c.expected.commandSet);
    EXPECT_EQ(id.description, c.expected.description);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, DeviceIdCases,
    ::testing::Values(
        IdCase{"ShortKeys",
               "MFG:Maker;MDL:Model 8;CMD:ESCPL2,BDC;CLS:PRINTER;DES:Maker Model 8;",
               {"Maker", "Model 8", "ESCPL2,BDC", "Maker Model 8"}},
        IdCase{"LongKeysAnyCaseAndBlanks",
               " manufacturer : Maker ; Model:  X 1 ;Command Set:PCL;\n",
               {"Maker", "X 1", "PCL", ""}},
        IdCase{"FirstPairOfAKeyWins", "MFG:One;MANUFACTURER:Two;mfg:Three", {"One", "", "", ""}},
        IdCase{"PiecesWithoutColonSkipped", "garbage;MDL:M;;:;CMD", {"", "M", "", ""}},
        IdCase{"ValueMayHoldColons", "DES:a:b:c;", {"", "", "", "a:b:c"}},
        IdCase{"StopsAtNul", std::string("MFG:A;\0MDL:B;", 13), {"A", "", "", ""}},
        // The values as written: whoever shows them makes them text.
        IdCase{"TerminalCommandsKeptAsWritten", "MFG:\x1b]0;owned\x07;MDL:a\nb\xff;", {"\x1b]0", "a\nb\xff", "", ""}},
        IdCase{"Empty", "", {}}));

TEST(DeviceId, HostileIdStaysBounded) {
    // 64 KiB: a model value of 60 KiB of escapes, then keys beyond the limit.
    std::string text = "MDL:" + std::string(60 * 1024, '\x1b') + ";";
    text.resize(64 * 1024 - 16, 'x');
    text += ";MFG:late;";
    const DeviceId id = parseDeviceId(text);
    EXPECT_EQ(id.manufacturer, "");  // beyond the first 4 KiB
    EXPECT_EQ(id.model, std::string(vorl::host::kDeviceIdValueLimit, '\x1b'));
}

TEST(DeviceId, IoctlBufferLengthCountsItselfAndIsHeldToTheBuffer) {
    // The length is big-endian and includes its own two bytes: 7 leaves five characters, and the
    // trailing "xx" is not text.
    const std::vector<uint8_t> buffer = {0x00, 0x07, 'M', 'F', 'G', ':', 'A', 'x', 'x'};
    EXPECT_EQ(vorl::host::deviceIdFromIoctlBuffer(buffer.data(), buffer.size()), "MFG:A");
    const std::vector<uint8_t> longer = {0xff, 0xff, 'M', 'D', 'L', ':', 'B'};
    EXPECT_EQ(vorl::host::deviceIdFromIoctlBuffer(longer.data(), longer.size()), "MDL:B");
    // A length below 2 cannot even cover itself, so there is no text.
    const std::vector<uint8_t> shorter = {0x00, 0x01, 'M'};
    EXPECT_EQ(vorl::host::deviceIdFromIoctlBuffer(shorter.data(), shorter.size()), "");
    EXPECT_EQ(vorl::host::deviceIdFromIoctlBuffer(buffer.data(), 1), "");
}

TEST(DeviceId, FillMissingKeepsWhatIsThere) {
    DeviceId id{"Maker", "", "", ""};
    vorl::host::fillMissing(&id, {"Other", "Model", "CMD", ""});
    EXPECT_EQ(id.manufacturer, "Maker");
    EXPECT_EQ(id.model, "Model");
    EXPECT_EQ(id.commandSet, "CMD");
}

}  // namespace

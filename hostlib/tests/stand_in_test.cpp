// Which sheet files are the shipped stand-ins: the shipped ones wherever they
// are copied, never the printer's own data, a look-alike, or a file that
// cannot be read (a FIFO with no writer must not hang the check).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "hostlib/session/stand_in.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(StandIn, OnlyTheShippedDataWherever) {
    vorl::test::TempDir dir;
    std::filesystem::copy_file(VORL_SOURCE_DATA_DIR "/sheets/color.prn", dir / "copy.prn");
    const auto write = [&](const char *name, const std::string &bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        bool standIn;
    } cases[] = {
        {VORL_SOURCE_DATA_DIR "/sheets/black.prn", true},
        {VORL_SOURCE_DATA_DIR "/sheets/color.prn", true},
        {dir / "copy.prn", true},
        {write("own.prn", std::string("\x1b\x00\x01\x02 printer data", 18)), false},
        {write("lead.prn", "DEMO BLACK SHEET DATA"), false},
        {write("mark.prn", "DEMO  SHEET DATA - stand-in"), false},
        {write("late.prn", "xDEMO BLACK SHEET DATA - stand-in"), false},
        {write("empty.prn", ""), false},
        {dir / "missing.prn", false},
        {dir / "fifo", false},
        {dir.path(), false},
    };
    for (const auto &c : cases) EXPECT_EQ(vorl::host::isStandInSheet(c.path), c.standIn) << c.path;

    vorl::host::Resources resources;
    resources.sheetBlack = dir / "own.prn";
    resources.sheetColor = dir / "own.prn";
    EXPECT_FALSE(vorl::host::hasStandInSheets(resources));
    resources.sheetColor = dir / "copy.prn";
    EXPECT_TRUE(vorl::host::hasStandInSheets(resources));
}

}  // namespace

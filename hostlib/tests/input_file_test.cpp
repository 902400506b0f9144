// Inputs read within a limit: exactly the limit is taken, one byte more is
// refused (a regular file before anything is read), and lines split on LF
// or CR LF with the longest allowed line still taken.
#include "hostlib/core/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;

std::vector<uint8_t> bytesOf(const std::string &text) { return {text.begin(), text.end()}; }

TEST(InputFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
    for (const size_t size : {size_t{100}, size_t{101}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], std::string(size, 'x').data(), size), static_cast<ssize_t>(size));
        ::close(fds[1]);
        std::vector<uint8_t> bytes;
        Error error;
        const bool read = vorl::host::readAllWithin(fds[0], 100, &bytes, &error);
        ::close(fds[0]);
        EXPECT_EQ(read, size == 100) << size;
        EXPECT_EQ(bytes.size(), size == 100 ? 100u : 0u);
        if (!read) {
            EXPECT_EQ(error.message, "larger than the limit of 100 bytes");
        }
    }

    vorl::test::TempDir dir;
    { std::ofstream(dir / "big") << std::string(2049, 'x'); }
    const int fd = ::open((dir / "big").c_str(), O_RDONLY);
    std::vector<uint8_t> bytes;
    Error error;
    EXPECT_FALSE(vorl::host::readAllWithin(fd, 2048, &bytes, &error));
    EXPECT_EQ(error.message, "larger than the limit of 2 KiB");
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "a file known to be too large is not read";
    ::close(fd);
}

TEST(InputFile, SplitsLinesWithinTheLineLimit) {
    std::vector<std::string> lines;
    Error error;
    ASSERT_TRUE(vorl::host::splitLines(bytesOf("abcd\r\nb\n\nc"), 4, &lines, &error)) << error.message;
    EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "b", "", "c"}));
    lines.clear();
    EXPECT_FALSE(vorl::host::splitLines(bytesOf("ok\nabcde\n"), 4, &lines, &error));
    EXPECT_EQ(error.message, "line 2 is longer than the limit of 4 bytes");
}

}  // namespace

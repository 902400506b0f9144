// Inputs read within a limit: exactly the limit is taken, one byte more is
// refused (a regular file before anything is read), and lines split on LF
// or CR LF with the longest allowed line still taken. No open or read of an
// input is deaf to a stop request, and a FIFO opens at once yet is read
// from its writer.
#include "hostlib/core/input_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <thread>

#include "hostlib/core/stop_request.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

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

// A stop request ends the wait for an input that has nothing yet, whether
// it came before the read or while it waits: at once or within a step, with
// kind cancelled and nothing kept.
TEST(InputStop, AStopEndsTheWaitForAPipeOrAFifoWithoutAWriter) {
    vorl::test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    for (const bool fifo : {false, true}) {
        for (const bool before : {true, false}) {
            SCOPED_TRACE(std::string(fifo ? "FIFO" : "pipe") + (before ? ", stop before" : ", stop while waiting"));
            int fds[2] = {-1, -1};
            Error error;
            int fd = -1;
            if (fifo) {
                fd = vorl::host::openInputStream(dir / "fifo", &error);
                ASSERT_GE(fd, 0) << error.message;
            } else {
                ASSERT_EQ(::pipe(fds), 0);  // the writer stays open and writes nothing
                fd = fds[0];
            }
            vorl::host::clearStopRequest();
            if (before) vorl::host::requestStop();
            std::promise<void> readEnded;
            std::thread stopper([before, &fds, ended = readEnded.get_future()] {
                if (!before) {
                    std::this_thread::sleep_for(150ms);
                    vorl::host::requestStop();
                }
                // A read deaf to the stop would wait for ever: its writer's
                // end makes it return, and the checks below fail.
                if (ended.wait_for(3s) == std::future_status::timeout && fds[1] >= 0) {
                    ::close(fds[1]);
                    fds[1] = -1;
                }
            });
            std::vector<uint8_t> bytes;
            const Clock::time_point start = Clock::now();
            EXPECT_FALSE(vorl::host::readAllWithin(fd, 100, &bytes, &error));
            const Clock::duration took = Clock::now() - start;
            readEnded.set_value();
            stopper.join();
            vorl::host::clearStopRequest();
            EXPECT_EQ(error.kind, ErrorKind::cancelled);
            EXPECT_EQ(error.message, "stopped while waiting for input");
            EXPECT_TRUE(bytes.empty());
            EXPECT_LT(took, 1s);
            ::close(fd);
            if (fds[1] >= 0) ::close(fds[1]);
        }
    }
}

// A FIFO named as an input opens without waiting for a writer, and what its
// writer sends later, in pieces, is read up to the writer's end: the
// non-blocking open does not make "no writer yet" an empty input.
TEST(InputStop, AFifoOpensAtOnceAndIsReadFromItsLaterWriter) {
    vorl::test::TempDir dir;
    const std::string path = dir / "fifo";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&path] {
        std::this_thread::sleep_for(300ms);
        const int fd = ::open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        (void)!::write(fd, "Pri", 3);
        std::this_thread::sleep_for(100ms);
        (void)!::write(fd, "nt\n", 3);
        ::close(fd);
    });
    Error error;
    const Clock::time_point start = Clock::now();
    const int fd = vorl::host::openInputStream(path, &error);
    const Clock::duration took = Clock::now() - start;
    std::vector<uint8_t> bytes;
    const bool read = fd >= 0 && vorl::host::readAllWithin(fd, 100, &bytes, &error);
    writer.join();
    if (fd >= 0) ::close(fd);
    EXPECT_LT(took, 200ms) << "the open waited for the writer";
    ASSERT_TRUE(read) << error.message;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Print\n");
}

volatile sig_atomic_t otherSignals = 0;
void onOtherSignal(int) { otherSignals = otherSignals + 1; }

// A signal that is no stop request (a window resized) ends a wait as
// "interrupted", for the line editor to look at what changed; input that
// is there is "ready", and a stop request "stopped".
TEST(InputStop, AWaitTellsInputFromAnotherSignalAndFromAStop) {
    struct sigaction action {};
    struct sigaction before {};
    action.sa_handler = onOtherSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGWINCH, &action, &before), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pthread_t waiting = ::pthread_self();
    std::thread resizer([waiting] {
        std::this_thread::sleep_for(150ms);
        ::pthread_kill(waiting, SIGWINCH);
    });
    vorl::host::clearStopRequest();
    EXPECT_EQ(vorl::host::waitForInput(fds[0]), vorl::host::InputWait::interrupted);
    resizer.join();
    EXPECT_EQ(otherSignals, 1);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(vorl::host::waitForInput(fds[0]), vorl::host::InputWait::ready);
    vorl::host::requestStop();
    EXPECT_EQ(vorl::host::waitForInput(fds[0]), vorl::host::InputWait::stopped);
    vorl::host::clearStopRequest();
    ::sigaction(SIGWINCH, &before, nullptr);
    ::close(fds[0]);
    ::close(fds[1]);
}

// A file that must be regular (the config) is read whole, with the opened
// file's stat; what could make the read wait or never end is refused at
// once, without the resources' hint about saving a pipe first.
TEST(InputFile, ARegularFileReaderRefusesWhatIsNoRegularFile) {
    vorl::test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    { std::ofstream(dir / "file") << "printer = x\n"; }
    std::vector<uint8_t> bytes;
    struct stat info {};
    Error error;
    ASSERT_TRUE(vorl::host::readRegularFile(dir / "file", 100, &bytes, &info, &error)) << error.message;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "printer = x\n");
    EXPECT_EQ(info.st_size, 12);
    const struct {
        std::string path;
        const char *message;
    } refused[] = {
        {dir / "fifo", "a pipe, not a regular file"},
        {"/dev/null", "a character device, not a regular file"},
        {dir.path(), "cannot read the file: Is a directory"},
        {dir / "none", "cannot read the file: No such file or directory"},
    };
    for (const auto &file : refused) {
        bytes.clear();
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(vorl::host::readRegularFile(file.path, 100, &bytes, nullptr, &error)) << file.path;
        EXPECT_LT(Clock::now() - start, 1s) << file.path;
        EXPECT_EQ(error.message, file.message) << file.path;
        EXPECT_TRUE(bytes.empty()) << file.path;
    }
}

}  // namespace

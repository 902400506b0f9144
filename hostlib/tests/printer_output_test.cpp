// The outputs the plug-in's bytes go to: gathered into 64 KiB before they are
// passed on, counted as they reach the printer, and, for the virtual
// printer, put in place only when something was sent (a file: file_output_test).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/outputs/printer_output.h"
#include "hostlib/core/stop_request.h"
#include "tests/support/expected_jobs.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::kOutputBuffer;
using vorl::host::OutputRole;
using vorl::host::PrinterOutput;
using vorl::test::TempDir;

// The buffered output as every output has it, passing on at most perSend
// bytes a call and recording the size of each; the failAt'th send fails.
class Recording : public PrinterOutput {
public:
    // By default a send takes whatever it is offered and none fails: sends are counted from 1, so
    // a failAt of 0 is never reached.
    explicit Recording(size_t perSend = SIZE_MAX, int failAt = 0)
        : PrinterOutput("lp-test", OutputRole::printer), perSend_(perSend), failAt_(failAt) {}
    // Holds accepted sends only; a send that fails adds no entry.
    std::vector<size_t> sends;

protected:
    // Keeps to what the base class is given by a real output: fail() with the errno before
    // returning -1, or accepted() with the number of bytes before returning that number. The
    // totals the tests read from delivered() and writes() rest on these calls.
    int32_t send(const uint8_t *, size_t length) override {
        // The size plus one is the number of the current call. With failAt 2 the first call
        // compares 1 and passes, the second compares 2 and fails; as a failure is not recorded,
        // any further call would compare 2 again and fail too.
        if (static_cast<int>(sends.size()) + 1 == failAt_) {
            fail(EPIPE, vorl::host::OutputAction::writing);
            return -1;
        }
        // Taking less than offered is a success, and the caller has to offer the rest again.
        const auto taken = static_cast<int32_t>(std::min(length, perSend_));
        sends.push_back(static_cast<size_t>(taken));
        accepted(taken);
        return taken;
    }

private:
    size_t perSend_;
    int failAt_;
};

// A file that cannot be opened reads as an empty string, so a test that cares whether the file
// exists has to ask filesIn() as well.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Gives bare names in a sorted set, because the order in which a directory is listed is not fixed.
std::set<std::string> filesIn(const TempDir &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// For tests that ask for a stop. The request is shared by the whole process, so it is cleared
// before each test and again after it; otherwise the outputs of a later test would find themselves
// stopped.
class PrinterOutputs : public ::testing::Test {
protected:
    void SetUp() override { vorl::host::clearStopRequest(); }
    void TearDown() override { vorl::host::clearStopRequest(); }
};

TEST(BufferedOutput, GathersWritesInto64KiBAndFlushPassesWhatIsHeld) {
    Recording output;
    const std::vector<uint8_t> bytes(3 * kOutputBuffer, 'x');
    // The return value says that the bytes were taken over, not that they reached the printer:
    // delivered() is still 0 after it.
    EXPECT_EQ(output.write(bytes.data(), 1000), 1000);
    EXPECT_TRUE(output.sends.empty());
    EXPECT_EQ(output.delivered(), 0u);
    // Filling the buffer passes it on whole; the rest stays held.
    EXPECT_EQ(output.write(bytes.data(), static_cast<int32_t>(kOutputBuffer)), static_cast<int32_t>(kOutputBuffer));
    // 1000 held bytes and 65536 new ones make 66536: one full buffer goes out and 1000 bytes stay
    // behind for flush().
    EXPECT_EQ(output.sends, std::vector<size_t>{kOutputBuffer});
    EXPECT_TRUE(output.flush());
    EXPECT_EQ(output.sends, (std::vector<size_t>{kOutputBuffer, 1000}));
    EXPECT_TRUE(output.flush());  // nothing held: nothing passed on
    EXPECT_EQ(output.sends.size(), 2u);
    // With the buffer empty, whole buffers go straight on; the tail is held.
    EXPECT_EQ(output.write(bytes.data(), static_cast<int32_t>(2 * kOutputBuffer + 5)),
              static_cast<int32_t>(2 * kOutputBuffer + 5));
    // Of the 131077 bytes, 131072 go out in a single send without being split into buffers, and 5
    // are held until finish().
    EXPECT_EQ(output.sends.back(), 2 * kOutputBuffer);
    Error error;
    EXPECT_TRUE(output.finish(&error)) << error.message;
    EXPECT_EQ(output.sends.back(), 5u);
    // The sends were 65536, 1000, 131072 and 5 bytes, 197613 in all. writes() counts these four
    // sends and not the three calls of write().
    EXPECT_EQ(output.delivered(), 3 * kOutputBuffer + 1005);
    EXPECT_EQ(output.writes(), 4u);
    EXPECT_FALSE(output.failed());
}

TEST(BufferedOutput, APrinterTakingLessIsOfferedTheRestAndEachCallCounts) {
    Recording output(/*perSend=*/300);
    const std::vector<uint8_t> bytes(1000, 'x');
    EXPECT_EQ(output.write(bytes.data(), 1000), 1000);
    EXPECT_TRUE(output.flush());
    // flush() keeps offering what is left: 1000, then 700, 400 and 100 bytes, of which at most 300
    // are taken each time.
    EXPECT_EQ(output.sends, (std::vector<size_t>{300, 300, 300, 100}));
    EXPECT_EQ(output.delivered(), 1000u);
    EXPECT_EQ(output.writes(), 4u);
}

TEST(BufferedOutput, AFailureIsKeptAndSaysHowMuchReachedThePrinter) {
    Recording output(/*perSend=*/SIZE_MAX, /*failAt=*/2);
    const std::vector<uint8_t> bytes(kOutputBuffer, 'x');
    EXPECT_EQ(output.write(bytes.data(), static_cast<int32_t>(kOutputBuffer)), static_cast<int32_t>(kOutputBuffer));
    // The first send took the full 64 KiB. These 10 bytes are only held, so the write still
    // succeeds and the failure comes to light in flush(), which makes the second send.
    EXPECT_EQ(output.write(bytes.data(), 10), 10);
    EXPECT_FALSE(output.flush());
    // From the failure on, writes are refused with -1, and flush() and finish() keep returning
    // false.
    EXPECT_EQ(output.write(bytes.data(), 10), -1);
    EXPECT_FALSE(output.flush());
    Error error;
    EXPECT_FALSE(output.finish(&error));
    ASSERT_TRUE(output.failed(&error));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    // The count in the message is that of the first send, 65536; the 10 bytes that failed are not
    // in it. The errno is spelled out as 32, the value of EPIPE on Linux.
    EXPECT_EQ(error.message, "writing to lp-test failed: " + std::string(std::strerror(EPIPE)) +
                                 " (errno 32); 65536 bytes reached the printer");
    EXPECT_FALSE(output.stoppedAtOnce());
}

TEST_F(PrinterOutputs, AStopAtOnceDropsWhatIsHeld) {
    Recording output;
    const uint8_t bytes[10] = {};
    EXPECT_EQ(output.write(bytes, 10), 10);
    // Two requests in a row stand for a stop at once; the descriptor test below asks for it in the
    // same way.
    vorl::host::requestStop();
    vorl::host::requestStop();
    Error error;
    // Dropping the held bytes is not a failure: finish() still reports success although nothing
    // was sent.
    EXPECT_TRUE(output.finish(&error)) << error.message;
    EXPECT_TRUE(output.sends.empty());
}

TEST(NullOutput, CountsAndDropsEverything) {
    const std::unique_ptr<PrinterOutput> output = vorl::host::openNullOutput();
    const uint8_t bytes[100] = {};
    // Nothing is gathered here: each write counts at once, so two calls give two writes without a
    // flush.
    EXPECT_EQ(output->write(bytes, 100), 100);
    EXPECT_EQ(output->write(bytes, 1), 1);
    EXPECT_EQ(output->delivered(), 101u);
    EXPECT_EQ(output->writes(), 2u);
    EXPECT_EQ(output->role(), OutputRole::nowhere);
    EXPECT_TRUE(output->finish(nullptr));
}

TEST(VirtualPrinter, RefusesWhatIsNoRegularFileAndOnePathForBoth) {
    const TempDir dir;
    std::filesystem::create_directory(dir / "dir");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A directory as the capture, a pipe as the listing, and the same path for both. The first two
    // show that each of the two paths is checked.
    const std::pair<std::string, std::string> refused[] = {
        {dir / "dir", dir / "listing"},
        {dir / "capture", dir / "fifo"},
        {dir / "capture", dir / "capture"},
    };
    for (const auto &[capture, listing] : refused) {
        Error error;
        EXPECT_EQ(vorl::host::openVirtualPrinter(capture, listing, &error), nullptr) << capture << " " << listing;
        EXPECT_EQ(error.kind, ErrorKind::usage);
        // For the shared path the message has to name that path; in the other cases it is enough
        // that it names something in the temporary directory.
        EXPECT_NE(error.message.find(capture == listing ? capture : dir.path()), std::string::npos) << error.message;
    }
    // A refusal leaves nothing behind, not even the capture file whose own path was acceptable.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"dir", "fifo"}));
}

TEST(VirtualPrinter, WritesCaptureAndListingOnlyWhenSomethingWasSent) {
    const TempDir dir;
    // A capture from an earlier run, which a run that sends nothing must leave as it is.
    std::ofstream(dir / "last.prn") << "last run";
    Error error;
    {
        // Lives in a block of its own, so the directory is looked at only after the output has
        // been destroyed as well as finished.
        const std::unique_ptr<PrinterOutput> printer =
            vorl::host::openVirtualPrinter(dir / "last.prn", dir / "last.txt", &error);
        ASSERT_NE(printer, nullptr) << error.message;
        EXPECT_TRUE(printer->finish(&error)) << error.message;
        EXPECT_EQ(printer->report(), "virtual printer: nothing was sent; no capture written\n");
    }
    EXPECT_EQ(filesIn(dir), std::set<std::string>{"last.prn"});
    EXPECT_EQ(readFile(dir / "last.prn"), "last run");

    const std::vector<uint8_t> job = vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob({}));
    const std::unique_ptr<PrinterOutput> printer =
        vorl::host::openVirtualPrinter(dir / "last.prn", dir / "last.txt", &error);
    ASSERT_NE(printer, nullptr) << error.message;
    EXPECT_EQ(printer->write(job.data(), static_cast<int32_t>(job.size())), static_cast<int32_t>(job.size()));
    EXPECT_TRUE(printer->finish(&error)) << error.message;
    // The exact set also shows that no working file stays behind next to the two results.
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"last.prn", "last.txt"}));
    const std::string captured = readFile(dir / "last.prn");
    EXPECT_EQ(std::vector<uint8_t>(captured.begin(), captured.end()), job);
    EXPECT_FALSE(readFile(dir / "last.txt").empty());
    EXPECT_NE(printer->report().find(std::to_string(job.size()) + " bytes in 1 write"), std::string::npos)
        << printer->report();
}

// A pipe whose reader takes little at a time: the output waits for it
// without blocking in write(2) and hands over every byte in order.
TEST(DescriptorOutput, APipeWithASlowReaderGetsEveryByte) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    // Belongs to the reader thread until join(); the test looks at it only after that.
    std::string received;
    // Reads pieces of 700 bytes until read() returns 0, which happens once the writing end is
    // closed. It gives way to the other thread for the first 14000 bytes, so that the small pipe
    // is likely to fill up; a negative result is simply tried again.
    std::thread reader([&] {
        char piece[700];
        for (ssize_t got; (got = ::read(ends[0], piece, sizeof piece)) != 0;) {
            if (got > 0) received.append(piece, static_cast<size_t>(got));
            if (received.size() < 20 * sizeof piece) std::this_thread::yield();
        }
        ::close(ends[0]);
    });
    // With owned set, the output closes the writing end itself, so the test must not close it.
    const std::unique_ptr<PrinterOutput> output =
        vorl::host::openDescriptorOutput("the pipe", OutputRole::printer, ends[1], /*owned=*/true, nullptr);
    EXPECT_NE(::fcntl(ends[1], F_GETFL) & O_NONBLOCK, 0);
    std::string sent;
    // Running numbers make the text differ from place to place, so a lost, repeated or swapped
    // piece would show. The text is at least 196608 bytes long, far more than the pipe is asked to
    // hold.
    for (int i = 0; sent.size() < 3 * kOutputBuffer; ++i) sent += std::to_string(i) + ",";
    EXPECT_EQ(output->write(reinterpret_cast<const uint8_t *>(sent.data()), static_cast<int32_t>(sent.size())),
              static_cast<int32_t>(sent.size()));
    Error error;
    EXPECT_TRUE(output->finish(&error)) << error.message;  // closes the pipe: the reader ends
    reader.join();
    EXPECT_EQ(received, sent);
    EXPECT_EQ(output->delivered(), sent.size());
    EXPECT_FALSE(output->failed());
}

TEST_F(PrinterOutputs, ADescriptorSaysWhyItFailed) {
    struct Case {
        const char *name;
        int fd;
        bool stop;
        std::string message;
        bool stoppedAtOnce;
    };
    // Writing to a descriptor opened for reading fails with EBADF. The other one would accept
    // everything, so in its case only the stop can be the reason for the failure.
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int writable = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const Case cases[] = {
        {"not open for writing", readOnly, false,
         "writing to lp0 failed: " + std::string(std::strerror(EBADF)) + " (errno 9); 0 bytes reached the printer",
         false},
        {"stopped at once", writable, true,
         "stopped writing to lp0 failed: " + std::string(std::strerror(ECANCELED)) + " (errno " +
             std::to_string(ECANCELED) + "); 0 bytes reached the printer",
         true},
    };
    for (const Case &c : cases) {
        // Each case starts without a stop request, whatever the case before it did.
        vorl::host::clearStopRequest();
        // With owned false the descriptors stay the test's own, and it closes them at the end.
        const std::unique_ptr<PrinterOutput> output =
            vorl::host::openDescriptorOutput("lp0", OutputRole::printer, c.fd, /*owned=*/false, nullptr);
        const uint8_t bytes[4] = {1, 2, 3, 4};
        EXPECT_EQ(output->write(bytes, 4), 4) << c.name;  // held, not sent yet
        if (c.stop) {
            vorl::host::requestStop();
            vorl::host::requestStop();
        }
        // The bytes were only held so far, so flush() is the first call that can notice the bad
        // descriptor or the stop.
        EXPECT_FALSE(output->flush()) << c.name;
        Error error;
        ASSERT_TRUE(output->failed(&error)) << c.name;
        EXPECT_EQ(error.kind, ErrorKind::printer);
        EXPECT_EQ(error.message, c.message) << c.name;
        EXPECT_EQ(output->stoppedAtOnce(), c.stoppedAtOnce) << c.name;
        EXPECT_EQ(output->delivered(), 0u);
    }
    ::close(readOnly);
    ::close(writable);
}

}  // namespace

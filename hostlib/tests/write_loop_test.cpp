// The write loop the descriptor output and the network printer share: a
// printer that takes nothing for a while gets every byte all the same, and
// the run hears of the wait once and once more when it takes data again.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/output_notice.h"
#include "hostlib/outputs/printer_output.h"
#include "hostlib/outputs/socket_output.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::PrinterOutput;
using namespace std::chrono_literals;

// Every notice said while it lives, in order.
class NoticeLines {
public:
    NoticeLines() : previous_(vorl::host::setOutputNotices({&NoticeLines::say, this})) {}
    ~NoticeLines() { vorl::host::setOutputNotices(previous_); }
    std::vector<std::string> lines() {
        const std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }

private:
    static void say(void *context, std::string_view line) {
        auto *self = static_cast<NoticeLines *>(context);
        const std::lock_guard<std::mutex> hold(self->mutex_);
        self->lines_.emplace_back(line);
    }
    vorl::host::OutputNotices previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Reads everything from fd after a pause longer than the stall notice's
// wait, then closes it.
std::string readAfterStall(int fd) {
    std::this_thread::sleep_for(std::chrono::seconds(vorl::host::kStallNoticeSeconds) + 1500ms);
    std::string received;
    char piece[65536];
    for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) != 0;) {
        if (got > 0) received.append(piece, static_cast<size_t>(got));
        if (got < 0 && errno != EINTR) break;
    }
    ::close(fd);
    return received;
}

// A descriptor output on a pipe of 4 KiB.
std::unique_ptr<PrinterOutput> stalledPipe(std::thread *reader, std::string *received) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return nullptr;
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    *reader = std::thread([fd = ends[0], received] { *received = readAfterStall(fd); });
    return vorl::host::openDescriptorOutput("the pipe", vorl::host::OutputRole::printer, ends[1], /*owned=*/true,
                                            nullptr);
}

// A network printer on 127.0.0.1 with a small receive buffer, which
// accepts at once and reads only after the pause.
std::unique_ptr<PrinterOutput> stalledSocket(const vorl::test::TempDir &locks, std::thread *reader,
                                             std::string *received) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        ::close(listener);
        return nullptr;
    }
    *reader = std::thread([listener, received] {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        if (fd >= 0) *received = readAfterStall(fd);
    });
    Error error;
    auto output = vorl::host::openSocketOutput(
        {"127.0.0.1", ntohs(address.sin_port)},
        {.resolve = 2000ms, .connect = 2000ms, .closeWait = 2000ms, .lockDirectory = locks.path()}, &error);
    if (!output) {
        ADD_FAILURE() << error.message;
        ::shutdown(listener, SHUT_RDWR);  // the reader's accept ends
        reader->join();
    }
    return output;
}

TEST(WriteLoop, AStalledPrinterIsNoticedOnceAndWhenItTakesDataAgain) {
    vorl::host::clearStopRequest();
    const vorl::test::TempDir locks;
    using Open = std::function<std::unique_ptr<PrinterOutput>(std::thread *, std::string *)>;
    struct Case {
        const char *title;
        size_t size;  // more than the system buffers between the output and its reader hold
        Open open;
    };
    const Case cases[] = {
        {"a pipe", 4 * vorl::host::kOutputBuffer, stalledPipe},
        {"a network printer", 16u << 20,
         [&](std::thread *reader, std::string *received) { return stalledSocket(locks, reader, received); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        std::string job;
        for (int i = 0; job.size() < c.size; ++i) job += std::to_string(i) + ",";
        NoticeLines notices;
        std::thread reader;
        std::string received;
        const std::unique_ptr<PrinterOutput> output = c.open(&reader, &received);
        ASSERT_TRUE(output);
        EXPECT_EQ(output->write(reinterpret_cast<const uint8_t *>(job.data()), static_cast<int32_t>(job.size())),
                  static_cast<int32_t>(job.size()));
        Error error;
        EXPECT_TRUE(output->finish(&error)) << error.message;
        reader.join();
        EXPECT_TRUE(received == job) << "the reader got " << received.size() << " of " << job.size() << " bytes";
        EXPECT_EQ(output->delivered(), job.size());
        const std::vector<std::string> lines = notices.lines();
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(std::regex_match(lines[0], std::regex("the printer has taken no data for 1[0-9] s; still waiting")))
            << lines[0];
        EXPECT_EQ(lines[1], output->name() + " takes data again");
    }
}

}  // namespace

// A printer on the network: its value, and the connection against a test
// printer on 127.0.0.1 that refuses, stays silent, never reads, breaks the
// link, closes early, reads slowly or keeps its side open.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostlib/core/stop_request.h"
#include "hostlib/outputs/output_notice.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/socket_output.h"
#include "tests/support/network_printer.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::OutputSource;
using vorl::host::PrinterOutput;
using vorl::host::SocketAddress;
using vorl::host::SocketLimits;
using vorl::test::NetworkPrinter;
using vorl::test::TempDir;
using Fault = NetworkPrinter::Fault;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool contains(const std::string &text, const std::string &piece) { return text.find(piece) != std::string::npos; }

// A job no two bytes of which line up by chance.
std::string pattern(size_t size) {
    std::string job(size, '\0');
    uint32_t state = 12345;
    for (char &c : job) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    return job;
}

// Writes job in pieces of odd sizes, as the plug-in's calls come; false
// once a write fails.
bool writeJob(PrinterOutput &output, const std::string &job) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(job.data());
    for (size_t at = 0, piece = 1; at < job.size(); at += piece, piece = piece * 7 % 90001 + 1) {
        piece = std::min(piece, job.size() - at);
        if (output.write(bytes + at, static_cast<int32_t>(piece)) != static_cast<int32_t>(piece)) return false;
    }
    return true;
}

// The output's notices while it lives.
class Notices {
public:
    Notices() : previous_(vorl::host::setOutputNotices({&Notices::say, this})) {}
    ~Notices() { vorl::host::setOutputNotices(previous_); }
    bool waitFor(const std::string &piece, std::chrono::seconds limit) {
        const Clock::time_point deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            {
                const std::lock_guard<std::mutex> hold(mutex_);
                for (const std::string &line : lines_) {
                    if (contains(line, piece)) return true;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

private:
    static void say(void *context, std::string_view line) {
        auto *self = static_cast<Notices *>(context);
        const std::lock_guard<std::mutex> hold(self->mutex_);
        self->lines_.emplace_back(line);
    }
    vorl::host::OutputNotices previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class SocketOutput : public ::testing::Test {
protected:
    void SetUp() override { vorl::host::clearStopRequest(); }
    void TearDown() override { vorl::host::clearStopRequest(); }

    std::unique_ptr<PrinterOutput> open(uint16_t port, Error *error) {
        return vorl::host::openSocketOutput({"127.0.0.1", port}, limits, error);
    }

    TempDir locks;
    SocketLimits limits{.resolve = 2000ms, .connect = 2000ms, .closeWait = 2000ms, .lockDirectory = locks.path()};
};

TEST(SocketValue, AddressesAndWhatIsNoAddress) {
    struct Case {
        const char *value;
        const char *host;  // null: refused
        uint16_t port;
        const char *hostPort;
    };
    const Case cases[] = {
        {"socket://192.168.1.20", "192.168.1.20", 9100, "192.168.1.20:9100"},
        {"socket://Printer.Office-2.lan:9101/", "printer.office-2.lan", 9101, "printer.office-2.lan:9101"},
        {"socket://[fe80::1:2]:631", "fe80::1:2", 631, "[fe80::1:2]:631"},
        {"socket://[::1]", "::1", 9100, "[::1]:9100"},
        {"socket://host:65535", "host", 65535, "host:65535"},
        {"socket://", nullptr, 0, nullptr},
        {"socket:///", nullptr, 0, nullptr},
        {"socket://:9100", nullptr, 0, nullptr},
        {"socket://host:", nullptr, 0, nullptr},
        {"socket://host:0", nullptr, 0, nullptr},
        {"socket://host:65536", nullptr, 0, nullptr},
        {"socket://host:+91", nullptr, 0, nullptr},
        {"socket://host:91x", nullptr, 0, nullptr},
        {"socket://host:9100:1", nullptr, 0, nullptr},
        {"socket://::1", nullptr, 0, nullptr},
        {"socket://[::1", nullptr, 0, nullptr},
        {"socket://[::1]x", nullptr, 0, nullptr},
        {"socket://[192.168.1.20]", nullptr, 0, nullptr},
        {"socket://host/queue", nullptr, 0, nullptr},
        {"socket://a b", nullptr, 0, nullptr},
        {"socket://host\n", nullptr, 0, nullptr},
    };
    // A NUL inside the brackets: the part before it is an address, the
    // value is not.
    EXPECT_FALSE(vorl::host::parseSocketValue(std::string("socket://[::\0\x31]", 15), nullptr));
    for (const Case &c : cases) {
        Error error;
        const std::optional<SocketAddress> address = vorl::host::parseSocketValue(c.value, &error);
        if (c.host == nullptr) {
            EXPECT_FALSE(address) << c.value;
            EXPECT_EQ(error.kind, ErrorKind::usage) << c.value;
            EXPECT_FALSE(contains(error.message, "\n")) << c.value;
            continue;
        }
        ASSERT_TRUE(address) << c.value << ": " << error.message;
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(vorl::host::socketHostPort(*address), c.hostPort);
        // The one spelling reads back as the same address.
        const auto again = vorl::host::parseSocketValue(vorl::host::socketValue(*address), nullptr);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->host, address->host);
        EXPECT_EQ(again->port, address->port);
    }
}

// From every source, as one kind: a printer, known by its address.
TEST(SocketValue, IsAPrinterKnownByItsAddress) {
    for (const OutputSource source : {OutputSource::commandLine, OutputSource::environment, OutputSource::configFile}) {
        Error error;
        const auto target = vorl::host::parseOutputValue("socket://[FE80::1]:9100/", source, &error);
        ASSERT_TRUE(target) << error.message;
        EXPECT_EQ(target->kind->name(), "socket");
        EXPECT_EQ(vorl::host::plannedRole(*target), vorl::host::OutputRole::printer);
        EXPECT_TRUE(vorl::host::mayWait(*target));
        EXPECT_EQ(vorl::host::targetName(*target), "socket://[fe80::1]:9100");
        EXPECT_EQ(target->kind->printerIdentity(*target), "socket:[fe80::1]:9100");
        EXPECT_EQ(vorl::host::describeTarget(*target), "the printer at [fe80::1]:9100");
        EXPECT_FALSE(vorl::host::checkOutputValue("socket://no where", source, &error));
    }
}

// Every byte, in order, and only once the printer has them all does the
// job count as sent; also from a printer that reads slowly.
TEST_F(SocketOutput, TheJobReachesThePrinterByteForByte) {
    for (const Fault fault : {Fault::none, Fault::slow}) {
        NetworkPrinter printer(fault);
        const std::string job = pattern(fault == Fault::slow ? 300000 : 3000000);
        Error error;
        std::unique_ptr<PrinterOutput> output = open(printer.port(), &error);
        ASSERT_TRUE(output) << error.message;
        EXPECT_EQ(output->name(), printer.value());
        ASSERT_TRUE(writeJob(*output, job));
        ASSERT_TRUE(output->finish(&error)) << error.message;
        EXPECT_EQ(output->delivered(), job.size());
        const std::vector<std::string> jobs = printer.jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0] == job) << "the printer got " << jobs[0].size() << " bytes of " << job.size();
    }
}

// Nothing listens, or nothing answers: said in words before any byte,
// within the time limit, and a stop request ends the wait.
TEST_F(SocketOutput, NoPrinterAnswers) {
    Error error;
    EXPECT_FALSE(open(NetworkPrinter::refusingPort(), &error));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_EQ(error.message, "no printer answers at 127.0.0.1:" + std::to_string(NetworkPrinter::refusingPort()) +
                                 " (Connection refused); is it on and on this network?");

    // A listener whose queue is full drops every new connection unanswered.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 0), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr *>(&address), &size), 0);
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
        queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        ::connect(queued.back(), reinterpret_cast<sockaddr *>(&address), sizeof address);
    }
    const uint16_t port = ntohs(address.sin_port);

    limits.connect = 500ms;
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(open(port, &error));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_TRUE(contains(error.message, "(Connection timed out); is it on and on this network?")) << error.message;
    EXPECT_LT(Clock::now() - start, 3s);

    limits.connect = 60s;
    std::thread stopper([] {
        std::this_thread::sleep_for(300ms);
        vorl::host::requestStop();
    });
    start = Clock::now();
    EXPECT_FALSE(open(port, &error));
    stopper.join();
    EXPECT_EQ(error.kind, ErrorKind::cancelled);
    EXPECT_EQ(error.message, "stopped while opening socket://127.0.0.1:" + std::to_string(port) + "; nothing was sent");
    EXPECT_LT(Clock::now() - start, 3s);
    for (const int fd : queued) ::close(fd);
    ::close(silent);
}

// A printer that stops reading: the stall notice as for a slow device; the
// first stop request lets the job go on, the second ends it at once.
TEST_F(SocketOutput, APrinterThatNeverReadsIsStoppedOnlyAtOnce) {
    NetworkPrinter printer(Fault::neverRead);
    Notices notices;
    Error error;
    std::unique_ptr<PrinterOutput> output = open(printer.port(), &error);
    ASSERT_TRUE(output) << error.message;
    std::atomic<bool> over{false};
    bool written = true;
    bool finished = true;
    Error why;
    std::thread writer([&] {
        written = writeJob(*output, pattern(32 << 20));
        finished = output->finish(&why);
        over = true;
    });
    std::this_thread::sleep_for(500ms);
    vorl::host::requestStop();
    // Said at once, not when the printer takes data again.
    EXPECT_TRUE(notices.waitFor("a second stop request ends it at once", 5s));
    EXPECT_TRUE(notices.waitFor("the printer has taken no data for", 20s));
    EXPECT_FALSE(over) << "the first stop request ended the job";
    vorl::host::requestStop();
    const Clock::time_point stopped = Clock::now();
    while (!over && Clock::now() - stopped < 5s) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(over) << "the second stop request did not end the job";
    writer.join();
    EXPECT_FALSE(written);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(output->stoppedAtOnce());
    EXPECT_TRUE(contains(why.message, "bytes reached the printer")) << why.message;
}

// A link that breaks mid-job, or a printer that closes before it reads: a
// failed job that says how much the printer took, never a sent one.
TEST_F(SocketOutput, ABrokenLinkIsAFailedJob) {
    struct Case {
        Fault fault;
        size_t after;
        size_t size;
    };
    for (const Case c : {Case{Fault::dropAfter, 100000, 4000000}, Case{Fault::closeEarly, 0, 1000}}) {
        NetworkPrinter printer(c.fault, c.after);
        Error error;
        std::unique_ptr<PrinterOutput> output = open(printer.port(), &error);
        ASSERT_TRUE(output) << error.message;
        if (c.fault == Fault::closeEarly) {
            ASSERT_EQ(printer.jobs().size(), 1u);
        }
        writeJob(*output, pattern(c.size));
        EXPECT_FALSE(output->finish(&error));
        EXPECT_EQ(error.kind, ErrorKind::printer);
        std::smatch took;
        ASSERT_TRUE(std::regex_search(error.message, took,
                                      std::regex("^the link to socket://127\\.0\\.0\\.1:[0-9]+ broke: .*; the "
                                                 "printer took ([0-9]+) of the ([0-9]+) bytes sent$")))
            << error.message;
        const uint64_t taken = std::stoull(took[1]);
        EXPECT_GE(taken, c.after);
        // The printer's stack may have acknowledged all that was sent before
        // it reset the link; the job fails all the same.
        EXPECT_LE(taken, std::stoull(took[2]));
        EXPECT_EQ(std::stoull(took[2]), output->delivered());
    }
}

// A printer that takes every byte and keeps its side open: the wait for it
// to close is bounded, and the job counts as sent.
TEST_F(SocketOutput, TheWaitForTheCloseIsBounded) {
    NetworkPrinter printer(Fault::keepOpen);
    limits.closeWait = 300ms;
    Error error;
    std::unique_ptr<PrinterOutput> output = open(printer.port(), &error);
    ASSERT_TRUE(output) << error.message;
    ASSERT_TRUE(writeJob(*output, pattern(5000)));
    const Clock::time_point start = Clock::now();
    EXPECT_TRUE(output->finish(&error)) << error.message;
    EXPECT_GE(Clock::now() - start, 300ms);
    EXPECT_LT(Clock::now() - start, 3s);
}

// One printer address, one job at a time on this machine; the lock file is
// never reached through a link.
TEST_F(SocketOutput, OneJobAtATimePerPrinter) {
    NetworkPrinter printer;
    Error error;
    std::unique_ptr<PrinterOutput> first = open(printer.port(), &error);
    ASSERT_TRUE(first) << error.message;
    EXPECT_FALSE(open(printer.port(), &error));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_TRUE(contains(error.message, printer.value() + ": the printer is in use by another vorl (pid " +
                                            std::to_string(::getpid()) + "); nothing was sent"))
        << error.message;
    EXPECT_EQ(printer.accepted(), 1u) << "the second job connected";
    ASSERT_TRUE(first->finish(&error)) << error.message;
    first.reset();
    std::unique_ptr<PrinterOutput> second = open(printer.port(), &error);
    ASSERT_TRUE(second) << error.message;
    ASSERT_TRUE(second->finish(&error)) << error.message;

    NetworkPrinter other;
    const std::string lock = locks / ("vorl-socket-127.0.0.1:" + std::to_string(other.port()) + ".lock");
    ASSERT_EQ(::symlink((locks / "elsewhere").c_str(), lock.c_str()), 0);
    EXPECT_FALSE(open(other.port(), &error));
    EXPECT_TRUE(contains(error.message, "cannot lock")) << error.message;
    EXPECT_FALSE(std::filesystem::exists(locks / "elsewhere"));
}

}  // namespace

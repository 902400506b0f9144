// A CUPS queue as the output, without a scheduler: CUPS_SERVER names a
// closed loopback port, so opening a queue and listing the queues fail
// with kind printer naming the scheduler, and a name no queue can have is
// refused as a usage error before any connection is tried.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "hostlib/cups/queue_output.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::QueueOutput;

class NoScheduler : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *value = std::getenv("CUPS_SERVER")) saved_ = value;
        ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);
        cupsSetServer(nullptr);  // read CUPS_SERVER afresh
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("CUPS_SERVER", saved_->c_str(), 1);
        } else {
            ::unsetenv("CUPS_SERVER");
        }
        cupsSetServer(nullptr);
    }

private:
    std::optional<std::string> saved_;
};

constexpr std::chrono::milliseconds kWait{1000};

TEST_F(NoScheduler, OpeningAndListingNameTheSchedulerThatDoesNotAnswer) {
    Error error;
    EXPECT_EQ(QueueOutput::open("maintenance", "vorl", kWait, &error), nullptr);
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_NE(error.message.find("CUPS scheduler at 127.0.0.1:1"), std::string::npos) << error.message;

    error = {};
    EXPECT_EQ(vorl::host::listCupsQueues(&error), std::nullopt);
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_NE(error.message.find("no CUPS scheduler answers at 127.0.0.1:1"), std::string::npos) << error.message;
}

TEST_F(NoScheduler, ANameNoQueueCanHaveIsRefusedBeforeConnecting) {
    for (const char *name : {"a b", "x/y", "", "tab\there", "hash#", "back\\slash"}) {
        Error error;
        EXPECT_EQ(QueueOutput::open(name, "vorl", kWait, &error), nullptr) << name;
        // A connection tried first would fail with kind printer.
        EXPECT_EQ(error.kind, ErrorKind::usage) << name;
        EXPECT_EQ(error.message, "\"" + std::string(name) + "\" cannot be the name of a CUPS queue");
    }
    Error error;
    EXPECT_EQ(QueueOutput::open(std::string(128, 'q'), "vorl", kWait, &error), nullptr);
    EXPECT_EQ(error.kind, ErrorKind::usage);
}

TEST(QueueList, DescribesEachQueuesState) {
    EXPECT_EQ(vorl::host::describeQueues({}), "none");
    vorl::host::CupsQueue idle;
    idle.name = "a";
    idle.state = "idle";
    idle.accepting = true;
    vorl::host::CupsQueue stopped;
    stopped.name = "b";
    stopped.info = "info";
    stopped.state = "stopped";
    EXPECT_EQ(vorl::host::describeQueues({idle, stopped}), "a (idle), b (stopped, not accepting jobs)");
}

}  // namespace

// Stop requests: each one raises the level by one up to "now", each level
// is announced once, and the signals a person or the system sends raise it
// too. Signal dispositions are process-wide, so those cases run in a forked
// child and leave the test process's own as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include "hostlib/core/stop_request.h"

namespace {

using vorl::host::StopLevel;

// Every test starts and ends with no request.
class StopRequest : public ::testing::Test {
protected:
    void SetUp() override { vorl::host::clearStopRequest(); }
    void TearDown() override { vorl::host::clearStopRequest(); }
};

TEST_F(StopRequest, LevelsRiseByOneAndEachIsAnnouncedOnce) {
    StopLevel level = StopLevel::none;
    EXPECT_EQ(vorl::host::stopRequested(), StopLevel::none);
    EXPECT_FALSE(vorl::host::takeStopNotice(&level));
    const StopLevel expected[] = {StopLevel::afterJob, StopLevel::now, StopLevel::now};
    for (size_t i = 0; i < std::size(expected); ++i) {
        vorl::host::requestStop();
        EXPECT_EQ(vorl::host::stopRequested(), expected[i]) << "request " << i + 1;
        // A request past "now" raises nothing, so there is nothing new to say.
        EXPECT_EQ(vorl::host::takeStopNotice(&level), i < 2) << "request " << i + 1;
        if (i < 2) {
            EXPECT_EQ(level, expected[i]);
        }
        EXPECT_FALSE(vorl::host::takeStopNotice(&level)) << "request " << i + 1;
    }
    vorl::host::clearStopRequest();
    EXPECT_EQ(vorl::host::stopRequested(), StopLevel::none);
    // A new run hears its first request again.
    vorl::host::requestStop();
    ASSERT_TRUE(vorl::host::takeStopNotice(&level));
    EXPECT_EQ(level, StopLevel::afterJob);
}

TEST_F(StopRequest, RequestsFromManyThreadsStopAtNow) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) vorl::host::requestStop();
        });
    }
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(vorl::host::stopRequested(), StopLevel::now);
    StopLevel level = StopLevel::none;
    ASSERT_TRUE(vorl::host::takeStopNotice(&level));
    EXPECT_EQ(level, StopLevel::now);
}

// Runs body in a child process: its exit status, 0 when every check held,
// else the number of the first that failed.
int inChild(const std::function<int()> &body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(StopSignals, EachSignalRaisesTheLevelByOne) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        EXPECT_EQ(inChild([signal] {
                      vorl::host::clearStopRequest();
                      vorl::host::installStopSignals();
                      vorl::host::installStopSignals();  // a second call changes nothing
                      struct sigaction action {};
                      if (sigaction(signal, nullptr, &action) != 0 || (action.sa_flags & SA_RESTART) != 0) return 1;
                      std::raise(signal);
                      if (vorl::host::stopRequested() != StopLevel::afterJob) return 2;
                      std::raise(signal);
                      if (vorl::host::stopRequested() != StopLevel::now) return 3;
                      if (vorl::host::terminalHungUp() != (signal == SIGHUP)) return 4;
                      return 0;
                  }),
                  0)
            << strsignal(signal);
    }
}

TEST(StopSignals, AHangUpIgnoredBeforeStaysIgnored) {
    EXPECT_EQ(inChild([] {
                  vorl::host::clearStopRequest();
                  std::signal(SIGHUP, SIG_IGN);  // as nohup leaves it
                  vorl::host::installStopSignals();
                  vorl::host::installStopSignals();
                  struct sigaction action {};
                  if (sigaction(SIGHUP, nullptr, &action) != 0 || action.sa_handler != SIG_IGN) return 1;
                  std::raise(SIGHUP);
                  if (vorl::host::stopRequested() != StopLevel::none || vorl::host::terminalHungUp()) return 2;
                  // The other signals are still heard.
                  std::raise(SIGTERM);
                  if (vorl::host::stopRequested() != StopLevel::afterJob) return 3;
                  return 0;
              }),
              0);
}

}  // namespace

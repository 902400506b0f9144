// The nozzle check driven through a pseudo-terminal as a person would use
// it: pages drawn with their sample images, a bad answer re-asked with the
// valid ones listed, answers by label and by number.
#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "expected_jobs.h"
#include "run_vorl.h"

namespace {

// Generous: the sanitized builds start slowly.
constexpr auto kPatience = std::chrono::seconds(60);

class Terminal {
public:
    explicit Terminal(const std::string &cwd) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 40;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0) _exit(126);
            ::setenv("SOURCE_DATE_EPOCH", vorl::test::kEpoch, 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("COLORTERM", "truecolor", 1);
            ::execl(VORL_BINARY, VORL_BINARY, "run", "nozzle-check", static_cast<char *>(nullptr));
            _exit(127);
        }
    }

    ~Terminal() {
        if (master_ >= 0) ::close(master_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

    // Reads until text appears (true) or the program ends or time runs out.
    bool waitFor(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (seen_.find(text, searchFrom_) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome()) return false;
        }
        searchFrom_ = seen_.find(text, searchFrom_) + text.size();
        return true;
    }

    void type(const std::string &line) {
        const std::string keys = line + "\r";
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    int exitCode() {
        while (readSome()) {}
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string &seen() const { return seen_; }

private:
    bool readSome() {
        pollfd watch{master_, POLLIN, 0};
        const int ready = ::poll(&watch, 1, 1000);
        if (ready == 0) return true;
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        // EIO: the program closed the terminal (it ended).
        if (got <= 0) return got < 0 && errno == EINTR;
        seen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::string seen_;
    size_t searchFrom_ = 0;
};

TEST(Interactive, NozzleCheckThroughAPseudoTerminal) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path());
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("Button (1-2 or label, Enter = \"Cancel\"): ")) << terminal.seen();
    terminal.type("7");
    ASSERT_TRUE(terminal.waitFor("no button \"7\"; the buttons are 1 \"Cancel\", 2 \"Print\"")) << terminal.seen();
    terminal.type("print");
    ASSERT_TRUE(terminal.waitFor("== Nozzle Check, page 2 ==")) << terminal.seen();
    // The sample images are drawn in 24-bit colour half blocks.
    ASSERT_TRUE(terminal.waitFor("Image \"Good\": \r\n  \x1b[38;2;")) << terminal.seen();
    EXPECT_NE(terminal.seen().find("\xE2\x96\x80"), std::string::npos);
    ASSERT_TRUE(terminal.waitFor("Button (1-2 or label, Enter = \"Clean\"): ")) << terminal.seen();
    terminal.type("2");
    ASSERT_TRUE(terminal.waitFor("Finished.")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 0) << terminal.seen();
    const LocalTime time{2008, 3, 15, 14, 5, 9, 0};
    EXPECT_EQ(vorl::test::readBytes(dir / "vorl-nozzle-check.prn"),
              vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(time)));
}

}  // namespace

// A program waiting for its input hears a stop request: SIGINT, SIGTERM and
// SIGHUP end vorl and the CUPS filter within a second, with nothing sent and
// a message that says so; an input that could only make it wait (a FIFO as
// the config or the history) is refused at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/vorl/tests/run_vorl.h"

namespace {

namespace fs = std::filesystem;
using vorl::test::TempDir;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

enum class Stdin {
    silentPipe,  // a pipe whose writer (this test) never writes
    null,        // /dev/null
};

// One run of a program in dir, its stdout the file dir/stdout and its
// stderr collected; killed at the end of the test if it is still there.
class Child {
public:
    Child(const std::string &binary, const std::vector<std::string> &args, const TempDir &dir, Stdin in) {
        int input[2] = {-1, -1};
        int err[2] = {-1, -1};
        if (in == Stdin::silentPipe && ::pipe2(input, O_CLOEXEC) != 0) return;
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        const std::string out = dir / "stdout";
        pid_ = ::fork();
        if (pid_ == 0) {
            const int stdinFd = in == Stdin::silentPipe ? input[0] : ::open("/dev/null", O_RDONLY);
            const int stdoutFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (stdinFd < 0 || stdoutFd < 0 || ::chdir(dir.path().c_str()) != 0) _exit(126);
            ::dup2(stdinFd, STDIN_FILENO);
            ::dup2(stdoutFd, STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            for (const char *name : {"LANG", "LANGUAGE", "LC_MESSAGES", "VORL_PRINTER", "COLORTERM"}) ::unsetenv(name);
            ::setenv("SOURCE_DATE_EPOCH", vorl::test::kEpoch, 1);
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
            ::setenv("CUPS_SERVER", "127.0.0.1:1", 1);  // no scheduler is asked
            std::vector<std::string> all = {binary};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char *> argv;
            for (std::string &arg : all) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            _exit(127);
        }
        if (in == Stdin::silentPipe) {
            ::close(input[0]);
            writer_ = input[1];
        }
        ::close(err[1]);
        // Read as it comes: the filter waits for its messages to be read.
        reader_ = std::thread([this, fd = err[0]] {
            char buffer[4096];
            ssize_t got = 0;
            while ((got = ::read(fd, buffer, sizeof buffer)) > 0) err_.append(buffer, static_cast<size_t>(got));
            ::close(fd);
        });
    }
    ~Child() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (writer_ >= 0) ::close(writer_);
        if (reader_.joinable()) reader_.join();
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // True once the program sleeps without using the processor for 300 ms:
    // it waits (for input, as nothing else here makes it wait); false when
    // it ended first, or after 20 s.
    bool waits() {
        const Clock::time_point give_up = Clock::now() + 20s;
        std::string last;
        int quiet = 0;
        while (Clock::now() < give_up) {
            if (ended(0ms)) return false;
            std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
            std::string line;
            std::getline(stat, line);
            // After "pid (name) ": the state, then fields up to utime and stime (14 and 15).
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string state;
            std::string field;
            fields >> state;
            std::string cpu;
            for (int i = 4; i <= 15 && fields >> field; ++i) {
                if (i >= 14) cpu += field + " ";
            }
            quiet = state == "S" && cpu == last ? quiet + 1 : 0;
            last = cpu;
            if (quiet >= 6) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The exit status once the program ended within limit (128 + the
    // signal when one killed it), else nullopt.
    std::optional<int> ended(Clock::duration limit) {
        const Clock::time_point until = Clock::now() + limit;
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (Clock::now() >= until) break;
            std::this_thread::sleep_for(5ms);
        }
        return status_;
    }

    void send(int signal) const { ::kill(pid_, signal); }

    // All of stderr; the program must have ended.
    const std::string &err() {
        if (reader_.joinable()) reader_.join();
        return err_;
    }

private:
    pid_t pid_ = -1;
    int writer_ = -1;
    std::optional<int> status_;
    std::thread reader_;
    std::string err_;
};

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The names in dir but the program's own stdout file.
std::vector<std::string> madeIn(const TempDir &dir) {
    std::vector<std::string> names;
    for (const std::string &name : vorl::test::listDir(dir.path())) {
        if (name != "stdout") names.push_back(name);
    }
    return names;
}

struct WaitCase {
    const char *title;
    const char *binary;
    std::vector<std::string> args;
    Stdin in;
    int exitCode;
    std::vector<std::string> messages;  // each on stderr
};

// Each program waiting for each kind of input, stopped by each signal.
TEST(InputStop, EachSignalEndsAProgramWaitingForInputWithNothingSent) {
    const std::vector<WaitCase> cases = {
        {"answers on a silent stdin",
         VORL_BINARY,
         {"run", "nozzle-check", "-o", "x.prn"},
         Stdin::silentPipe,
         3,
         {"vorl: stopped while reading the answers on stdin; nothing was sent\n"}},
        {"answers from stdin by --script -",
         VORL_BINARY,
         {"run", "nozzle-check", "-o", "x.prn", "--script", "-"},
         Stdin::silentPipe,
         3,
         {"vorl: stopped while reading --script -; nothing was sent\n"}},
        {"--script FIFO without a writer",
         VORL_BINARY,
         {"run", "nozzle-check", "-o", "x.prn", "--script", "fifo"},
         Stdin::null,
         3,
         {"vorl: stopped while reading --script fifo; nothing was sent\n"}},
        {"filter's command file on a silent stdin",
         COMMANDTOVORL_BINARY,
         {"1", "user", "title", "1", ""},
         Stdin::silentPipe,
         1,
         {"ERROR: the job was stopped while its command file was read; no command was sent\n",
          "ERROR: commandtovorl: job failed: stopped while the command file was read, no command sent\n"}},
        {"filter's command file a FIFO without a writer",
         COMMANDTOVORL_BINARY,
         {"1", "user", "title", "1", "", "fifo"},
         Stdin::null,
         1,
         {"ERROR: the job was stopped while its command file was read; no command was sent\n"}},
    };
    for (const WaitCase &c : cases) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(c.title) + ", " + strsignal(signal));
            TempDir dir;
            ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
            Child child(c.binary, c.args, dir, c.in);
            if (!child.waits()) {
                ADD_FAILURE() << "ended before it waited: " << (child.ended(0s) ? child.err() : "");
                continue;
            }
            child.send(signal);
            const std::optional<int> status = child.ended(1s);
            if (!status) {
                ADD_FAILURE() << "still running a second after the signal";
                continue;
            }
            const std::string err = child.err();
            EXPECT_EQ(*status, c.exitCode) << err;
            for (const std::string &message : c.messages) EXPECT_TRUE(contains(err, message)) << err;
            EXPECT_EQ(vorl::test::readFile(dir / "stdout"), "");
            EXPECT_EQ(madeIn(dir), std::vector<std::string>{"fifo"});
        }
    }
}

// A FIFO as the config or the history is refused at once by every command
// that reads it, naming the file: nothing waits for a writer.
TEST(InputStop, AFifoAsTheConfigOrTheHistoryIsRefusedWithoutWaiting) {
    const struct {
        const char *file;  // under dir
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    } cases[] = {
        {"config/vorl/config",
         {"run", "nozzle-check", "-a", "Print", "--defaults"},
         2,
         "config: a pipe, not a regular file"},
        {"config/vorl/config", {"clean"}, 2, "config: a pipe, not a regular file"},
        {"config/vorl/config", {"config"}, 2, "config: a pipe, not a regular file"},
        {"config/vorl/config", {"config", "printer", "x.prn"}, 2, "config: a pipe, not a regular file"},
        {"state/vorl/history", {"history"}, 1, "history: not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.front() + " with " + c.file);
        TempDir dir;
        fs::create_directories(fs::path(dir / c.file).parent_path());
        ASSERT_EQ(::mkfifo((dir / c.file).c_str(), 0600), 0);
        Child child(VORL_BINARY, c.args, dir, Stdin::null);
        EXPECT_FALSE(child.waits()) << "waits on the FIFO";
        const std::optional<int> status = child.ended(10s);
        if (!status) {
            ADD_FAILURE() << "still running";
            continue;
        }
        const std::string err = child.err();
        EXPECT_EQ(*status, c.exitCode) << err;
        EXPECT_TRUE(contains(err, dir / c.file) && contains(err, c.message)) << err;
        EXPECT_EQ(vorl::test::readFile(dir / "stdout"), "");
        EXPECT_TRUE(fs::is_fifo(dir / c.file)) << "the FIFO was replaced";
    }
}

}  // namespace

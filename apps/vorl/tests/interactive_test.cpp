// The program driven through a pseudo-terminal as a person would use it:
// pages laid out for the terminal's size as it is at each page, sample
// pictures in the colours the terminal has, answers by label, start of a
// label or number, q to quit, and the line editor's keys.
#include <gtest/gtest.h>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_jobs.h"
#include "apps/vorl/tests/run_vorl.h"

namespace {

// Generous: the sanitized builds start slowly.
constexpr auto kPatience = std::chrono::seconds(60);

struct Session {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;  // set, or unset when empty
    unsigned short columns = 100;
    unsigned short rows = 40;
};

class Terminal {
public:
    Terminal(const std::string &cwd, const Session &session) {
        winsize size{};
        size.ws_col = session.columns;
        size.ws_row = session.rows;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0) _exit(126);
            ::setenv("SOURCE_DATE_EPOCH", vorl::test::kEpoch, 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
            ::setenv("TERM", "xterm-256color", 1);
            ::unsetenv("COLORTERM");
            ::unsetenv("COLUMNS");
            // Never the real home's settings and history.
            ::unsetenv("VORL_PRINTER");
            ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
            ::unsetenv("LANGUAGE");  // honoured under C.UTF-8
            for (const auto &[name, value] : session.env) {
                if (value.empty()) {
                    ::unsetenv(name.c_str());
                } else {
                    ::setenv(name.c_str(), value.c_str(), 1);
                }
            }
            std::vector<std::string> args = session.args;
            std::vector<char *> argv{const_cast<char *>(VORL_BINARY)};
            for (std::string &arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(VORL_BINARY, argv.data());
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

    void keys(const std::string &keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    void type(const std::string &line) { keys(line + "\r"); }

    // Waits for the prompt, then types the line.
    bool answer(const std::string &prompt, const std::string &line) {
        if (!waitFor(prompt)) return false;
        type(line);
        return true;
    }

    // A new window size: the kernel tells the program with SIGWINCH.
    void resize(unsigned short columns, unsigned short rows) {
        winsize size{};
        size.ws_col = columns;
        size.ws_row = rows;
        ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
    }

    int exitCode() {
        while (readSome()) {}
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string &seen() const { return seen_; }
    // What was seen after the last text waited for.
    std::string since(const std::string &text) const {
        const size_t at = seen_.rfind(text);
        return at == std::string::npos ? std::string() : seen_.substr(at);
    }

private:
    vorl::test::TempDir home_;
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

// The lines of a page as the terminal shows them (CR LF line ends).
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Columns a line takes: colour sequences take none, UTF-8 continuation bytes none.
size_t columnsOf(const std::string &line) {
    size_t columns = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\x1b') {
            i = line.find('m', i);
            if (i == std::string::npos) break;
            continue;
        }
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++columns;
    }
    return columns;
}

const char *const kPage2 = "== Nozzle Check, page 2 ==";

TEST(Interactive, NozzleCheckThroughAPseudoTerminal) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "nozzle-check"}});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.answer("Button (1-2 or label, q quits, Enter = \"Cancel\"): ", "7")) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("no button \"7\"; the buttons are 1 \"Cancel\", 2 \"Print\"")) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("Enter = \"Cancel\"): ")) << terminal.seen();
    terminal.type("pr");
    ASSERT_TRUE(terminal.waitFor(kPage2)) << terminal.seen();
    // No COLORTERM, as in tmux or a plain xterm: the terminfo entry's 256
    // colours. The pictures come before the text that speaks of "the sample above".
    ASSERT_TRUE(terminal.waitFor("Button (1-2 or label, q quits, Enter = \"Clean\"): ")) << terminal.seen();
    const std::string page = terminal.since(kPage2);
    EXPECT_NE(page.find("\x1b[38;5;"), std::string::npos) << page;
    EXPECT_NE(page.find("\xE2\x96\x80"), std::string::npos);
    EXPECT_LT(page.find("Good"), page.find("Compare the printed pattern with the sample above"));
    EXPECT_LT(page.find("\xE2\x96\x80"), page.find("Compare the printed pattern"));
    terminal.type("2");
    ASSERT_TRUE(terminal.waitFor("Finished.")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 0) << terminal.seen();
    const LocalTime time{2008, 3, 15, 14, 5, 9, 0};
    EXPECT_EQ(vorl::test::readBytes(dir / "vorl-nozzle-check.prn"),
              vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(time)));
}

// With no printer chosen anywhere and one this machine shows, a person at
// the terminal is offered it; "n" (or Enter) keeps the virtual printer.
TEST(Interactive, TheOnePrinterThisMachineShowsIsOffered) {
    namespace fs = std::filesystem;
    for (const char *reply : {"y", "n"}) {
        SCOPED_TRACE(reply);
        vorl::test::TempDir dir;
        fs::create_directories(dir / "sys/class/usbmisc/lp0/device");
        std::ofstream(dir / "sys/class/usbmisc/lp0/device/ieee1284_id") << "MFG:Maker;MDL:Model 8;";
        fs::create_directories(dir / "dev/usb");
        fs::create_symlink("/dev/null", dir / "dev/usb/lp0");
        Terminal terminal(
            dir.path(), {{"run", "nozzle-check"}, {{"VORL_SYSFS_ROOT", dir / "sys"}, {"VORL_DEV_ROOT", dir / "dev"}}});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.answer("Use the printer " + (dir / "dev/usb/lp0") + " (Maker Model 8)? (y/N): ", reply))
            << terminal.seen();
        const std::string announced =
            std::string(reply) == "y" ? "output: " + (dir / "dev/usb/lp0") : "output: virtual printer";
        ASSERT_TRUE(terminal.waitFor(announced)) << terminal.seen();
        ASSERT_TRUE(terminal.answer("Enter = \"Cancel\"): ", "1")) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 3) << terminal.seen();
    }
}

// Whether and how the pictures are drawn, by what the terminal says of itself.
TEST(Interactive, PicturesInTheColoursTheTerminalHas) {
    struct Case {
        const char *title;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> extra;
        const char *shown;     // must be on page 2
        const char *notShown;  // must not
    };
    const Case cases[] = {
        {"truecolor", {{"COLORTERM", "truecolor"}}, {}, "\x1b[38;2;", "\x1b[38;5;"},
        {"256 colours", {}, {}, "\x1b[38;5;", "\x1b[38;2;"},
        {"8 colours", {{"TERM", "xterm"}}, {}, "\x1b[37m", "\x1b[38;"},
        {"no colours", {{"TERM", "dumb"}}, {}, "Image \"Good\": /", "\xE2\x96\x80"},
        {"never", {{"COLORTERM", "truecolor"}}, {"--images=never"}, "Image \"Good\": /", "\xE2\x96\x80"},
        {"not UTF-8", {{"LC_ALL", "C"}}, {}, "Image \"Good\": /", "\xE2\x96\x80"},
        {"always", {{"TERM", "dumb"}}, {"--images=always"}, "\x1b[38;5;", "Image \"Good\": /"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        vorl::test::TempDir dir;
        std::vector<std::string> args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        Terminal terminal(dir.path(), {args, c.env});
        ASSERT_TRUE(terminal.waitFor("Finished.")) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 0);
        const std::string page = terminal.since(kPage2);
        EXPECT_NE(page.find(c.shown), std::string::npos) << page;
        EXPECT_EQ(page.find(c.notShown), std::string::npos) << page;
    }
}

// The page and its prompt fit the window: the pictures shrink with its
// height, and are named instead when there is no room for them at all.
TEST(Interactive, PicturesFitTheHeight) {
    for (const unsigned short rows : {40, 24, 9}) {
        SCOPED_TRACE(rows);
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), {{"run", "nozzle-check", "-a", "Print", "-a", "Finish"}, {}, 100, rows});
        ASSERT_TRUE(terminal.waitFor("Finished.")) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 0);
        const std::string page = terminal.since(kPage2);
        // The page and the line of its choice.
        const std::vector<std::string> shown = lines(page.substr(0, page.find("Finished.")));
        EXPECT_LE(shown.size(), rows) << page;
        EXPECT_NE(page.find(rows > 9 ? "\xE2\x96\x80" : "not drawn, the terminal is too small"), std::string::npos)
            << page;
    }
}

// A window made narrower between two pages: the next page is laid out for
// it, buttons wrapped between their labels, never inside one.
TEST(Interactive, ResizedWindowLaysOutTheNextPage) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "head-alignment"}});
    ASSERT_TRUE(terminal.waitFor("Enter = \"Next >\"): ")) << terminal.seen();
    terminal.resize(30, 40);
    terminal.type("");
    ASSERT_TRUE(terminal.waitFor("Enter = \"Print\"): ")) << terminal.seen();
    const std::string text = terminal.since("== Print Head Alignment, page\r\n2 ==");
    const std::vector<std::string> page = lines(text);
    ASSERT_GT(page.size(), 4u);
    std::string buttons;
    for (size_t i = 0; i + 1 < page.size(); ++i) {
        EXPECT_LE(columnsOf(page[i]), 30u) << page[i];
        if (buttons.empty() ? page[i].rfind("Buttons:", 0) == 0 : page[i].rfind("  ", 0) == 0) buttons += page[i];
    }
    EXPECT_EQ(buttons, "Buttons:  1 [Cancel]  2 [Skip >>]  3 [Print]*");
    terminal.type("q");
    ASSERT_TRUE(terminal.waitFor("Cancelled.")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 3);
}

// q on a page with a Cancel button clicks it; on one without, the run stops.
// Either way nothing more is sent.
TEST(Interactive, QuitCancels) {
    {
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), {{"run", "head-cleaning"}});
        ASSERT_TRUE(terminal.answer("Radio button", "q")) << terminal.seen();
        ASSERT_TRUE(terminal.waitFor("Cancelled.")) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 3);
        EXPECT_TRUE(vorl::test::readBytes(dir / "vorl-capture.prn").empty());
    }
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "nozzle-check"}});
    ASSERT_TRUE(terminal.waitFor("Enter = \"Cancel\"): ")) << terminal.seen();
    terminal.type("print");
    ASSERT_TRUE(terminal.waitFor("Enter = \"Clean\"): ")) << terminal.seen();
    terminal.type("QUIT");
    ASSERT_TRUE(terminal.waitFor("cancelled at the prompt; nothing more was sent")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 3);
}

// "Realignment" prints the sheet again and shows the page again; Enter then
// goes on ("Next >") instead of printing once more.
TEST(Interactive, AfterRealignmentEnterGoesOn) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "head-alignment"}});
    ASSERT_TRUE(terminal.waitFor("Enter = \"Next >\"): ")) << terminal.seen();
    terminal.type("");
    ASSERT_TRUE(terminal.waitFor("Enter = \"Print\"): ")) << terminal.seen();
    terminal.type("");
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(terminal.waitFor("Enter keeps 4): ")) << terminal.seen();
        terminal.type("");
    }
    ASSERT_TRUE(terminal.waitFor("Enter = \"Next >\"): ")) << terminal.seen();
    terminal.type("real");
    // The print page again, then the sheet's page again.
    ASSERT_TRUE(terminal.waitFor("Enter = \"Print\"): ")) << terminal.seen();
    terminal.type("");
    ASSERT_TRUE(terminal.waitFor("== Print Head Alignment, page 5 ==")) << terminal.seen();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(terminal.waitFor("Enter keeps 4): ")) << terminal.seen();
        terminal.type("");
    }
    ASSERT_TRUE(terminal.answer("Button (1-3 or label, q quits, Enter = \"Next >\"): ", "q")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 3);
}

// A printer behind a FIFO that reads 16 KiB, then pauses, until the writer
// closes it.
std::thread slowReader(const std::string &fifo, std::chrono::milliseconds pause) {
    return std::thread([fifo, pause] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[16384];
        while (fd >= 0 && ::read(fd, buffer, sizeof buffer) > 0) std::this_thread::sleep_for(pause);
        if (fd >= 0) ::close(fd);
    });
}

// A printer that takes about 0.8 MB/s: the job's bytes against the total the
// rehearsal counted, the share, rate and time left, redrawn in place.
TEST(Interactive, ProgressOfALongJobOnTheTerminal) {
    vorl::test::TempDir dir;
    const std::string printer = dir / "printer";
    ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
    std::thread reader = slowReader(printer, std::chrono::milliseconds(20));
    Terminal terminal(dir.path(), {{"run", "head-alignment", "-a", "Next", "-a", "Print", "-a", "q", "-o", printer}});
    const bool drawn = terminal.waitFor("\r  sent ");
    const bool total = drawn && terminal.waitFor(" of 1.05 MB (");
    const bool rest =
        total && terminal.waitFor("%), ") && terminal.waitFor(" MB/s, ") && terminal.waitFor(" s left\x1b[K");
    const bool cleared = rest && terminal.waitFor("\r\x1b[K");
    const int code = terminal.exitCode();
    reader.join();
    EXPECT_TRUE(drawn && total && rest && cleared) << terminal.seen();
    EXPECT_EQ(code, 3) << terminal.seen();
}

// Ctrl-C during a job answered at the prompt: the notice names the job's
// total, and the progress line goes on below it with the total and share,
// not from zero.
TEST(Interactive, CtrlCDuringAJobKeepsItsProgressLine) {
    vorl::test::TempDir dir;
    const std::string printer = dir / "printer";
    ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
    std::thread reader = slowReader(printer, std::chrono::milliseconds(40));
    Terminal terminal(dir.path(), {{"run", "head-alignment", "-o", printer}});
    const bool asked = terminal.answer("Enter = \"Next >\"): ", "") && terminal.answer("Enter = \"Print\"): ", "");
    const bool drawn = asked && terminal.waitFor("\r  sent ");
    if (drawn) terminal.keys("\x03");
    const bool notice = drawn && terminal.waitFor("finishing the job being sent (") && terminal.waitFor(" of 1.0 MB)");
    const bool goesOn = notice && terminal.waitFor("\r  sent ") && terminal.waitFor(" of 1.05 MB (");
    const bool ended = goesOn && terminal.waitFor("vorl: cancelled: the job of page 2");
    const int code = terminal.exitCode();
    reader.join();
    EXPECT_TRUE(asked && drawn && notice && goesOn && ended) << terminal.seen();
    EXPECT_EQ(code, 3) << terminal.seen();
}

// The program's notices are wrapped at spaces to the terminal's width, the
// lines after the first indented under the text.
TEST(Interactive, NoticesWrapAtSpaces) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "head-alignment", "-o", "job.prn"}, {}, 50});
    ASSERT_TRUE(terminal.waitFor("== Print Head Alignment, page 1 ==")) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("q quits")) << terminal.seen();
    terminal.type("q");
    EXPECT_EQ(terminal.exitCode(), 3);
    const std::vector<std::string> screen = lines(terminal.seen());
    // A notice as it reads when its lines are joined again.
    const auto notice = [&](const std::string &start) {
        const auto first = std::find_if(screen.begin(), screen.end(),
                                        [&](const std::string &line) { return line.rfind(start, 0) == 0; });
        if (first == screen.end()) return std::string();
        std::string joined = *first;
        EXPECT_LE(columnsOf(*first), 50u) << *first;
        for (auto line = first + 1; line != screen.end() && line->rfind("      ", 0) == 0; ++line) {
            EXPECT_LE(columnsOf(*line), 50u) << *line;
            joined += " " + line->substr(6);
        }
        return joined;
    };
    EXPECT_EQ(notice("vorl: warning: "),
              "vorl: warning: the horizontal alignment sheets in this file carry the shipped stand-in data; do not "
              "send the file to a printer (give the printer's own data with --sheet-black and --sheet-color)")
        << terminal.seen();
    EXPECT_EQ(notice("vorl: note: "),
              "vorl: note: -o job.prn is not a device: the job goes into a file named job.prn in " + dir.path() +
                  " (a printer is a device such as /dev/usb/lp0)")
        << terminal.seen();
}

// text as the screen shows it: from the line that starts as text does, the
// lines after it joined at spaces (their indent dropped) until it is as
// long; each line within columns.
std::string reread(const std::vector<std::string> &screen, const std::string &text, size_t columns) {
    const std::string start = text.substr(0, 12);
    auto line = std::find_if(screen.begin(), screen.end(), [&](const std::string &l) { return l.starts_with(start); });
    std::string joined;
    for (; line != screen.end() && joined.size() < text.size(); ++line) {
        EXPECT_LE(columnsOf(*line), columns) << *line;
        joined += joined.empty() ? *line : " " + line->substr(std::min(line->find_first_not_of(' '), line->size()));
    }
    return joined;
}

// The one-shots' errors and warnings, the runner's notices and the closing
// report wrap at spaces to the terminal's width as the notices do; through
// pipes each stays one line, as scripts read it.
TEST(Interactive, ErrorsAndTheClosingReportWrapOnATerminalOnly) {
    vorl::test::TempDir dir;
    std::ofstream(dir / "state") << "a file where the history's directory would be";
    const std::vector<std::pair<std::string, std::string>> noHistory = {{"XDG_STATE_HOME", dir / "state"}};
    const struct {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        int exitCode;
        std::vector<std::string> texts;
    } cases[] = {
        {{"clean", "--virtual", "-o", "x"}, {}, 2, {"vorl: --virtual and -o/--queue name two outputs; give one"}},
        {{"nozzle-check", "-o", "/dev/full"},
         {},
         4,
         {"vorl: the printer stopped taking the bytes of page 1 of command 1: writing to /dev/full failed: No space "
          "left on device (errno 28); 0 bytes reached the printer"}},
        {{"nozzle-check", "-o", "job.prn"},
         noHistory,
         0,
         {"vorl: note: -o job.prn is not a device: the job goes into a file named job.prn in " + dir.path() +
              " (a printer is a device such as /dev/usb/lp0)",
          "vorl: warning: the maintenance history was not written: cannot make the directory " + dir.path() +
              "/state/vorl: Not a directory"}},
        {{"nozzle-check", "--virtual", "--capture", "job.prn"},
         {},
         0,
         {"output: virtual printer — nothing reaches a printer (use -o /dev/usb/lp0 or --queue NAME); capture "
          "job.prn",
          "virtual printer: 139 bytes in 1 write, captured in job.prn, listing in job.txt",
          "decoded: 139 bytes, 23 commands, 3 remote blocks (TI JS PP NC VI LD JE), no problems"}},
        {{"run", "nozzle-check", "-a", "Print", "-a", "Finish"},
         {},
         0,
         {"output: virtual printer — nothing reaches a printer (use -o /dev/usb/lp0 or --queue NAME); capture "
          "vorl-nozzle-check.prn",
          "virtual printer: 139 bytes in 1 write, captured in vorl-nozzle-check.prn, listing in "
          "vorl-nozzle-check.txt"}},
    };
    for (const auto &c : cases) {
        Terminal terminal(dir.path(), {c.args, c.env, 50});
        EXPECT_EQ(terminal.exitCode(), c.exitCode) << terminal.seen();
        const std::vector<std::string> screen = lines(terminal.seen());
        for (const std::string &text : c.texts) EXPECT_EQ(reread(screen, text, 50), text) << terminal.seen();

        const vorl::test::Result piped = vorl::test::runVorl({.args = c.args, .env = c.env, .cwd = dir.path()});
        EXPECT_EQ(piped.exitCode, c.exitCode) << piped.err;
        const std::vector<std::string> logged = lines(piped.out + piped.err);
        for (const std::string &text : c.texts) {
            EXPECT_NE(std::find(logged.begin(), logged.end(), text), logged.end()) << piped.out << piped.err;
        }
    }
}

// Without a terminal: one line per job that sent bytes, in the log.
TEST(Interactive, ProgressWithoutATerminalIsALinePerJob) {
    vorl::test::TempDir dir;
    const vorl::test::Result result =
        vorl::test::runVorl({.args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish"}, .cwd = dir.path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const size_t line = result.out.find("-> button \"Print\"\n   sent 139 bytes in ");
    EXPECT_NE(line, std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("   sent ", line + 20), std::string::npos) << result.out;  // "Finish" sends nothing
}

#if VORL_LINE_EDITING
// Arrow keys move in the answer, and up brings back an earlier one.
TEST(Interactive, LineEditingAndHistory) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "nozzle-check"}});
    ASSERT_TRUE(terminal.waitFor("Enter = \"Cancel\"): ")) << terminal.seen();
    terminal.type("pirnt");
    ASSERT_TRUE(terminal.waitFor("no button \"pirnt\"")) << terminal.seen();
    // Keys typed before the prompt is drawn would meet a terminal not yet
    // in the editor's mode.
    ASSERT_TRUE(terminal.waitFor("Enter = \"Cancel\"): ")) << terminal.seen();
    // Up: "pirnt" again; left three times, delete the "i", right, type "i".
    terminal.keys("\x1b[A\x1b[D\x1b[D\x1b[D\x7f\x1b[Ci\r");
    ASSERT_TRUE(terminal.waitFor(kPage2)) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("Enter = \"Clean\"): ")) << terminal.seen();
    terminal.type("finish");
    ASSERT_TRUE(terminal.waitFor("Finished.")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 0);
}

// A window resized while the prompt waits: the page is drawn again for the
// new size, and what was typed is still there.
TEST(Interactive, ResizedAtThePromptDrawsThePageAgain) {
    vorl::test::TempDir dir;
    Terminal interactive(dir.path(), {{"run", "nozzle-check"}});
    ASSERT_TRUE(interactive.waitFor("Enter = \"Cancel\"): ")) << interactive.seen();
    interactive.type("print");
    ASSERT_TRUE(interactive.waitFor("Enter = \"Clean\"): ")) << interactive.seen();
    interactive.keys("fin");
    ASSERT_TRUE(interactive.waitFor("fin")) << interactive.seen();
    interactive.resize(50, 40);
    ASSERT_TRUE(interactive.waitFor(kPage2)) << interactive.seen();
    ASSERT_TRUE(interactive.waitFor("Enter = \"Clean\"): ")) << interactive.seen();
    const std::vector<std::string> page = lines(interactive.since(kPage2));
    for (size_t i = 0; i + 1 < page.size(); ++i) EXPECT_LE(columnsOf(page[i]), 50u) << page[i];
    interactive.type("ish");
    ASSERT_TRUE(interactive.waitFor("Finished.")) << interactive.seen();
    EXPECT_EQ(interactive.exitCode(), 0);
}

// Resized between two pickers: the page drawn again shows the values entered
// so far, and those are what is sent.
TEST(Interactive, ResizedAtAPickerShowsTheValuesEntered) {
    vorl::test::TempDir dir;
    Terminal terminal(dir.path(), {{"run", "head-alignment"}});
    ASSERT_TRUE(terminal.answer("Enter = \"Next >\"): ", "")) << terminal.seen();
    ASSERT_TRUE(terminal.answer("Enter = \"Print\"): ", "")) << terminal.seen();
    ASSERT_TRUE(terminal.answer("Picker #1 (1-7, Enter keeps 4): ", "6")) << terminal.seen();
    ASSERT_TRUE(terminal.answer("Picker #2 (1-7, Enter keeps 4): ", "2")) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("Picker #3 (1-7, Enter keeps 4): ")) << terminal.seen();
    terminal.resize(70, 40);
    ASSERT_TRUE(terminal.waitFor("== Print Head Alignment, page 3 ==")) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("Picker #3 (1-7, Enter keeps 4): ")) << terminal.seen();
    const std::string redrawn = terminal.since("== Print Head Alignment, page 3 ==");
    EXPECT_NE(redrawn.find("#1 = 6  #2 = 2  #3 = 4"), std::string::npos) << redrawn;
    terminal.type("");
    for (int i = 4; i <= 5; ++i) ASSERT_TRUE(terminal.answer("Enter keeps 4): ", "")) << terminal.seen();
    ASSERT_TRUE(terminal.answer("Enter = \"Next >\"): ", "")) << terminal.seen();
    ASSERT_TRUE(terminal.waitFor("== Print Head Alignment, page 4 ==")) << terminal.seen();
    ASSERT_TRUE(terminal.answer("q quits", "q")) << terminal.seen();
    EXPECT_EQ(terminal.exitCode(), 3);
    namespace expected = vorl::test::expected;
    const LocalTime time{2008, 3, 15, 14, 5, 9, 0};
    expected::Bytes job = expected::concat(expected::verticalSheet(time));
    const expected::Bytes settings = expected::concat(expected::bidSetting({6, 2, 4, 4, 4}));
    job.insert(job.end(), settings.begin(), settings.end());
    EXPECT_EQ(vorl::test::readBytes(dir / "vorl-head-alignment.prn"), job);
}
#endif

// The words of text in lower case, three letters or more: runs of ASCII
// letters and UTF-8 bytes, so that "Schaltflächen" is one word that no
// English word equals.
std::vector<std::string> wordsOf(const std::string &text) {
    std::vector<std::string> out;
    std::string word;
    for (const char c : text + " ") {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte) != 0 || byte >= 0x80) {
            word += static_cast<char>(std::tolower(byte));
            continue;
        }
        if (word.size() >= 3) out.push_back(word);
        word.clear();
    }
    return out;
}

// The English words of the program's own messages (the msgids of a .po
// file) that its translation does not keep itself (the msgstr of the same
// message): "Buttons", "page" and "Finished" for German, but not "JSON".
std::set<std::string> englishWordsOfTheProgram(const std::string &po) {
    std::set<std::string> english;
    std::ifstream in(po);
    std::string line;
    std::string msgid;
    std::string msgstr;
    bool inMsgid = false;
    const auto flush = [&] {
        const std::vector<std::string> kept = wordsOf(msgstr);
        for (const std::string &word : wordsOf(msgid)) {
            // An English word has ASCII letters: quotation marks are no word.
            const bool ascii = std::any_of(word.begin(), word.end(), [](unsigned char c) { return c < 0x80; });
            if (ascii && std::find(kept.begin(), kept.end(), word) == kept.end()) english.insert(word);
        }
        msgid.clear();
        msgstr.clear();
    };
    while (std::getline(in, line)) {
        if (line.rfind("msgid ", 0) == 0) {
            flush();
            inMsgid = true;
        } else if (line.rfind("msgstr", 0) == 0) {
            inMsgid = false;
        }
        if (line.rfind("msgid", 0) == 0 || line.rfind("msgstr", 0) == 0 || line.rfind('"', 0) == 0) {
            (inMsgid ? msgid : msgstr) += line.substr(line.find('"')) + " ";
        }
    }
    flush();
    english.erase("vorl");  // the program's name
    return english;
}

// Words on the screen that are English words of the program's messages;
// file names ("/usr/share/...", "vorl-capture.prn") are skipped, and so is
// what a person types as it stands: options ("--queue") and the names of
// their values ("NAME").
std::vector<std::string> englishOnScreen(const std::string &screen, const std::set<std::string> &english) {
    std::vector<std::string> found;
    std::istringstream chunks(screen);
    std::string chunk;
    while (chunks >> chunk) {
        const size_t dot = chunk.find('.');
        const bool upperCase =
            std::none_of(chunk.begin(), chunk.end(), [](unsigned char c) { return std::islower(c) != 0; }) &&
            std::any_of(chunk.begin(), chunk.end(), [](unsigned char c) { return std::isupper(c) != 0; });
        if (chunk.find('/') != std::string::npos || chunk.rfind('-', 0) == 0 || upperCase ||
            (dot != std::string::npos && dot + 1 < chunk.size() &&
             std::isalnum(static_cast<unsigned char>(chunk[dot + 1])) != 0)) {
            continue;
        }
        for (const std::string &word : wordsOf(chunk)) {
            if (english.count(word) != 0) found.push_back(word);
        }
    }
    return found;
}

// A person whose language is German or Japanese runs the nozzle check in a
// terminal, asks for cleaning (the program hands over to the head
// cleaning), types a button that is not there, then cancels; and runs the
// print head alignment (pickers) from answers. Around the pages, which come
// from the catalogue, the program speaks that language too: none of the
// English words of its messages is on the screen, from the output line
// before the first page to the report after the last.
TEST(Interactive, GermanAndJapaneseRunsShowNoEnglishOfTheProgram) {
    const struct {
        const char *language;
        const char *po;
        // The run's language comes from the locale or from --language.
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        const char *clean;  // the labels typed
        const char *cancel;
    } cases[] = {
        {"German",
         "de.po",
         {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}},
         {"run", "nozzle-check"},
         "Reinigen",
         "Abbrechen"},
        {"Japanese",
         "ja.po",
         {{"LC_ALL", ""}, {"LC_CTYPE", "C.UTF-8"}, {"LANG", "en_US.UTF-8"}},
         {"--language", "ja", "run", "nozzle-check"},
         "クリーニング",
         "キャンセル"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        const std::set<std::string> english = englishWordsOfTheProgram(std::string(VORL_PO_DIR "/") + c.po);
        // A word of each message kind the run shows: the list would catch them.
        for (const char *word :
             {"page", "buttons", "radio", "pickers", "image", "finished", "cancelled", "virtual", "reaches"}) {
            ASSERT_EQ(english.count(word), 1U) << word;
        }
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), {c.args, c.env});
        ASSERT_TRUE(terminal.started());
        // Print; Clean; the radio button keeps its choice; a button that is
        // not there; Cancel.
        for (const std::string answer : {"2", c.clean, "", "7", c.cancel}) {
            ASSERT_TRUE(terminal.waitFor("): ")) << terminal.seen();
            terminal.type(answer);
        }
        // The output line, before the first page: the virtual printer and its capture.
        const std::string before = terminal.seen().substr(0, terminal.seen().find("== "));
        EXPECT_NE(before.find("vorl-nozzle-check.prn"), std::string::npos) << terminal.seen();
        EXPECT_NE(terminal.seen().find("\xE2\x96\x80"), std::string::npos);  // the images, drawn
        // The check was printed; only the cleaning it went on with was declined.
        EXPECT_EQ(terminal.exitCode(), 0) << terminal.seen();
        EXPECT_EQ(englishOnScreen(terminal.seen(), english), std::vector<std::string>{}) << terminal.seen();

        std::vector<std::string> args(c.args.begin(), c.args.end() - 2);
        for (const char *arg : {"run", "head-alignment", "--defaults"}) args.emplace_back(arg);
        const vorl::test::Result alignment = vorl::test::runVorl({.args = args, .env = c.env, .cwd = dir.path()});
        EXPECT_EQ(alignment.exitCode, 0) << alignment.err;
        EXPECT_EQ(englishOnScreen(alignment.out + alignment.err, english), std::vector<std::string>{})
            << alignment.out << alignment.err;
    }
}

// A printer for the care rule's tests: a FIFO whose reading end the test
// holds open (a cleaning or a check fits in the pipe), and a history in
// which it was cleaned `cleanings` times a minute ago; another printer's
// cleanings beside them do not count.
class CareFixture {
public:
    explicit CareFixture(int cleanings) {
        printer = dir / "printer";
        state = dir / "state";
        if (::mkfifo(printer.c_str(), 0600) != 0) return;
        reader_ = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::filesystem::create_directories(state + "/vorl");
        const std::time_t now = std::time(nullptr) - 60;
        std::tm utc{};
        ::gmtime_r(&now, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::ofstream history(state + "/vorl/history");
        for (int i = 0; i < cleanings; ++i) {
            history << stamp << "\tvorl\tclean\tall colors\t" << printer << "\t92\tfinished\tfifo:" << printer << "\n";
            history << stamp << "\tvorl\tclean\tall colors\t/dev/usb/lp9\t92\tfinished\tdevice:/dev/usb/lp9\n";
        }
    }
    ~CareFixture() {
        if (reader_ >= 0) ::close(reader_);
    }
    bool ready() const { return reader_ >= 0; }
    // The bytes the printer took so far.
    size_t taken() {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(reader_, buffer, sizeof buffer)) > 0) taken_ += static_cast<size_t>(got);
        return taken_;
    }

    vorl::test::TempDir dir;
    std::string printer;
    std::string state;

private:
    int reader_ = -1;
    size_t taken_ = 0;
};

// Cleaning uses ink: before a third cleaning of a printer in a row without
// a nozzle check, the person at the terminal is told so and asked; "no"
// cleans nothing and ends the wizard as its Cancel would.
TEST(Interactive, AThirdCleaningInARowIsAskedAbout) {
    CareFixture care(2);
    ASSERT_TRUE(care.ready());
    Terminal terminal(care.dir.path(),
                      {{"run", "head-cleaning", "-o", care.printer}, {{"XDG_STATE_HOME", care.state}}});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("): ")) << terminal.seen();  // the radio buttons
    terminal.type("");
    ASSERT_TRUE(terminal.waitFor("q quits")) << terminal.seen();
    terminal.type("Start");
    ASSERT_TRUE(terminal.waitFor("Clean anyway? (y/N): ")) << terminal.seen();
    EXPECT_NE(terminal.seen().find("cleaned 2 times within a day"), std::string::npos) << terminal.seen();
    terminal.type("n");
    EXPECT_EQ(terminal.exitCode(), 3) << terminal.seen();
    EXPECT_NE(terminal.seen().find("Not cleaned."), std::string::npos) << terminal.seen();
    EXPECT_NE(terminal.seen().find("vorl nozzle-check"), std::string::npos) << terminal.seen();
    EXPECT_EQ(care.taken(), 0u);
}

// The virtual printer is a rehearsal: nobody is asked, whatever the history.
TEST(Interactive, TheVirtualPrinterIsNeverAskedAbout) {
    CareFixture care(3);
    ASSERT_TRUE(care.ready());
    Terminal terminal(care.dir.path(), {{"run", "head-cleaning"}, {{"XDG_STATE_HOME", care.state}}});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("): ")) << terminal.seen();
    terminal.type("");
    ASSERT_TRUE(terminal.waitFor("q quits")) << terminal.seen();
    terminal.type("Start");
    ASSERT_TRUE(terminal.waitFor("q quits")) << terminal.seen();  // the next page
    EXPECT_EQ(terminal.seen().find("Clean anyway?"), std::string::npos) << terminal.seen();
    terminal.type("q");
    terminal.exitCode();
}

// The one-shot asks too when a person is at the terminal, and after "no"
// offers the nozzle check in its place; a script is warned and goes on.
TEST(Interactive, AOneShotCleaningAsksOnATerminalAndWarnsAScript) {
    {
        CareFixture care(2);
        ASSERT_TRUE(care.ready());
        Terminal terminal(care.dir.path(), {{"clean", "-o", care.printer}, {{"XDG_STATE_HOME", care.state}}});
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.answer("Clean anyway? (y/N): ", "n")) << terminal.seen();
        EXPECT_NE(terminal.seen().find("cleaned 2 times within a day"), std::string::npos) << terminal.seen();
        ASSERT_TRUE(terminal.answer("Print a nozzle check instead? (y/N): ", "y")) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 0) << terminal.seen();
        EXPECT_EQ(care.taken(), 139u) << terminal.seen();  // the check, no cleaning
    }
    {
        CareFixture care(2);
        ASSERT_TRUE(care.ready());
        Terminal terminal(care.dir.path(), {{"clean", "-o", care.printer}, {{"XDG_STATE_HOME", care.state}}});
        ASSERT_TRUE(terminal.answer("Clean anyway? (y/N): ", "y")) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 0) << terminal.seen();
        EXPECT_EQ(care.taken(), 92u);
    }
    {
        CareFixture care(2);
        ASSERT_TRUE(care.ready());
        const vorl::test::Result script = vorl::test::runVorl(
            {.args = {"clean", "-o", care.printer}, .env = {{"XDG_STATE_HOME", care.state}}, .cwd = care.dir.path()});
        EXPECT_EQ(script.exitCode, 0) << script.err;
        EXPECT_NE(script.err.find("vorl: warning: The print heads were cleaned 2 times within a day"),
                  std::string::npos)
            << script.err;
        EXPECT_EQ(care.taken(), 92u);
    }
}

// Before paper or ink is spent the printer's status is looked at (here the
// virtual printer's, simulated): at the terminal the person is asked "Send
// anyway?" and no sends nothing; a script or a one-shot without a terminal
// is refused with exit status 9 before anything is opened, unless
// --ignore-status sends with a warning.
TEST(Interactive, ThePrintersStatusIsAskedAboutOnATerminalAndRefusesAScript) {
    const std::pair<std::string, std::string> paperOut{"VORL_VIRTUAL_STATE", "media-empty-error"};
    const std::pair<std::string, std::string> cyanLow{"VORL_VIRTUAL_LEVELS", "cyan=4"};
    for (const char *answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), {{"run", "nozzle-check"}, {paperOut}});
        ASSERT_TRUE(terminal.answer("Enter = \"Cancel\"): ", "Print")) << terminal.seen();
        ASSERT_TRUE(terminal.waitFor("Send anyway? (y/N): ")) << terminal.seen();
        EXPECT_NE(terminal.seen().find("The printer is out of paper."), std::string::npos) << terminal.seen();
        terminal.type(answer);
        if (*answer == 'n') {
            EXPECT_EQ(terminal.exitCode(), 3) << terminal.seen();
            EXPECT_NE(terminal.seen().find("Not sent."), std::string::npos) << terminal.seen();
            EXPECT_TRUE(vorl::test::readBytes(dir / "vorl-nozzle-check.prn").empty());
        } else {
            ASSERT_TRUE(terminal.answer("Enter = \"Clean\"): ", "Finish")) << terminal.seen();
            EXPECT_EQ(terminal.exitCode(), 0) << terminal.seen();
            EXPECT_FALSE(vorl::test::readBytes(dir / "vorl-nozzle-check.prn").empty());
        }
    }
    {
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), {{"clean", "--virtual"}, {cyanLow}});
        ASSERT_TRUE(terminal.answer("Send anyway? (y/N): ", "")) << terminal.seen();
        EXPECT_NE(terminal.seen().find("A cleaning uses ink; Cyan is at 4%."), std::string::npos) << terminal.seen();
        EXPECT_EQ(terminal.exitCode(), 3) << terminal.seen();
        EXPECT_FALSE(vorl::test::exists(dir / "vorl-maintenance.prn"));
    }
    const struct {
        std::vector<std::string> args;
        std::pair<std::string, std::string> env;
        int exitCode;
        const char *said;
        const char *capture;  // the virtual printer's file, made only when sent
    } scripts[] = {
        {{"run", "nozzle-check", "-a", "Print", "-a", "Finish"},
         paperOut,
         9,
         "The printer is out of paper. Nothing "
         "was sent; --ignore-status sends it anyway.",
         "vorl-nozzle-check.prn"},
        {{"run", "nozzle-check", "-a", "Print", "-a", "Finish", "--ignore-status"},
         paperOut,
         0,
         "vorl: warning: The printer is out of paper. Sent anyway.",
         "vorl-nozzle-check.prn"},
        {{"nozzle-check", "--virtual"}, paperOut, 9, "The printer is out of paper.", "vorl-maintenance.prn"},
        {{"clean", "--virtual"}, cyanLow, 9, "A cleaning uses ink; Cyan is at 4%.", "vorl-maintenance.prn"},
        {{"clean", "--virtual"}, paperOut, 0, "", "vorl-maintenance.prn"},
        {{"set-alignment", "2", "4", "--virtual"}, paperOut, 0, "", "vorl-maintenance.prn"},
        {{"alignment-sheet", "1", "--virtual", "--ignore-status"}, paperOut, 0, "Sent anyway.", "vorl-maintenance.prn"},
    };
    for (const auto &c : scripts) {
        vorl::test::TempDir dir;
        const vorl::test::Result script = vorl::test::runVorl({.args = c.args, .env = {c.env}, .cwd = dir.path()});
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        EXPECT_EQ(script.exitCode, c.exitCode) << script.err;
        EXPECT_NE(script.err.find(c.said), std::string::npos) << script.err;
        EXPECT_EQ(vorl::test::exists(dir / c.capture), c.exitCode == 0) << script.err;
    }
}

// Counts the times text appears in seen.
size_t count(const std::string &seen, const std::string &text) {
    size_t times = 0;
    for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + text.size())) ++times;
    return times;
}

// The CUPS filter reads its queue's status ($PRINTER) and only warns, as
// the scheduler decides; a status it cannot read (no scheduler answers
// here) is a note, and the commands are sent.
TEST(Interactive, TheFilterSendsWhenItsQueuesStatusCannotBeRead) {
    vorl::test::TempDir dir;
    const vorl::test::Result filter =
        vorl::test::runVorl({.args = {"1", "user", "title", "1", ""},
                             .input = "#CUPS-COMMAND\nPrintSelfTestPage\nClean all\n",
                             .env = {{"PRINTER", "office"}, {"CUPS_SERVER", "127.0.0.1:9"}},
                             .cwd = dir.path(),
                             .binary = COMMANDTOVORL_BINARY});
    EXPECT_EQ(filter.exitCode, 0) << filter.err;
    EXPECT_NE(filter.err.find("INFO: The printer's status could not be read"), std::string::npos) << filter.err;
    EXPECT_EQ(count(filter.err, "status could not be read"), 1u) << filter.err;  // said once
    // No warning but the job's summary (kept as the job's state).
    EXPECT_EQ(count(filter.err, "WARNING:"), count(filter.err, "WARNING: commandtovorl: job done")) << filter.err;
    if (VORL_HAVE_CUPS) {
        EXPECT_EQ(filter.err.find("cannot load"), std::string::npos) << filter.err;  // the module fits the filter
    }
    EXPECT_FALSE(filter.out.empty());
}

// A terminal in a language whose locale is missing (the machine has only
// C, C.UTF-8 and POSIX), in the C locale with a language asked for, and in
// a real Latin-1 locale: the prompt works (libedit crashed on a prompt it
// could not decode), the page and the prompt come in the terminal's bytes,
// what is typed there (edited: the "x" is rubbed out) is understood, and a
// missing locale is named once.
TEST(Interactive, TerminalsInEveryCharacterSet) {
    vorl::test::TempDir locales;
    const std::string build = "localedef -i de_DE -f ISO-8859-1 " + (locales / "de_DE.ISO-8859-1") + " >/dev/null 2>&1";
    const int built = std::system(build.c_str());
    ASSERT_TRUE(WIFEXITED(built) && WEXITSTATUS(built) <= 1) << build;
    struct Step {
        std::string prompt;  // waited for, then the line typed
        std::string line;
    };
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        std::vector<Step> steps;
        int exitCode;
        std::vector<std::string> shown;  // each on the screen, in the terminal's bytes
        std::string hint;                // on the screen exactly once; "" for none
        std::string bytes;               // "ascii", "latin1" (no UTF-8 sequence) or "utf8"
    };
    const std::string missingLatin1 = "de_DE.ISO-8859-1";
    const std::vector<Case> cases = {
        {"German, de_DE.UTF-8 missing",
         {{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}},
         {"run", "nozzle-check"},
         {{"Eingabetaste = \xE2\x80\x9E"
           "Abbrechen\xE2\x80\x9C): ",
           "Druckx\x7f"},
          {"Eingabetaste = \xE2\x80\x9EReinigen\xE2\x80\x9C): ", "q"}},
         3,
         {"== D\xC3\xBCsentest, Seite 2 =="},
         "die Locale de_DE.UTF-8 ist nicht installiert",
         "utf8"},
        {"Japanese, ja_JP.UTF-8 missing",
         {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}},
         {"run", "head-cleaning"},
         {{"\xE3\x80\x8C\xE5\x85\xA8\xE8\x89\xB2\xE3\x80\x8D\xE3\x81\xAE\xE3\x81\xBE\xE3\x81\xBE): ",
           "\xE3\x83\x96\xE3\x83\xA9\xE3\x83\x83\xE3\x82\xAF\xE3\x81\xAE\xE3\x81\xBFx\x7f"},  // ブラックのみ
          {"\xE3\x80\x8C\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB\xE3\x80\x8D): ", "q"}},
         3,
         {"\xE3\x83\x98\xE3\x83\x83\xE3\x83\x89\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\xBC\xE3\x83\x8B\xE3\x83\xB3\xE3\x82"
          "\xB0"},
         "\xE3\x83\xAD\xE3\x82\xB1\xE3\x83\xBC\xE3\x83\xAB ja_JP.UTF-8",
         "utf8"},
        {"German in the C locale",
         {{"LC_ALL", ""}, {"LANG", "C"}},
         {"--language", "de", "run", "head-cleaning"},
         {{"Eingabetaste behalt ,,Alle Farben\"): ", "3"}, {"Eingabetaste = ,,Abbrechen\"): ", "q"}},
         3,
         {"Prufen Sie zuerst mit dem Dienstprogramm ,,Dusentest\""},
         "die Locale C kennt nur ASCII-Buchstaben",
         "ascii"},
        {"German, a Latin-1 locale",
         {{"LC_ALL", ""}, {"LANG", "de_DE.ISO-8859-1"}, {"LOCPATH", locales.path()}},
         {"run", "head-cleaning"},
         {{"Eingabetaste beh\xE4lt \xBB"
           "Alle Farben\xAB): ",
           "Alle au\xDF"
           "er Schwarzx\x7f"},
          {"Schaltfl\xE4"
           "che (1-2 oder Beschriftung, q beendet, Eingabetaste = \xBB"
           "Abbrechen\xAB): ",
           "q"}},
         3,
         {"Pr\xFC"
          "fen Sie zuerst mit dem Dienstprogramm \xBB"
          "D\xFC"
          "sentest\xAB"},
         "",
         "latin1"},
        {"German, de_DE.ISO-8859-1 missing",
         {{"LC_ALL", ""}, {"LANG", missingLatin1}},
         {"run", "head-cleaning"},
         {{"Eingabetaste beh\xE4lt ,,Alle Farben\"): ",
           "Alle au\xDF"
           "er Schwarzx\x7f"},
          {"Schaltfl\xE4"
           "che (1-2 oder Beschriftung, q beendet, Eingabetaste = ,,Abbrechen\"): ",
           "q"}},
         3,
         {"Pr\xFC"
          "fen Sie zuerst mit dem Dienstprogramm ,,D\xFC"
          "sentest\""},
         "die Locale de_DE.ISO-8859-1 ist nicht installiert",
         "latin1"},
        {"a one-shot, de_DE.ISO-8859-1 missing",
         {{"LC_ALL", ""}, {"LANG", missingLatin1}},
         {"nozzle-check", "--virtual"},
         {},
         0,
         {"Sende D\xFC"
          "sentestmuster",
          "virtueller Drucker: 139 Bytes"},
         "die Locale de_DE.ISO-8859-1 ist nicht installiert",
         "latin1"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), {test.args, test.env});
        ASSERT_TRUE(terminal.started());
        for (const Step &step : test.steps) {
            ASSERT_TRUE(terminal.answer(step.prompt, step.line)) << terminal.seen();
        }
        EXPECT_EQ(terminal.exitCode(), test.exitCode) << terminal.seen();
        const std::string &seen = terminal.seen();
        for (const std::string &text : test.shown)
            EXPECT_NE(seen.find(text), std::string::npos) << text << "\n" << seen;
        // A typed label was understood, not refused.
        EXPECT_EQ(seen.find("Optionsfeld \""), std::string::npos) << seen;
        EXPECT_EQ(seen.find("\xE3\x81\xAF\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"),
                  std::string::npos)
            << seen;  // はありません
        if (test.hint.empty()) {
            EXPECT_EQ(seen.find("vorl: die Locale"), std::string::npos) << seen;
        } else {
            EXPECT_EQ(count(seen, test.hint), 1u) << seen;
        }
        const bool anyHigh = std::any_of(seen.begin(), seen.end(), [](char c) { return (c & 0x80) != 0; });
        if (test.bytes == "ascii") {
            EXPECT_FALSE(anyHigh) << seen;
        }
        if (test.bytes == "latin1") {
            EXPECT_TRUE(anyHigh);
            // No UTF-8 sequence: a lead byte followed by a continuation byte
            // ("ü" is C3 BC).
            EXPECT_EQ(seen.find("\xC3\xBC"), std::string::npos) << seen;
            EXPECT_EQ(seen.find("\xE2\x80"), std::string::npos) << seen;
        }
    }
}

}  // namespace

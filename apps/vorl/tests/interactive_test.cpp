// The nozzle check driven through a pseudo-terminal as a person would use
// it: pages drawn with their sample images, a bad answer re-asked with the
// valid ones listed, answers by label and by number.
#include <gtest/gtest.h>
#include <pty.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "expected_jobs.h"
#include "run_vorl.h"

namespace {

// Generous: the sanitized builds start slowly.
constexpr auto kPatience = std::chrono::seconds(60);

class Terminal {
public:
    // Runs vorl with args in a 100-column terminal, the locale's variables
    // set by env ("NAME=value").
    explicit Terminal(const std::string &cwd, std::vector<const char *> args = {"run", "nozzle-check"},
                      const std::vector<const char *> &env = {"LC_ALL=C.UTF-8"}) {
        args.insert(args.begin(), VORL_BINARY);
        args.push_back(nullptr);
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 40;
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            if (::chdir(cwd.c_str()) != 0) _exit(126);
            ::setenv("SOURCE_DATE_EPOCH", vorl::test::kEpoch, 1);
            for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"}) ::unsetenv(name);
            for (const char *setting : env) ::putenv(const_cast<char *>(setting));
            ::setenv("TERM", "xterm-256color", 1);
            ::setenv("COLORTERM", "truecolor", 1);
            ::execv(VORL_BINARY, const_cast<char *const *>(args.data()));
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
    EXPECT_EQ(vorl::test::readBytes(dir / "vorl-capture.prn"),
              vorl::test::expected::concat(vorl::test::expected::nozzleCheckJob(time)));
}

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
            if (std::find(kept.begin(), kept.end(), word) == kept.end()) english.insert(word);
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
// file names ("/usr/share/...", "vorl-capture.prn") are skipped.
std::vector<std::string> englishOnScreen(const std::string &screen, const std::set<std::string> &english) {
    std::vector<std::string> found;
    std::istringstream chunks(screen);
    std::string chunk;
    while (chunks >> chunk) {
        const size_t dot = chunk.find('.');
        if (chunk.find('/') != std::string::npos || (dot != std::string::npos && dot + 1 < chunk.size() &&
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
// English words of its messages is on the screen.
TEST(Interactive, GermanAndJapaneseRunsShowNoEnglishOfTheProgram) {
    const struct {
        const char *language;
        const char *po;
        // The run's language comes from the locale or from --language.
        std::vector<const char *> env;
        std::vector<const char *> args;
        const char *clean;  // the labels typed
        const char *cancel;
    } cases[] = {
        {"German",
         "de.po",
         {"LC_CTYPE=C.UTF-8", "LC_MESSAGES=de_DE.UTF-8"},
         {"run", "nozzle-check"},
         "Reinigen",
         "Abbrechen"},
        {"Japanese",
         "ja.po",
         {"LC_CTYPE=C.UTF-8", "LANG=en_US.UTF-8"},
         {"--language", "ja", "run", "nozzle-check"},
         "クリーニング",
         "キャンセル"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        const std::set<std::string> english = englishWordsOfTheProgram(std::string(VORL_PO_DIR "/") + c.po);
        // A word of each message kind the run shows: the list would catch them.
        for (const char *word : {"page", "buttons", "radio", "pickers", "image", "finished", "cancelled", "virtual"}) {
            ASSERT_EQ(english.count(word), 1U) << word;
        }
        vorl::test::TempDir dir;
        Terminal terminal(dir.path(), c.args, c.env);
        ASSERT_TRUE(terminal.started());
        // Print; Clean; the radio button keeps its choice; a button that is
        // not there; Cancel.
        for (const std::string answer : {"2", c.clean, "", "7", c.cancel}) {
            ASSERT_TRUE(terminal.waitFor("): ")) << terminal.seen();
            terminal.type(answer);
        }
        EXPECT_NE(terminal.seen().find("\xE2\x96\x80"), std::string::npos);  // the images, drawn
        EXPECT_EQ(terminal.exitCode(), 3) << terminal.seen();                // cancelled
        EXPECT_EQ(englishOnScreen(terminal.seen(), english), std::vector<std::string>{}) << terminal.seen();

        std::vector<std::string> args(c.args.begin(), c.args.end() - 2);
        for (const char *arg : {"run", "head-alignment", "--defaults"}) args.emplace_back(arg);
        std::vector<std::pair<std::string, std::string>> env = {{"LC_ALL", ""}};
        for (const std::string setting : c.env)
            env.emplace_back(setting.substr(0, setting.find('=')), setting.substr(setting.find('=') + 1));
        const vorl::test::Result alignment = vorl::test::runVorl({.args = args, .env = env, .cwd = dir.path()});
        EXPECT_EQ(alignment.exitCode, 0) << alignment.err;
        EXPECT_EQ(englishOnScreen(alignment.out + alignment.err, english), std::vector<std::string>{})
            << alignment.out << alignment.err;
    }
}

}  // namespace

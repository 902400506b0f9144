// The program as a citizen of the command line: version, usage and unknown
// words, the language from the environment as gettext reads it, texts in
// the terminal's character set, NO_COLOR, and --json for scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "apps/vorl/tests/run_vorl.h"

namespace {

using vorl::test::Result;
using vorl::test::TempDir;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(CommandLine, VersionNamesProgramAndPlugin) {
    const Result ok = vorl::test::runVorl({.args = {"--version"}});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    EXPECT_TRUE(std::regex_search(ok.out, std::regex("^vorl [0-9]+\\.[0-9]+\\.[0-9]+\nplug-in [0-9]+\\.[0-9]+ \\(/")))
        << ok.out;
    // Without a plug-in the program still says its own version.
    const Result missing = vorl::test::runVorl({.args = {"--plugin", "/no/libvorl.so", "--version"}});
    EXPECT_EQ(missing.exitCode, 5);
    EXPECT_TRUE(std::regex_search(missing.out, std::regex("^vorl [0-9.]+\n$"))) << missing.out;
    EXPECT_TRUE(contains(missing.err, "cannot load the plug-in /no/libvorl.so")) << missing.err;
}

// `vorl --version` and `vorl list` are answered before the command line is
// built when the top level's options come first; given after the
// subcommand, the same options go through the built command line. Both
// must say the same, the failures included.
TEST(CommandLine, VersionAndListAnswerAsTheBuiltCommandLineDoes) {
    const struct {
        std::vector<std::string> early, built;
    } cases[] = {
        {{"--plugin", "/no/libvorl.so", "--version"}, {"--version", "--plugin", "/no/libvorl.so"}},
        {{"--language", "de", "list"}, {"list", "--language", "de"}},
        {{"--language=ja", "list", "--json"}, {"list", "--json", "--language=ja"}},
        {{"--language", "xx", "list"}, {"list", "--language", "xx"}},
        {{"--plugin", "/no/libvorl.so", "list"}, {"list", "--plugin", "/no/libvorl.so"}},
        {{"--catalogue", "/dev/zero", "--language", "de", "list"},
         {"list", "--catalogue", "/dev/zero", "--language", "de"}},
        {{"--sheet-black", "missing.prn", "list"}, {"list", "--sheet-black", "missing.prn"}},
        {{"--sheet-color=missing.prn", "list"}, {"list", "--sheet-color=missing.prn"}},
        {{"--sample-good", "missing.bmp", "list", "--json"}, {"list", "--json", "--sample-good", "missing.bmp"}},
        {{"--sample-clean", "missing.bmp", "list"}, {"list", "--sample-clean", "missing.bmp"}},
    };
    for (const auto &c : cases) {
        TempDir dir;
        const Result early = vorl::test::runVorl({.args = c.early, .cwd = dir.path()});
        const Result built = vorl::test::runVorl({.args = c.built, .cwd = dir.path()});
        EXPECT_EQ(early.exitCode, built.exitCode) << c.early.front() << " " << early.err;
        EXPECT_EQ(early.out, built.out) << c.early.front();
        EXPECT_EQ(early.err, built.err) << c.early.front();
    }
}

TEST(CommandLine, UsageNamesTheWordNotUnderstood) {
    const struct {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{}, "Usage: vorl [OPTIONS] SUBCOMMAND"},
        {{"bogus"}, "vorl: unknown subcommand \"bogus\"; the subcommands are list, run, decode"},
        {{"-V"}, "vorl: unknown option \"-V\""},
        // In the language asked for.
        {{"--language", "de", "--frobnicate", "list"}, "vorl: unbekannte Option \xE2\x80\x9E--frobnicate\xE2\x80\x9C"},
        {{"list", "extra"}, "vorl: unexpected argument \"extra\""},
    };
    for (const auto &c : cases) {
        const Result result = vorl::test::runVorl({.args = c.args});
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
        EXPECT_FALSE(contains(result.err, "A subcommand is required")) << result.err;
        // The usage line names the program, not the path it was started by.
        EXPECT_FALSE(contains(result.err, "/vorl")) << result.err;
    }
    const Result help = vorl::test::runVorl({.args = {"run", "--help"}});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(contains(help.out, "\nUsage: vorl run [OPTIONS] command\n")) << help.out;
}

struct LocaleCase {
    std::vector<std::pair<std::string, std::string>> env;
    const char *firstName;  // of the nozzle check, as listed
    bool note;              // one line saying the texts fall back to English
};

TEST(Language, FromTheEnvironmentAsGettextReadsIt) {
    const LocaleCase cases[] = {
        // LANGUAGE first, its first entry with a column; then LC_ALL, LC_MESSAGES, LANG.
        {{{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "xx:fr_CA:de"}},
         "V\xC3\xA9rification des buses",
         false},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "sv_SE.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "Munstyckeskontroll", false},
        // In the C and POSIX locales gettext ignores LANGUAGE; C.UTF-8 honours it.
        {{{"LC_ALL", "C"}, {"LANGUAGE", "de"}}, "Nozzle Check", false},
        {{{"LC_ALL", ""}, {"LANG", "POSIX"}, {"LANGUAGE", "de"}}, "Nozzle Check", false},
        {{{"LC_ALL", ""}, {"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "D\xC3\xBCsentest", false},
        // No column for the language, or one written for another territory's script.
        {{{"LC_ALL", "ru_RU.UTF-8"}}, "Nozzle Check", true},
        {{{"LC_ALL", "zh_TW.UTF-8"}}, "Nozzle Check", true},
        {{{"LC_ALL", "zh_HK.UTF-8"}}, "Nozzle Check", true},
        {{{"LC_ALL", "zh_CN.UTF-8"}}, "\xE5\x96\xB7\xE5\x98\xB4\xE6\xA3\x80\xE6\x9F\xA5", false},
        {{{"LC_ALL", ""}, {"LANG", "fr_FR.UTF-8"}, {"LANGUAGE", "zh_TW:ru"}}, "Nozzle Check", true},
    };
    for (const LocaleCase &c : cases) {
        const Result result = vorl::test::runVorl({.args = {"list"}, .env = c.env});
        const std::string where = c.env.back().first + "=" + c.env.back().second;
        ASSERT_EQ(result.exitCode, 0) << where << result.err;
        EXPECT_TRUE(contains(result.out, std::string("1  nozzle-check    ") + c.firstName + "\n")) << where << "\n"
                                                                                                   << result.out;
        EXPECT_EQ(contains(result.err, "texts are in English"), c.note) << where << "\n" << result.err;
        EXPECT_LE(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // --language is obeyed without a note.
    const Result chosen =
        vorl::test::runVorl({.args = {"--language", "en", "list"}, .env = {{"LC_ALL", "ru_RU.UTF-8"}}});
    EXPECT_EQ(chosen.err, "");
}

// The program's own words take the language the pages take, whatever the
// locale: --language under C.UTF-8 or an English locale, LANGUAGE before
// LANG; LANGUAGE also under C.UTF-8, but not in the C locale, as gettext does.
TEST(Language, ProgramWordsFollowTheRunsLanguage) {
    const struct {
        std::vector<std::string> options;
        std::vector<std::pair<std::string, std::string>> env;
        const char *expected;
    } cases[] = {
        {{"--language", "de"}, {}, "== D\xC3\xBCsentest, Seite 1 ==\n"},
        {{"--language=ja"},
         {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}},
         "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F"
         "\xE3\x80\x82\n"},  // キャンセルしました。
        {{}, {{"LC_ALL", ""}, {"LANGUAGE", "sv:fr"}, {"LANG", "de_DE.UTF-8"}}, "Avbrutet.\n"},
        {{}, {{"LC_ALL", ""}, {"LC_MESSAGES", "pt_BR.UTF-8"}}, "Cancelado.\n"},
        {{}, {{"LANGUAGE", "de"}}, "== D\xC3\xBCsentest, Seite 1 ==\n"},
        {{}, {{"LC_ALL", "C"}, {"LANGUAGE", "de"}}, "== Nozzle Check, page 1 ==\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = c.options;
        for (const char *arg : {"run", "nozzle-check", "-a", "1"}) args.emplace_back(arg);
        TempDir dir;
        const Result result = vorl::test::runVorl({.args = args, .env = c.env, .cwd = dir.path()});
        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_TRUE(contains(result.out, c.expected)) << c.expected << "\n" << result.out;
    }
    // Errors and the help texts too.
    const Result unknown = vorl::test::runVorl({.args = {"--language", "pl", "bogus"}});
    EXPECT_TRUE(contains(unknown.err,
                         "vorl: nieznane podpolecenie \xE2\x80\x9E"
                         "bogus"))
        << unknown.err;
    const Result help = vorl::test::runVorl({.args = {"--language", "de", "run", "--help"}});
    EXPECT_TRUE(contains(help.out, "Aufruf: vorl run [OPTIONEN] Befehl")) << help.out;
}

bool ascii(const std::string &text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(Charset, TextsAreConvertedNeverRawUtf8) {
    // The C locale is ASCII: replacements, no byte of UTF-8.
    const Result c = vorl::test::runVorl({.args = {"--language", "ja", "list"}, .env = {{"LC_ALL", "C"}}});
    ASSERT_EQ(c.exitCode, 0) << c.err;
    EXPECT_TRUE(ascii(c.out)) << c.out;
    EXPECT_TRUE(contains(c.out, "1  nozzle-check    ?")) << c.out;

    // A Latin-1 locale built for the test: German in ISO-8859-1, Japanese as replacements.
    TempDir locales;
    const std::string build = "localedef -i de_DE -f ISO-8859-1 " + (locales / "de_DE.ISO-8859-1") + " 2>/dev/null";
    const int status = std::system(build.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "localedef failed: " << build;
    const std::vector<std::pair<std::string, std::string>> latin1 = {{"LOCPATH", locales.path()},
                                                                     {"LC_ALL", "de_DE.ISO-8859-1"}};
    const Result german = vorl::test::runVorl({.args = {"list"}, .env = latin1});
    EXPECT_TRUE(contains(german.out, "1  nozzle-check    D\xFCsentest\n")) << german.out;
    // The program's own words, from its UTF-8 translations, as well.
    const Result words =
        vorl::test::runVorl({.args = {"run", "nozzle-check", "-a", "1"}, .env = latin1, .cwd = locales.path()});
    EXPECT_TRUE(contains(words.out,
                         "Schaltfl\xE4"
                         "chen:"))
        << words.out;
    const Result japanese = vorl::test::runVorl(
        {.args = {"--language", "ja", "run", "nozzle-check", "-a", "1"}, .env = latin1, .cwd = locales.path()});
    EXPECT_EQ(japanese.exitCode, 3) << japanese.err;
    EXPECT_TRUE(ascii(japanese.out)) << japanese.out;
    EXPECT_TRUE(contains(japanese.out, "?")) << japanese.out;
    // JSON stays UTF-8 whatever the terminal.
    const Result json = vorl::test::runVorl({.args = {"--language", "de", "list", "--json"}, .env = latin1});
    EXPECT_TRUE(contains(json.out, "\"name\": \"D\xC3\xBCsentest\"")) << json.out;
}

// The page with the sample pictures, on a terminal that announces truecolor.
std::string resultPageOnTerminal(const std::string &noColor) {
    TempDir dir;
    const std::string command = "cd " + dir.path() + " && script -qec 'env COLORTERM=truecolor NO_COLOR=" + noColor +
                                " LC_ALL=C.UTF-8 " VORL_BINARY " run nozzle-check -a Print -a Finish' /dev/null > " +
                                (dir / "out.txt");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return vorl::test::readFile(dir / "out.txt");
}

TEST(Colour, NoColorKeepsPicturesAsPaths) {
    EXPECT_TRUE(contains(resultPageOnTerminal(""), "\033[38;2;")) << "pictures are drawn without NO_COLOR";
    const std::string out = resultPageOnTerminal("1");
    EXPECT_TRUE(contains(out, "good.bmp")) << out;
    EXPECT_FALSE(contains(out, "\033[")) << out;
}

std::vector<std::string> matches(const std::string &text, const std::string &pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

TEST(Json, RunReportsEachJob) {
    TempDir dir;
    const Result nozzle = vorl::test::runVorl(
        {.args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish", "--json"}, .cwd = dir.path()});
    ASSERT_EQ(nozzle.exitCode, 0) << nozzle.err;
    EXPECT_EQ(nozzle.out,
              "{\"command\": \"nozzle-check\", \"status\": \"finish\", \"exit_status\": 0, \"output\": "
              "\"vorl-nozzle-check.prn\", \"bytes\": 139, \"writes\": 1, \"jobs\": [{\"command\": "
              "\"nozzle-check\", \"page\": 1, \"button\": 2, \"label\": \"Print\", \"bytes\": 139, \"writes\": 1, "
              "\"status\": \"continue\", \"output\": \"vorl-nozzle-check.prn\"}]}\n");
    // The pages went to stderr.
    EXPECT_TRUE(contains(nozzle.err, "== Nozzle Check, page 1 ==")) << nozzle.err;

    // A whole alignment: the jobs add up to the capture, each sent by a print or settings click.
    const Result alignment = vorl::test::runVorl(
        {.args = {"run", "head-alignment", "--defaults", "--json", "--capture", "a.prn"}, .cwd = dir.path()});
    ASSERT_EQ(alignment.exitCode, 0) << alignment.err;
    uint64_t sum = 0;
    const std::vector<std::string> bytes = matches(alignment.out, "\"label\": \"[^\"]*\", \"bytes\": ([0-9]+)");
    for (const std::string &count : bytes) sum += std::stoull(count);
    EXPECT_GE(bytes.size(), 4u) << alignment.out;
    EXPECT_EQ(sum, vorl::test::readBytes(dir / "a.prn").size()) << alignment.out;
    EXPECT_TRUE(contains(alignment.out, "\"status\": \"finish\", \"exit_status\": 0")) << alignment.out;

    // A script that does not fit: still one JSON object, nothing sent.
    const Result bad =
        vorl::test::runVorl({.args = {"run", "nozzle-check", "-a", "Prnt", "--json"}, .cwd = dir.path()});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(contains(bad.out, "\"status\": \"stopped\", \"exit_status\": 2")) << bad.out;
    EXPECT_TRUE(contains(bad.out, "\"jobs\": []")) << bad.out;
}

TEST(Json, DecodeAndListSayTheSameAsTheText) {
    TempDir dir;
    ASSERT_EQ(vorl::test::runVorl({.args = {"run", "nozzle-check", "-a", "Print", "-a", "Finish"}, .cwd = dir.path()})
                  .exitCode,
              0);
    const Result json = vorl::test::runVorl({.args = {"decode", "--json", dir / "vorl-nozzle-check.prn"}});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(contains(json.out, "{\"bytes\": 139, \"commands\": 23, \"remote_blocks\": 3, \"entries\": ["))
        << json.out;
    EXPECT_TRUE(contains(json.out, "\"problems\": []}")) << json.out;
    EXPECT_EQ(matches(json.out, "\"offset\": ([0-9]+)").size() > 3, true) << json.out;

    // A stream with a problem: its offset and message, and exit status 1.
    std::ofstream(dir / "bad.prn", std::ios::binary) << "\x1b(R\x08";
    const Result bad = vorl::test::runVorl({.args = {"decode", "--json", dir / "bad.prn"}});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(std::regex_search(bad.out, std::regex("\"problems\": \\[\\{\"offset\": [0-9]+, \"message\": \"")))
        << bad.out;

    const Result list = vorl::test::runVorl({.args = {"--language", "pl", "list", "--json"}});
    EXPECT_TRUE(contains(list.out, "\"language\": {\"column\": 8, \"code\": \"pl\", \"name\": \"Polish\"}"))
        << list.out;
}

}  // namespace

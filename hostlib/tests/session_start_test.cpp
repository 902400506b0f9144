// Starting a host's session: a resource the person named must serve (a
// directory or a FIFO is refused, naming the option, before the plug-in is
// loaded), a shipped default that is missing is only noted, a bad
// SOURCE_DATE_EPOCH is refused, and the built plug-in starts in the run's
// language.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/session/bmp.h"
#include "hostlib/session/resources.h"
#include "hostlib/session/session_start.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::HostSession;
using vorl::host::SessionStart;
using vorl::test::TempDir;

// Every test runs without SOURCE_DATE_EPOCH, and leaves it as it was.
class StartSession : public ::testing::Test {
protected:
    // An ASSERT that fails in SetUp makes gtest skip the test body but still run TearDown, so the
    // environment is put back even then.
    void SetUp() override {
        // Copied into a string before unsetenv, because the pointer getenv returns may not outlive
        // a change to the environment. saved_ stays empty when the variable was unset, so TearDown
        // can tell that from a variable set to "".
        if (const char *value = std::getenv("SOURCE_DATE_EPOCH")) saved_ = value;
        ::unsetenv("SOURCE_DATE_EPOCH");
        // The stream is a temporary that closes at the end of the statement, so the picture is
        // complete on disk before a test opens it.
        std::ofstream(dir / "good.bmp", std::ios::binary)
            .write(reinterpret_cast<const char *>(picture.data()), static_cast<std::streamsize>(picture.size()));
        std::ofstream(dir / "text") << "no picture";
        std::filesystem::create_directory(dir / "dir");
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test instead of failing it.
        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("SOURCE_DATE_EPOCH", saved_->c_str(), 1);
        } else {
            ::unsetenv("SOURCE_DATE_EPOCH");
        }
    }

    // The built plug-in and every resource named, from the source tree.
    SessionStart named() const {
        // The baseline that starts successfully. A test changes one thing in it, so the result can
        // be put down to that change.
        SessionStart start;
        start.plugin = vorl::test::pluginPath();
        start.given.catalogue = VORL_SHIPPED_CATALOGUE;
        start.given.sheetBlack = VORL_SOURCE_DATA_DIR "/sheets/black.prn";
        start.given.sheetColor = VORL_SOURCE_DATA_DIR "/sheets/color.prn";
        start.given.sampleGood = dir / "good.bmp";
        start.given.sampleClean = dir / "good.bmp";
        return start;
    }

    TempDir dir;
    // Built with the fixture, before SetUp writes it out: the smallest picture, one pixel.
    const std::vector<uint8_t> picture = vorl::host::encodeBmp({1, 1, {0xFFFFFF}});

private:
    std::optional<std::string> saved_;
};

TEST_F(StartSession, ANamedResourceThatCannotServeIsAUsageErrorNamingTheOption) {
    struct Case {
        // A pointer to member, so one loop can spoil a different option in each case while the
        // others keep their good values from named().
        std::optional<std::string> vorl::host::ResourceChoice::*given;
        std::string path;
        std::string lead;  // the message starts so
    };
    // The / binds tighter than the +, so the path is joined first and the option text is put
    // around it: "--catalogue ", then the FIFO's path, then ": ".
    const Case cases[] = {
        {&vorl::host::ResourceChoice::sheetBlack, dir / "dir", "--sheet-black " + dir / "dir" + ": "},
        {&vorl::host::ResourceChoice::catalogue, dir / "fifo", "--catalogue " + dir / "fifo" + ": "},
        {&vorl::host::ResourceChoice::sheetColor, dir / "none", "--sheet-color " + dir / "none" + ": "},
        {&vorl::host::ResourceChoice::sampleGood, dir / "text",
         "--sample-good " + dir / "text" + ": not a picture that can be shown: "},
    };
    for (const Case &c : cases) {
        SessionStart start = named();
        start.given.*c.given = c.path;
        start.plugin = dir / "no-plugin.so";  // refused before the plug-in is looked for
        HostSession host;
        Error error;
        EXPECT_FALSE(vorl::host::startHostSession(start, {}, &host, &error)) << c.path;
        // The plug-in path is bad too, and the last test shows that it gives ErrorKind::plugin by
        // itself. Getting usage here proves that the resource was checked first.
        EXPECT_EQ(error.kind, ErrorKind::usage) << c.path;
        EXPECT_EQ(error.message.substr(0, c.lead.size()), c.lead);
        EXPECT_GT(error.message.size(), c.lead.size()) << "a reason follows";
        EXPECT_EQ(host.plugin, nullptr);
    }
}

TEST_F(StartSession, ABadSourceDateEpochIsRefused) {
    // A variable set to "" is refused, though an unset one is fine. "12s" must not pass as 12, and
    // the last value is all digits but still refused.
    for (const char *value : {"soon", "", "-1", "12s", "99999999999999"}) {
        ::setenv("SOURCE_DATE_EPOCH", value, 1);
        HostSession host;
        Error error;
        EXPECT_FALSE(vorl::host::startHostSession(named(), {}, &host, &error)) << '"' << value << '"';
        EXPECT_EQ(error.kind, ErrorKind::usage);
        EXPECT_NE(error.message.find("SOURCE_DATE_EPOCH"), std::string::npos) << error.message;
    }
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    // The counter-check: the same start with a good value succeeds, so the refusals above come
    // from the variable alone.
    HostSession host;
    Error error;
    EXPECT_TRUE(vorl::host::startHostSession(named(), {}, &host, &error)) << error.message;
}

TEST_F(StartSession, StartsTheBuiltPlugInInTheRunsLanguage) {
    SessionStart start = named();
    start.language = 2;
    std::vector<std::string> notes;
    HostSession host;
    Error error;
    ASSERT_TRUE(vorl::host::startHostSession(
        start, [&](std::string_view line) { notes.emplace_back(line); }, &host, &error))
        << error.message;
    // Every resource was named and could serve, so there is no default to note.
    EXPECT_TRUE(notes.empty());
    ASSERT_NE(host.session, nullptr);
    EXPECT_EQ(host.language, 2);
    EXPECT_EQ(host.resources.sampleGood, dir / "good.bmp");
    EXPECT_EQ(host.session->resources().catalogue, VORL_SHIPPED_CATALOGUE);
    // A French name here shows that the language and the catalogue both reached the plug-in before
    // its commands were listed.
    const CommandHandler *cleaning = host.session->byId(2);
    ASSERT_NE(cleaning, nullptr);
    EXPECT_STREQ(cleaning->name, "Nettoyage de la tête");
}

TEST_F(StartSession, AMissingShippedDefaultIsOnlyNoted) {
    const std::string shipped = vorl::host::defaultResources().catalogue;
    // The test needs the default to be absent, which depends on the machine, so it is skipped
    // where the catalogue is installed.
    if (vorl::host::isReadableResource(shipped)) GTEST_SKIP() << "a catalogue is installed at " << shipped;
    SessionStart start = named();
    // With no catalogue given, the start falls back to the shipped path, which the last check
    // finds in host.resources although no file is there.
    start.given.catalogue.reset();
    std::vector<std::string> notes;
    HostSession host;
    Error error;
    ASSERT_TRUE(vorl::host::startHostSession(
        start, [&](std::string_view line) { notes.emplace_back(line); }, &host, &error))
        << error.message;
    ASSERT_EQ(notes.size(), 1u);
    // 6 is the length of "note: " and 2 that of ": ", so a path of 20 characters compares the
    // first 28.
    EXPECT_EQ(notes[0].substr(0, 6 + shipped.size() + 2), "note: " + shipped + ": ") << notes[0];
    EXPECT_NE(notes[0].find("; every text stays in English"), std::string::npos) << notes[0];
    EXPECT_EQ(host.resources.catalogue, shipped);
}

TEST_F(StartSession, APlugInThatCannotLoadIsAPlugInFailure) {
    SessionStart start = named();
    start.plugin = dir / "no-plugin.so";
    HostSession host;
    Error error;
    EXPECT_FALSE(vorl::host::startHostSession(start, {}, &host, &error));
    EXPECT_EQ(error.kind, ErrorKind::plugin);
}

}  // namespace

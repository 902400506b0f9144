// A printer's status from each source: the scheduler's attributes as a
// hostile printer or scheduler could give them (lists of unequal length,
// 1,000 supplies, names that are no text, levels and colours out of
// range), the usblp port status through the seam that stands in for the
// ioctl (no test has a real usblp device), the virtual printer's variable,
// and the kinds of output that have no status.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "hostlib/outputs/output_target.h"
#include "hostlib/status/printer_status.h"
#include "hostlib/status/status_readers.h"
#include "hostlib/status/status_words.h"

namespace {

using vorl::host::LevelMeaning;
using vorl::host::PrinterState;
using vorl::host::PrinterStatus;
using vorl::host::QueueAttributes;
using vorl::host::StatusSource;

TEST(PrinterStatus, TheSchedulersAttributesAreKeptAsSaid) {
    QueueAttributes a;
    // In IPP the printer states are 3 for idle, 4 for processing and 5 for stopped.
    a.state = 5;
    // "none" is no reason and is dropped, and the repeated keyword is kept once, at its first
    // place, so two of the four remain.
    a.reasons = {"none", "media-empty-error", "marker-supply-low-warning", "media-empty-error"};
    a.message = "Out of paper";
    a.accepting = false;
    a.markerNames = {"Black", "Cyan", "Magenta", "Yellow"};
    // Colours come out in lower case, and a supply with two colours is shown by its first.
    a.markerColors = {"#000000", "#00FFFF", "#FF00FF#000000", "#ffff00"};
    a.markerTypes = {"ink-cartridge", "ink-cartridge", "ink-cartridge", "ink-cartridge"};
    // 81 is a percentage. The negative values are codes with a meaning each: -1 not available, -2
    // unknown, -3 some ink remaining. They are valid answers, which is why no note is expected at
    // the end.
    a.markerLevels = {81, -1, -2, -3};
    a.markerLowLevels = {5, 5, 5, 5};
    a.markerHighLevels = {100, 100, 100, 100};
    const PrinterStatus s = vorl::host::statusFromAttributes(a);
    EXPECT_EQ(s.source, StatusSource::cups);
    EXPECT_EQ(s.state, PrinterState::stopped);
    EXPECT_EQ(s.reasons, (std::vector<std::string>{"media-empty-error", "marker-supply-low-warning"}));
    EXPECT_EQ(s.message, "Out of paper");
    EXPECT_EQ(s.accepting, false);
    ASSERT_EQ(s.supplies.size(), 4u);
    EXPECT_EQ(s.supplies[0].meaning, LevelMeaning::percent);
    EXPECT_EQ(s.supplies[0].level, 81);
    EXPECT_EQ(s.supplies[1].color, "#00ffff");
    EXPECT_EQ(s.supplies[2].color, "#ff00ff");  // the first colour of a two-coloured supply
    EXPECT_EQ(s.supplies[1].meaning, LevelMeaning::notAvailable);
    EXPECT_EQ(s.supplies[2].meaning, LevelMeaning::unknown);
    EXPECT_EQ(s.supplies[3].meaning, LevelMeaning::someRemaining);
    EXPECT_EQ(s.supplies[3].lowLevel, 5);
    EXPECT_TRUE(s.notes.empty());
}

struct HostileCase {
    const char *title;
    QueueAttributes attributes;
    size_t supplies;
    const char *note;  // a part of the one note expected, or null for none
};

// GoogleTest calls this to print the parameter of a failed case; without it the struct would be
// shown as raw bytes.
void PrintTo(const HostileCase &c, std::ostream *out) { *out << c.title; }

class HostileAttributes : public ::testing::TestWithParam<HostileCase> {};

// Besides the count and the note of each case, checks what has to hold for every supply whatever
// came in: a level called a percentage lies within 0 to 100, and a colour that is kept has the
// seven characters of #rrggbb. A value that breaks these is left out, but its supply stays in the
// list.
TEST_P(HostileAttributes, AreShownAsTextOrLeftOutWithANote) {
    const HostileCase &c = GetParam();
    const PrinterStatus s = vorl::host::statusFromAttributes(c.attributes);
    EXPECT_EQ(s.supplies.size(), c.supplies);
    if (c.note == nullptr) {
        // The message is built only when the expectation fails, and then there is a first note to
        // show.
        EXPECT_TRUE(s.notes.empty()) << s.notes.front();
    } else {
        ASSERT_EQ(s.notes.size(), 1u);
        EXPECT_NE(s.notes[0].find(c.note), std::string::npos) << s.notes[0];
    }
    for (const vorl::host::Supply &supply : s.supplies) {
        EXPECT_TRUE(supply.meaning != LevelMeaning::percent || (supply.level >= 0 && supply.level <= 100));
        if (supply.color) {
            EXPECT_EQ(supply.color->size(), 7u);
        }
    }
}

// Leaves all other attributes at their defaults, so a case differs only in its names, levels and
// colours.
QueueAttributes attributes(std::vector<std::string> names, std::vector<int> levels,
                           std::vector<std::string> colors = {}) {
    QueueAttributes a;
    a.markerNames = std::move(names);
    a.markerLevels = std::move(levels);
    a.markerColors = std::move(colors);
    return a;
}

// The number of supplies follows the names where there are some: one name with three levels gives
// one supply, two names with one level give two. Levels alone give a supply each, with no note. Of
// 1000 supplies 64 are kept, hence the 936 in the note. The smallest int is written as a
// subtraction because 2147483648 does not fit an int. In the last case the escape is shown as \e
// and each of the two bytes that are not UTF-8 becomes a replacement character.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileAttributes,
    ::testing::Values(
        HostileCase{"more levels than names", attributes({"Black"}, {10, 20, 30}), 1, "differ in length"},
        HostileCase{"more names than levels", attributes({"Black", "Cyan"}, {10}), 2, "differ in length"},
        HostileCase{"names without levels", attributes({"Black", "Cyan"}, {}), 2, "differ in length"},
        HostileCase{"levels without names", attributes({}, {10, 20}), 2, nullptr},
        HostileCase{"a thousand supplies",
                    attributes(std::vector<std::string>(1000, "Ink"), std::vector<int>(1000, 50)),
                    vorl::host::kSupplyLimit, "936 more supplies"},
        HostileCase{"a level above 100", attributes({"Black"}, {150}), 1, "150 is out of range"},
        HostileCase{"a level below -3", attributes({"Black"}, {-7}), 1, "-7 is out of range"},
        HostileCase{"the smallest level", attributes({"Black"}, {-2147483647 - 1}), 1, "out of range"},
        HostileCase{"a colour by name", attributes({"Black"}, {5}, {"black"}), 1, "\"black\" is not #rrggbb"},
        HostileCase{"a colour of five digits", attributes({"Black"}, {5}, {"#12345"}), 1, "is not #rrggbb"},
        HostileCase{"a colour of no hex digits", attributes({"Black"}, {5}, {"#gghhii"}), 1, "is not #rrggbb"},
        HostileCase{"a colour with an escape", attributes({"Black"}, {5}, {"\x1b[2J"}), 1, "\"\\e[2J\" is not"},
        HostileCase{"no colour", attributes({"Black"}, {5}, {"none"}), 1, nullptr},
        HostileCase{"a name that is no text", attributes({"\x1b[31m\xff\xfe"}, {5}, {"red"}), 1,
                    "\\e[31m\xef\xbf\xbd\xef\xbf\xbd: the colour"}));

TEST(PrinterStatus, NamesAreBoundedAndStatesBeyondIppAreUnknown) {
    QueueAttributes a = attributes({std::string(5000, 'n')}, {50});
    // Outside the 3 to 5 that IPP defines for printers.
    a.state = 9;
    a.reasons = std::vector<std::string>(100, "");
    for (size_t i = 0; i < a.reasons.size(); ++i) a.reasons[i] = "reason-" + std::to_string(i);
    // With this one there are 101 reasons; 69 are left out, so 32 are kept. The shortened name
    // brings no note of its own, since the one about the reasons is the only one.
    a.reasons.push_back(std::string(1000, 'r'));
    const PrinterStatus s = vorl::host::statusFromAttributes(a);
    EXPECT_EQ(s.state, PrinterState::unknown);
    // The name came in with 5000 characters and is cut to the limit.
    EXPECT_EQ(s.supplies.at(0).name.size(), vorl::host::kStatusTextLimit);
    EXPECT_EQ(s.reasons.size(), vorl::host::kReasonLimit);
    ASSERT_EQ(s.notes.size(), 1u);
    EXPECT_NE(s.notes[0].find("69 state reasons were left out"), std::string::npos) << s.notes[0];
}

TEST(PrinterStatus, PortStatusBits) {
    struct Case {
        int bits;
        PrinterState state;
        std::vector<std::string> reasons;
    };
    // Bit 0x08 means no error, 0x10 selected and 0x20 out of paper, so the first two report
    // trouble when they are missing. 0x18 has both and is idle; 0x08 alone lacks the selection and
    // is offline; 0x20 alone lacks both and gives all three reasons. 0x38 is idle's 0x18 with the
    // paper bit added.
    const Case cases[] = {
        {0x18, PrinterState::idle, {}},
        {0x38, PrinterState::stopped, {"media-empty-error"}},
        {0x08, PrinterState::stopped, {"offline-report"}},
        {0x10, PrinterState::stopped, {"other-error"}},
        {0x20, PrinterState::stopped, {"media-empty-error", "offline-report", "other-error"}},
    };
    for (const Case &c : cases) {
        const PrinterStatus s = vorl::host::statusFromLpStatus(c.bits);
        EXPECT_EQ(s.source, StatusSource::usblp);
        EXPECT_EQ(s.state, c.state) << c.bits;
        EXPECT_EQ(s.reasons, c.reasons) << c.bits;
    }
}

TEST(PrinterStatus, TheVirtualPrintersLevelsComeFromItsVariable) {
    const PrinterStatus defaults = vorl::host::virtualPrinterStatus("");
    ASSERT_EQ(defaults.supplies.size(), 4u);
    EXPECT_EQ(defaults.supplies[0].name, "Black");
    EXPECT_EQ(defaults.supplies[0].level, 80);
    EXPECT_EQ(defaults.state, PrinterState::idle);

    // Names match in either case and any order, and the empty item between two commas is skipped
    // without a note. -3 has the same meaning as in the scheduler's levels, and 0 is an ordinary
    // percentage.
    const PrinterStatus set = vorl::host::virtualPrinterStatus("CYAN=4,black=-3,,yellow=0");
    EXPECT_EQ(set.supplies[1].level, 4);
    EXPECT_EQ(set.supplies[0].meaning, LevelMeaning::someRemaining);
    EXPECT_EQ(set.supplies[3].level, 0);
    EXPECT_EQ(set.supplies[3].meaning, LevelMeaning::percent);
    EXPECT_TRUE(set.notes.empty());

    // Each item that cannot be read is left out with a note, the rest kept.
    for (const char *bad : {"cyan=101", "cyan=-4", "cyan=4x", "cyan", "cyan=", "orange=5", "cyan=99999999999"}) {
        // The bad items are a level above 100, one below -3, trailing text, a missing equals sign,
        // a missing value, a supply that does not exist and a number too large for an int. The
        // good item behind each shows that reading goes on.
        const PrinterStatus s = vorl::host::virtualPrinterStatus(std::string(bad) + ",magenta=1");
        // Cyan keeps its default of 70, as nothing usable was said about it.
        EXPECT_EQ(s.supplies[1].level, 70) << bad;
        EXPECT_EQ(s.supplies[2].level, 1) << bad;
        ASSERT_EQ(s.notes.size(), 1u) << bad;
        EXPECT_NE(s.notes[0].find(vorl::host::kVirtualLevelsVariable), std::string::npos);
    }
}

// A known keyword is put into words with its severity in brackets, and the -report ending adds
// nothing. An unknown keyword is kept whole, ending included, with control characters made
// visible. "-error" has nothing in front of the ending and stays as it is.
TEST(StatusWords, ReasonsInWordsUnknownKeywordsKeptAsText) {
    EXPECT_EQ(vorl::host::reasonWords("media-empty-error"), "out of paper (error)");
    EXPECT_EQ(vorl::host::reasonWords("door-open-warning"), "door open (warning)");
    EXPECT_EQ(vorl::host::reasonWords("marker-supply-low-report"), "low on ink");
    EXPECT_EQ(vorl::host::reasonWords("paused"), "paused");
    EXPECT_EQ(vorl::host::reasonWords("com.vendor-thing-error"), "com.vendor-thing-error");
    EXPECT_EQ(vorl::host::reasonWords("x\x1b[2J"), "x\\e[2J");
    EXPECT_EQ(vorl::host::reasonWords("-error"), "-error");
}

// The ioctl's stand-in: what the test sets it to answer.
int g_answer = 0;
int g_errno = 0;
// Only ever counts up, so a test that looks at it sets it to 0 first.
int g_calls = 0;
// Answers the way an ioctl does: -1 with errno set, leaving the bits untouched, or 0 with the bits
// filled in.
int answerLpStatus(int, int *bits) {
    ++g_calls;
    if (g_errno != 0) {
        errno = g_errno;
        return -1;
    }
    *bits = g_answer;
    return 0;
}

class StatusReaders : public ::testing::Test {
protected:
    void SetUp() override { vorl::host::setLpStatusCall(answerLpStatus); }
    void TearDown() override {
        vorl::host::setLpStatusCall(nullptr);
        ::unsetenv(vorl::host::kVirtualLevelsVariable);
    }
    // A value that does not parse is recorded as a failure and replaced by a default target, so
    // the calling test can run on without reading an empty optional.
    static vorl::host::OutputTarget target(const std::string &value) {
        vorl::host::Error error;
        const std::optional<vorl::host::OutputTarget> t =
            vorl::host::parseOutputValue(value, vorl::host::OutputSource::commandLine, &error);
        EXPECT_TRUE(t) << value << ": " << error.message;
        return t.value_or(vorl::host::OutputTarget{});
    }
};

TEST_F(StatusReaders, ADeviceIsAskedForItsPortStatus) {
    // A character device that is no terminal stands in for the printer.
    const vorl::host::OutputTarget device = target("/dev/urandom");
    vorl::host::Error error;
    // Idle's 0x18 with the out-of-paper bit 0x20.
    g_answer = 0x38;
    g_errno = 0;
    std::optional<PrinterStatus> s = vorl::host::readPrinterStatus(device, &error);
    ASSERT_TRUE(s) << error.message;
    EXPECT_EQ(s->source, StatusSource::usblp);
    EXPECT_EQ(s->reasons, std::vector<std::string>{"media-empty-error"});

    // A driver that is no printer's reports nothing: no status, no error.
    g_errno = ENOTTY;
    // The same target is read again with only the errno changed. A status with source none is
    // still a result, unlike the empty optional that stands for an error further down.
    s = vorl::host::readPrinterStatus(device, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->source, StatusSource::none);
    ASSERT_EQ(s->notes.size(), 1u);
    EXPECT_NE(s->notes[0].find("does not report a status"), std::string::npos);

    // A printer unplugged under the descriptor cannot be reached.
    g_errno = ENODEV;
    // ENODEV, unlike ENOTTY, counts as a failure: there is no status, and the error has to say
    // why.
    EXPECT_FALSE(vorl::host::readPrinterStatus(device, &error));
    EXPECT_EQ(error.kind, vorl::host::ErrorKind::printer);
    EXPECT_NE(error.message.find("cannot be reached"), std::string::npos) << error.message;
}

TEST_F(StatusReaders, OutputsWithoutStatusSaySoOnceAndAskNothing) {
    // mkdtemp() writes the name it chose over the X's, so this has to be an array that can be
    // changed.
    char dir[] = "/tmp/vorl-status-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    g_calls = 0;
    // A file that does not exist yet, a named pipe and standard output. Each gives one note and no
    // supplies.
    for (const std::string &value : {std::string(dir) + "/job.prn", fifo, std::string("-")}) {
        vorl::host::Error error;
        const std::optional<PrinterStatus> s = vorl::host::readPrinterStatus(target(value), &error);
        ASSERT_TRUE(s) << value << ": " << error.message;
        EXPECT_EQ(s->source, StatusSource::none) << value;
        EXPECT_EQ(s->notes.size(), 1u) << value;
        EXPECT_TRUE(s->supplies.empty());
    }
    EXPECT_EQ(g_calls, 0);
    ::unlink(fifo.c_str());
    ::rmdir(dir);
    // Nothing was created for the file.
    EXPECT_NE(::access((std::string(dir) + "/job.prn").c_str(), F_OK), 0);
}

TEST_F(StatusReaders, TheVirtualPrinterReadsItsVariable) {
    ::setenv(vorl::host::kVirtualLevelsVariable, "yellow=3", 1);
    vorl::host::Error error;
    // A default target stands for the virtual printer, as the source checked below shows.
    const std::optional<PrinterStatus> s = vorl::host::readPrinterStatus(vorl::host::OutputTarget{}, &error);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->source, StatusSource::virtualPrinter);
    // Yellow is the fourth supply, after black, cyan and magenta; at() throws if the list is
    // shorter.
    EXPECT_EQ(s->supplies.at(3).level, 3);
}

}  // namespace

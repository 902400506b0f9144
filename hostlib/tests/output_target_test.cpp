// The output model: every way a host names an output parses here, in one
// place, and opening it keeps the rules: nothing is created under /dev, the
// object opened is the object checked, and no open waits on a stop request.
#include "hostlib/outputs/output_target.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostlib/core/stop_request.h"
#include "hostlib/printers/printer_choice.h"
#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::host::ErrorKind;
using vorl::host::OutputRequest;
using vorl::host::OutputRole;
using vorl::host::OutputSource;
using vorl::host::OutputTarget;
using vorl::test::TempDir;

const vorl::host::OutputKind *kindNamed(std::string_view name) {
    const vorl::host::OutputKind *kind = vorl::host::outputKindNamed(name);
    EXPECT_NE(kind, nullptr) << name;
    return kind;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

TEST(OutputTarget, EveryNameParsesToOneKind) {
    TempDir dir;
    std::ofstream(dir / "old.prn") << "x";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const struct {
        OutputRequest request;
        std::string_view kind;
        OutputRole role;
        const char *path;
    } cases[] = {
        {{std::nullopt, std::nullopt, "cap.prn"}, "virtual", OutputRole::virtualPrinter, "cap.prn"},
        {{"cups:office", std::nullopt, "cap.prn"}, "cups", OutputRole::printer, "office"},
        {{std::nullopt, "office", "cap.prn"}, "cups", OutputRole::printer, "office"},
        {{"/dev/null", std::nullopt, ""}, "device", OutputRole::printer, "/dev/null"},
        {{dir / "pipe", std::nullopt, ""}, "fifo", OutputRole::printer, nullptr},
        {{dir / "old.prn", std::nullopt, ""}, "file", OutputRole::file, nullptr},
        {{dir / "new.prn", std::nullopt, ""}, "file", OutputRole::file, nullptr},
    };
    for (const auto &c : cases) {
        Error error;
        const std::optional<OutputTarget> target = vorl::host::parseOutput(c.request, &error);
        ASSERT_TRUE(target) << error.message;
        EXPECT_EQ(target->kind->name(), c.kind) << target->path;
        EXPECT_EQ(vorl::host::plannedRole(*target), c.role) << target->path;
        if (c.path != nullptr) {
            EXPECT_EQ(target->path, c.path);
        }
    }
    Error error;
    const std::optional<OutputTarget> capture = vorl::host::parseOutput({std::nullopt, std::nullopt, "a.txt"}, &error);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->listing, "a.listing.txt");
}

TEST(OutputTarget, NamesThatCannotBeAnOutputAreRefused) {
    TempDir dir;
    ASSERT_EQ(::symlink((dir / "nothing").c_str(), (dir / "dangling").c_str()), 0);
    const struct {
        OutputRequest request;
        ErrorKind kind;
        const char *message;
    } cases[] = {
        {{"out.prn", "office", ""}, ErrorKind::usage, "--queue and -o name two printers"},
        {{"cups:a", "b", ""}, ErrorKind::usage, "give the queue once"},
        {{"cups:", std::nullopt, ""}, ErrorKind::usage, "cups: needs the name of a queue"},
        {{"", std::nullopt, ""}, ErrorKind::usage, "an empty output"},
        {{dir.path(), std::nullopt, ""}, ErrorKind::usage, "is a directory"},
        {{dir / "dangling", std::nullopt, ""}, ErrorKind::usage, "a symbolic link to nothing"},
    };
    for (const auto &c : cases) {
        Error error;
        EXPECT_FALSE(vorl::host::parseOutput(c.request, &error));
        EXPECT_EQ(error.kind, c.kind) << error.message;
        EXPECT_TRUE(contains(error.message, c.message)) << error.message;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nothing"));
}

// A printer that is unplugged has no node: the path is refused with what
// to check, and nothing appears there (a file would also keep the kernel
// from making the node when the printer comes back).
TEST(OutputTarget, NothingIsEverCreatedUnderDev) {
    // /dev/shm, a tmpfs every Linux system mounts: a directory under /dev
    // the test may write to.
    const TempDir dev("/dev/shm");
    ASSERT_EQ(::mkdir((dev / "usb").c_str(), 0755), 0);
    std::ofstream(dev / "usb/lp7") << "left by a program when the printer was not there";
    TempDir dir;
    ASSERT_EQ(::symlink((dev / "usb/lp1").c_str(), (dir / "printer").c_str()), 0);
    const struct {
        std::string path;
        const char *message;
    } cases[] = {
        {dev / "usb/lp1", "nothing is ever created under /dev"},
        {dev / "lp0", "nothing is ever created under /dev"},
        {dev / "missing/lp0", "nothing is ever created under /dev"},
        {dir / "printer", "nothing is ever created under /dev"},  // a link to a missing node
        {dev / "usb/lp7", "is a regular file, not a printer"},
    };
    for (const auto &c : cases) {
        Error error;
        EXPECT_FALSE(vorl::host::parseOutput({c.path, std::nullopt, ""}, &error)) << c.path;
        EXPECT_EQ(error.kind, ErrorKind::printer) << c.path;
        EXPECT_TRUE(contains(error.message, c.message)) << error.message;
    }
    EXPECT_FALSE(std::filesystem::exists(dev / "usb/lp1"));
    EXPECT_FALSE(std::filesystem::exists(dev / "lp0"));
    EXPECT_FALSE(std::filesystem::exists(dev / "missing"));

    // Checked as missing, then gone again before the open: still nothing made.
    Error error;
    OutputTarget target;
    target.kind = kindNamed("device");
    target.path = dev / "usb/lp2";
    EXPECT_FALSE(vorl::host::openTarget(target, {}, &error));
    EXPECT_TRUE(contains(error.message, "nothing is ever created under /dev")) << error.message;
    target.kind = kindNamed("file");
    EXPECT_FALSE(vorl::host::openTarget(target, {}, &error));
    EXPECT_FALSE(std::filesystem::exists(dev / "usb/lp2"));
}

// The path is checked, then swapped for a FIFO nobody reads: the open does
// not hang in open(2) waiting for a reader, and refuses what it found.
TEST(OutputTarget, TheObjectOpenedIsTheObjectChecked) {
    TempDir dir;
    Error error;
    const std::optional<OutputTarget> planned = vorl::host::parseOutput({dir / "job.prn", std::nullopt, ""}, &error);
    ASSERT_TRUE(planned);
    ASSERT_EQ(planned->kind->name(), "file");
    ASSERT_EQ(::mkfifo((dir / "job.prn").c_str(), 0600), 0);
    EXPECT_FALSE(vorl::host::openTarget(*planned, {}, &error));
    EXPECT_EQ(error.kind, ErrorKind::printer);
    EXPECT_TRUE(contains(error.message, "changed")) << error.message;

    // A file planned as a device is refused as well.
    std::ofstream(dir / "plain") << "x";
    OutputTarget device;
    device.kind = kindNamed("device");
    device.path = dir / "plain";
    EXPECT_FALSE(vorl::host::openTarget(device, {}, &error));
    EXPECT_TRUE(contains(error.message, "changed between its check and its opening")) << error.message;
}

// A FIFO nobody reads is waited for, but never past a stop request.
TEST(OutputTarget, WaitingForAReaderEndsAtAStopRequest) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    Error error;
    const std::optional<OutputTarget> target = vorl::host::parseOutput({dir / "pipe", std::nullopt, ""}, &error);
    ASSERT_TRUE(target);
    vorl::host::requestStop();
    const std::unique_ptr<vorl::host::PrinterOutput> output = vorl::host::openTarget(*target, {}, &error);
    vorl::host::clearStopRequest();
    EXPECT_FALSE(output);
    EXPECT_EQ(error.kind, ErrorKind::cancelled);
    EXPECT_TRUE(contains(error.message, "nothing was sent")) << error.message;
}

// A run that sends nothing leaves an existing file as it was and creates none.
TEST(OutputTarget, AFileIsReplacedOnlyWhenBytesAreSent) {
    TempDir dir;
    std::ofstream(dir / "keep.prn") << "precious";
    for (const char *name : {"keep.prn", "new.prn"}) {
        Error error;
        const std::optional<OutputTarget> target = vorl::host::parseOutput({dir / name, std::nullopt, ""}, &error);
        ASSERT_TRUE(target);
        std::unique_ptr<vorl::host::PrinterOutput> output = vorl::host::openTarget(*target, {}, &error);
        ASSERT_TRUE(output) << error.message;
        EXPECT_TRUE(output->finish(&error)) << error.message;
    }
    std::ifstream kept(dir / "keep.prn");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
    EXPECT_FALSE(std::filesystem::exists(dir / "new.prn"));

    Error error;
    const std::optional<OutputTarget> target = vorl::host::parseOutput({dir / "keep.prn", std::nullopt, ""}, &error);
    ASSERT_TRUE(target);
    std::unique_ptr<vorl::host::PrinterOutput> output = vorl::host::openTarget(*target, {}, &error);
    ASSERT_TRUE(output);
    const uint8_t job[] = {0x1B, 0x40};
    ASSERT_EQ(output->write(job, 2), 2);
    EXPECT_TRUE(output->finish(&error)) << error.message;
    std::ifstream replaced(dir / "keep.prn", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "\x1B@");
}

TEST(OutputTarget, DescribedAndAnnouncedByKind) {
    const struct {
        std::string_view kind;
        const char *path;
        const char *described;
        const char *announced;
    } cases[] = {
        {"virtual", "c.prn", "the virtual printer", "output: virtual printer"},
        {"device", "/dev/usb/lp0", "the printer at /dev/usb/lp0", "output: /dev/usb/lp0"},
        {"fifo", "/run/p", "the pipe /run/p", "the printer behind it receives the jobs"},
        {"file", "j.prn", "the file j.prn", "nothing reaches a printer until it is sent"},
        {"cups", "office", "the CUPS queue office", "output: CUPS queue office"},
    };
    for (const auto &c : cases) {
        OutputTarget target;
        target.kind = kindNamed(c.kind);
        target.path = c.path;
        EXPECT_EQ(vorl::host::describeTarget(target), c.described);
        EXPECT_TRUE(contains(vorl::host::announceTarget(target), c.announced)) << vorl::host::announceTarget(target);
    }
    OutputTarget configured;
    configured.kind = kindNamed("device");
    configured.path = "/dev/usb/lp0";
    configured.origin = "the default from ~/.config/vorl/config";
    EXPECT_TRUE(contains(vorl::host::announceTarget(configured), "(the default from ~/.config/vorl/config)"));
}

}  // namespace

namespace {

// Every kind named from every place a host takes it (-o, --queue,
// VORL_PRINTER, the config file) is the same target: the same kind, role
// and announcement, and the web wizard's words for it are its own (no kind
// is called the virtual printer but the virtual printer).
TEST(OutputTarget, EveryKindFromEverySourceHasOneRoleAndAnnouncement) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "xdg").c_str(), 1);
    std::filesystem::create_directories(dir / "xdg/vorl");
    const struct {
        std::string value;
        const char *kind;
        OutputRole role;
        const char *announced;
        const char *served;  // in the start page's sentence
    } kinds[] = {
        {"/dev/null", "device", OutputRole::printer, "output: /dev/null \u2014 it discards what it receives",
         "/dev/null, which discards what it receives"},
        {dir / "pipe", "fifo", OutputRole::printer, "the printer behind it receives the jobs", "the pipe"},
        {dir / "job.prn", "file", OutputRole::file, "nothing reaches a printer until it is sent", "the file"},
        {"cups:office", "cups", OutputRole::printer, "output: CUPS queue office", "the CUPS queue office"},
    };
    enum Source { option, queueOption, environment, configFile };
    for (const auto &k : kinds) {
        for (const Source source : {option, queueOption, environment, configFile}) {
            if (source == queueOption && std::string_view(k.kind) != "cups") continue;
            vorl::host::OutputRequest request{std::nullopt, std::nullopt, "cap.prn"};
            ::unsetenv("VORL_PRINTER");
            std::ofstream(dir / "xdg/vorl/config") << "";
            if (source == option) request.output = k.value;
            if (source == queueOption) request.queue = k.value.substr(5);
            if (source == environment) ::setenv("VORL_PRINTER", k.value.c_str(), 1);
            if (source == configFile) std::ofstream(dir / "xdg/vorl/config") << "printer = " << k.value << "\n";
            Error error;
            const std::optional<OutputTarget> target =
                vorl::host::choosePrinter(request, vorl::host::WithoutPrinter::refuse, &error);
            const std::string what = k.value + " from source " + std::to_string(source);
            ASSERT_TRUE(target) << what << ": " << error.message;
            EXPECT_EQ(target->kind->name(), k.kind) << what;
            EXPECT_EQ(vorl::host::plannedRole(*target), k.role) << what;
            EXPECT_FALSE(target->kind->isStandardOutput()) << what;
            const std::string announced = vorl::host::announceTarget(*target);
            EXPECT_TRUE(contains(announced, k.announced)) << what << ": " << announced;
            EXPECT_EQ(contains(announced, "(the default from"), source == environment || source == configFile)
                << what << ": " << announced;
            EXPECT_TRUE(contains(target->kind->whereJobsGo(*target), k.served)) << what;
            EXPECT_TRUE(contains(target->kind->bar(*target), k.served)) << what;
        }
    }
    ::unsetenv("VORL_PRINTER");
    ::unsetenv("XDG_CONFIG_HOME");

    // Standard output: the host is told so; a file behind it is a file.
    Error error;
    const std::optional<OutputTarget> out = vorl::host::parseOutput({"-", std::nullopt, ""}, &error);
    ASSERT_TRUE(out) << error.message;
    EXPECT_TRUE(out->kind->isStandardOutput());
    EXPECT_EQ(vorl::host::targetName(*out), "-");
    // The names of a descriptor are that descriptor, from every source; only
    // descriptor 1 is the program's standard output.
    const int fd = ::open((dir / "log.prn").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string n = std::to_string(fd);
    const struct {
        std::string value;
        const char *name;  // targetName: what --json and the history say
        bool standardOutput;
        std::string announced;
    } descriptors[] = {
        {"-", "-", true, "stdout"},
        {"/dev/stdout", "-", true, "stdout"},
        {"/dev/fd/" + n, "", false, "output: the file /dev/fd/" + n},
        {"/proc/self/fd/" + n, "", false, "output: the file /dev/fd/" + n},
    };
    for (const auto &d : descriptors) {
        for (const OutputSource source : {OutputSource::commandLine, OutputSource::environment}) {
            const std::optional<OutputTarget> target = vorl::host::parseOutputValue(d.value, source, &error);
            ASSERT_TRUE(target) << d.value << ": " << error.message;
            EXPECT_EQ(target->kind->name(), "stdout") << d.value;
            EXPECT_EQ(vorl::host::targetName(*target), *d.name != 0 ? d.name : "/dev/fd/" + n) << d.value;
            EXPECT_EQ(target->kind->writesStandardOutput(*target), d.standardOutput) << d.value;
            EXPECT_TRUE(contains(vorl::host::announceTarget(*target), d.announced)) << d.value;
        }
    }
    ::close(fd);
    // The kinds no value names say what they are, never another kind's words.
    for (const vorl::host::OutputKind *kind : vorl::host::outputKinds()) {
        OutputTarget target;
        target.kind = kind;
        target.path = "x";
        const bool virtualPrinter = kind->name() == "virtual";
        EXPECT_EQ(contains(kind->whereJobsGo(target), "virtual printer"), virtualPrinter) << kind->name();
        EXPECT_EQ(contains(kind->bar(target), "virtual printer"), virtualPrinter) << kind->name();
    }
}

// The help texts list the values of the registered kinds.
TEST(OutputTarget, HelpListsEveryKindThatAValueNames) {
    const std::string all = vorl::host::outputValuesHelp(true);
    const std::string withoutStdout = vorl::host::outputValuesHelp(false);
    for (const vorl::host::OutputKind *kind : vorl::host::outputKinds()) {
        if (kind->valueHelp() == nullptr) continue;
        EXPECT_TRUE(contains(all, kind->valueHelp())) << all;
        EXPECT_EQ(contains(withoutStdout, kind->valueHelp()), !kind->isStandardOutput()) << withoutStdout;
    }
}

}  // namespace

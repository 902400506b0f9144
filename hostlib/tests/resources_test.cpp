// What may be a resource (a regular file that reads; every other kind of
// file refused with the reason, without waiting on a FIFO), and an output
// that is one of the resources, by any name, refused.
#include "hostlib/session/resources.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using vorl::host::Error;
using vorl::test::TempDir;

// Each refused path fails for a different reason, and both checkResourceFile and
// isReadableResource must turn it down; the one plain file at the end shows that the check does
// not refuse everything.
TEST(ResourceFile, OnlyARegularFileThatReadsIsAResource) {
    TempDir dir;
    { std::ofstream(dir / "sheet.prn") << "data"; }
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: opening it would block
    struct Case {
        std::string path;
        std::string reason;
    };
    // The paths lean on the setup above: "sheet.prn/x" gives "Not a directory" only because
    // sheet.prn exists as a regular file, and missing.prn must never be created.
    const Case cases[] = {
        {dir / "missing.prn", "cannot read the file: No such file or directory"},
        {dir.path(), "cannot read the file: Is a directory"},
        {dir / "sheet.prn/x", "cannot read the file: Not a directory"},
        {dir / "fifo", "a pipe, not a regular file; its data can be read only once: save it to a file first"},
        {"/dev/zero", "a character device, not a regular file"},
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(vorl::host::checkResourceFile(c.path, &error)) << c.path;
        EXPECT_EQ(error.kind, vorl::host::ErrorKind::usage);
        // rfind with position 0 can match only at the start, so the message must begin with the
        // reason but may go on after it.
        EXPECT_EQ(error.message.rfind(c.reason, 0), 0u) << c.path << ": " << error.message;
        EXPECT_FALSE(vorl::host::isReadableResource(c.path));
    }
    Error error;
    EXPECT_TRUE(vorl::host::checkResourceFile(dir / "sheet.prn", &error)) << error.message;
}

TEST(OutputNotResource, TheSameFileByAnyNameIsRefused) {
    TempDir dir;
    { std::ofstream(dir / "sheet.prn") << "data"; }
    { std::ofstream(dir / "other.prn") << "data"; }
    ASSERT_EQ(::symlink((dir / "sheet.prn").c_str(), (dir / "link.prn").c_str()), 0);
    // A hard link has no target path to resolve, so comparing resolved names would miss it; only
    // the file's identity (device and inode) shows that it is sheet.prn.
    ASSERT_EQ(::link((dir / "sheet.prn").c_str(), (dir / "hard.prn").c_str()), 0);
    vorl::host::Resources resources;
    resources.sheetColor = dir / "sheet.prn";
    // Named but never created, so the loop over accepted names can show that an output with the
    // path of an absent resource is allowed.
    resources.catalogue = dir / "not-there.cat";

    for (const std::string name : {"sheet.prn", "link.prn", "hard.prn"}) {
        Error error;
        EXPECT_FALSE(vorl::host::checkOutputNotResource("the capture", dir / name, resources, &error)) << name;
        EXPECT_EQ(error.message, "the capture " + (dir / name) + " is the same file as the color sheet data " +
                                     resources.sheetColor + " (slot 3); an output can never be one of the resources");
    }
    for (const std::string name : {"other.prn", "new.prn", "not-there.cat"}) {
        EXPECT_TRUE(vorl::host::checkOutputNotResource("the output", dir / name, resources, nullptr)) << name;
    }

    // Standard output redirected onto a resource: `... -o - >> sheet.prn`.
    const int fd = ::open((dir / "hard.prn").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Error error;
    // Here the check gets a descriptor instead of a path, so the match has to come from the open
    // file itself, opened through its hard link.
    EXPECT_FALSE(vorl::host::checkOutputNotResource("the output", fd, resources, &error));
    EXPECT_NE(error.message.find("is the same file as the color sheet data"), std::string::npos) << error.message;
    ::close(fd);
}

}  // namespace

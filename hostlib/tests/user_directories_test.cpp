// The directories of a user file: every missing one made, owner-only; what
// stands in the way of one is named.
#include "hostlib/userfiles/user_directories.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using vorl::test::TempDir;

TEST(UserDirectories, EveryMissingDirectoryIsMadeForItsOwnerOnly) {
    TempDir dir;
    vorl::host::Error error;
    ASSERT_TRUE(vorl::host::makeParentDirectories(dir / "state/vorl/history", &error)) << error.message;
    for (const std::string &made : {dir / "state", dir / "state/vorl"}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    struct stat file {};
    EXPECT_NE(::stat((dir / "state/vorl/history").c_str(), &file), 0);  // the file itself is not made
    // Again, with everything there: nothing to do.
    EXPECT_TRUE(vorl::host::makeParentDirectories(dir / "state/vorl/history", &error)) << error.message;
}

TEST(UserDirectories, AFileInTheWayIsNamed) {
    TempDir dir;
    std::ofstream(dir / "state") << "not a directory";
    vorl::host::Error error;
    EXPECT_FALSE(vorl::host::makeParentDirectories(dir / "state/vorl/history", &error));
    EXPECT_EQ(error.kind, vorl::host::ErrorKind::input);
    EXPECT_EQ(error.message, "cannot make the directory " + dir / "state/vorl" + ": Not a directory");
}

}  // namespace

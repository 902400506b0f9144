// One output, one run: a second open of the same file (as another process
// would have) is refused while the lock is held, with the holder's pid, and
// taken once it is released.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "hostlib/outputs/output_lock.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(OutputLock, ExclusiveUntilReleased) {
    vorl::test::TempDir dir;
    std::ofstream(dir / "job.prn") << "x";
    const int first = ::open((dir / "job.prn").c_str(), O_WRONLY | O_CLOEXEC);
    const int second = ::open((dir / "job.prn").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    vorl::host::Error error;
    {
        const auto held = vorl::host::lockOutput(first, "job.prn", &error);
        ASSERT_NE(held, nullptr) << error.message;
        EXPECT_EQ(vorl::host::lockOutput(second, "job.prn", &error), nullptr);
        EXPECT_EQ(error.kind, vorl::host::ErrorKind::printer);
        EXPECT_EQ(error.message, "job.prn: the printer is in use by another vorl (pid " + std::to_string(::getpid()) +
                                     "); nothing was sent");
    }
    EXPECT_NE(vorl::host::lockOutput(second, "job.prn", &error), nullptr);
    ::close(first);
    ::close(second);
}

}  // namespace

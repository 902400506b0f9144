// The services lent to the plug-in: files by bounded handles (null, missing
// and directory paths fail), a seek that works, and the clock taken from
// SOURCE_DATE_EPOCH as UTC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host_services.h"
#include "temp_dir.h"

namespace {

constexpr const char *kEpoch = "1205589909";  // 2008-03-15 14:05:09 UTC

TEST(HostServices, FilesOpenReadSeekAndCloseByHandle) {
    vorl::test::TempDir dir;
    { std::ofstream(dir / "data.bin") << "abcdef"; }
    const HostServices services = vorl::host::hostServices();
    EXPECT_LT(services.resOpen(nullptr), 0);
    EXPECT_LT(services.resOpen((dir / "missing").c_str()), 0);
    EXPECT_LT(services.resOpen(dir.path().c_str()), 0);

    const int32_t handle = services.resOpen((dir / "data.bin").c_str());
    ASSERT_GE(handle, 0);
    char buffer[4] = {};
    EXPECT_EQ(services.resRead(handle, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(services.resSeek(handle, 1, SEEK_SET), 1);
    EXPECT_EQ(services.resRead(handle, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "bcde");
    EXPECT_EQ(services.resRead(handle, buffer, 4), 1);
    EXPECT_EQ(services.resRead(handle, buffer, 4), 0);
    EXPECT_EQ(services.resClose(handle), 0);
    EXPECT_LT(services.resClose(handle), 0);
    EXPECT_LT(services.resRead(handle, buffer, 1), 0);
    EXPECT_EQ(vorl::host::openResourceHandles(), 0);
}

TEST(HostServices, HandlesAreBoundedAndAllClosed) {
    vorl::test::TempDir dir;
    { std::ofstream(dir / "data.bin") << "x"; }
    const HostServices services = vorl::host::hostServices();
    int opened = 0;
    while (services.resOpen((dir / "data.bin").c_str()) >= 0 && opened < 1000) ++opened;
    EXPECT_GT(opened, 1);
    EXPECT_LT(opened, 1000);
    EXPECT_EQ(vorl::host::openResourceHandles(), opened);
    EXPECT_EQ(vorl::host::closeAllResources(), opened);
    EXPECT_EQ(vorl::host::openResourceHandles(), 0);
}

TEST(HostServices, ClockFollowsSourceDateEpochAsUtc) {
    ::setenv("SOURCE_DATE_EPOCH", kEpoch, 1);
    ::setenv("TZ", "America/New_York", 1);
    LocalTime time{};
    vorl::host::hostServices().getLocalTime(&time);
    EXPECT_EQ(time.year, 2008);
    EXPECT_EQ(time.month, 3);
    EXPECT_EQ(time.day, 15);
    EXPECT_EQ(time.hour, 14);
    EXPECT_EQ(time.minute, 5);
    EXPECT_EQ(time.second, 9);
    vorl::host::Error error;
    ::setenv("SOURCE_DATE_EPOCH", "12x", 1);
    EXPECT_FALSE(vorl::host::sourceDateEpoch(&error));
    EXPECT_EQ(error.kind, vorl::host::ErrorKind::usage);
    EXPECT_NE(error.message.find("not a count of seconds"), std::string::npos);
    ::unsetenv("SOURCE_DATE_EPOCH");
    ::unsetenv("TZ");
    EXPECT_FALSE(vorl::host::sourceDateEpoch(&error));
}

}  // namespace

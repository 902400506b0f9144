// The services lent to the plug-in: files by bounded handles (null, missing
// and directory paths fail, as do FIFOs and devices, without waiting), a
// seek that works, reads served from a buffer and never beyond the size at
// open, files that change while open reported, skipped reads that count a
// file without reading it, and the clock taken from SOURCE_DATE_EPOCH as UTC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "hostlib/session/host_services.h"
#include "hostlib/session/session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_host.h"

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

TEST(HostServices, OnlyRegularFilesOpenAndNoneMakesThemWait) {
    vorl::test::TempDir dir;
    // No writer: a plain open of it would block for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const HostServices services = vorl::host::hostServices();
    for (const std::string &path : {dir / "fifo", std::string("/dev/zero"), std::string("/dev/urandom"), dir.path()}) {
        EXPECT_LT(services.resOpen(path.c_str()), 0) << path;
    }
    EXPECT_EQ(vorl::host::openResourceHandles(), 0);
}

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// One byte a call, as the plug-in reads the catalogue: one read(2) per 64 KiB.
TEST(HostServices, OneByteReadsComeFromTheBuffer) {
    vorl::test::TempDir dir;
    const std::string bytes = pattern(200 * 1024 + 3);
    { std::ofstream(dir / "data.bin", std::ios::binary) << bytes; }
    const HostServices services = vorl::host::hostServices();
    const uint64_t before = vorl::host::resourceReadCalls();
    const int32_t handle = services.resOpen((dir / "data.bin").c_str());
    ASSERT_GE(handle, 0);
    std::string read;
    char byte = 0;
    while (services.resRead(handle, &byte, 1) == 1) read += byte;
    EXPECT_EQ(services.resRead(handle, &byte, 1), 0);
    services.resClose(handle);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(vorl::host::resourceReadCalls() - before, 4u);  // ceil(200 KiB / 64 KiB), none at the end
    EXPECT_TRUE(vorl::host::takeResourceChanges().empty());
}

// Reads of any size, straddling the 64 KiB buffer or larger than it, give
// the file's bytes in order with one read(2) per 64 KiB.
TEST(HostServices, ReadsOfAnySizeGiveTheFileInOrder) {
    vorl::test::TempDir dir;
    const std::string bytes = pattern(200 * 1024 + 3);
    { std::ofstream(dir / "data.bin", std::ios::binary) << bytes; }
    const HostServices services = vorl::host::hostServices();
    for (const int32_t size : {1, 500, 512, 65535, 70000}) {
        const uint64_t before = vorl::host::resourceReadCalls();
        const int32_t handle = services.resOpen((dir / "data.bin").c_str());
        ASSERT_GE(handle, 0);
        std::string read;
        std::vector<char> buffer(static_cast<size_t>(size));
        for (int32_t got; (got = services.resRead(handle, buffer.data(), size)) > 0;) read.append(buffer.data(), got);
        EXPECT_EQ(services.resRead(handle, buffer.data(), size), 0);
        services.resClose(handle);
        EXPECT_EQ(read, bytes) << size;
        EXPECT_EQ(vorl::host::resourceReadCalls() - before, 4u) << size;
    }
}

// A file opened while reads are skipped ends at its first read, and what it
// had left at its size at open is counted instead; nothing is read, a file
// that cannot be opened still fails, and the mode ends as it was set.
TEST(HostServices, SkippedReadsEndAtOnceAndCountWhatWasLeft) {
    vorl::test::TempDir dir;
    const HostServices services = vorl::host::hostServices();
    struct Case {
        size_t size;
        int32_t seekTo;  // before the read; -1: none
        uint64_t counted;
    };
    const Case cases[] = {{0, -1, 0},         {1, -1, 1},          {511, -1, 511}, {513, -1, 513},
                          {65537, -1, 65537}, {70000, 100, 69900}, {10, 20, 0}};
    vorl::host::setResourceReadsSkipped(true);
    for (const Case &c : cases) {
        { std::ofstream(dir / "sheet.prn", std::ios::binary) << pattern(c.size); }
        const uint64_t reads = vorl::host::resourceReadCalls();
        const uint64_t skipped = vorl::host::skippedResourceBytes();
        const int32_t handle = services.resOpen((dir / "sheet.prn").c_str());
        ASSERT_GE(handle, 0);
        if (c.seekTo >= 0) {
            EXPECT_EQ(services.resSeek(handle, c.seekTo, SEEK_SET), c.seekTo);
        }
        char buffer[512];
        EXPECT_EQ(services.resRead(handle, buffer, 0), 0);
        EXPECT_EQ(services.resRead(handle, buffer, sizeof buffer), 0) << c.size;
        EXPECT_EQ(services.resRead(handle, buffer, sizeof buffer), 0) << c.size;
        EXPECT_EQ(services.resClose(handle), 0);
        EXPECT_EQ(vorl::host::skippedResourceBytes() - skipped, c.counted) << c.size;
        EXPECT_EQ(vorl::host::resourceReadCalls(), reads) << c.size;
    }
    const uint64_t skipped = vorl::host::skippedResourceBytes();
    EXPECT_LT(services.resOpen((dir / "missing.prn").c_str()), 0);
    vorl::host::setResourceReadsSkipped(false);
    EXPECT_EQ(vorl::host::skippedResourceBytes(), skipped);
    EXPECT_TRUE(vorl::host::takeResourceChanges().empty());

    const int32_t handle = services.resOpen((dir / "sheet.prn").c_str());
    char buffer[16];
    EXPECT_EQ(services.resRead(handle, buffer, sizeof buffer), 10);
    services.resClose(handle);
}

// The size at open bounds what is served; a file that grows or shrinks
// while open is reported once, at close, with both sizes.
TEST(HostServices, FilesThatChangeWhileOpenAreServedWithinTheirSizeAndReported) {
    vorl::test::TempDir dir;
    const std::string bytes = pattern(100 * 1024);
    const std::string path = dir / "sheet.prn";
    const HostServices services = vorl::host::hostServices();
    char buffer[4096];
    const auto readAll = [&](int32_t handle) {
        std::string read;
        for (int32_t got; (got = services.resRead(handle, buffer, sizeof buffer)) > 0;) read.append(buffer, got);
        return read;
    };

    { std::ofstream(path, std::ios::binary) << bytes; }
    int32_t handle = services.resOpen(path.c_str());
    { std::ofstream(path, std::ios::binary | std::ios::app) << std::string(300 * 1024, 'x'); }
    EXPECT_EQ(readAll(handle), bytes);
    services.resClose(handle);
    std::vector<vorl::host::ResourceChange> changes = vorl::host::takeResourceChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].path, path);
    EXPECT_EQ(changes[0].sizeAtOpen, 100u * 1024);
    EXPECT_EQ(changes[0].sizeAtClose, 400u * 1024);

    { std::ofstream(path, std::ios::binary) << bytes; }
    handle = services.resOpen(path.c_str());
    EXPECT_EQ(services.resRead(handle, buffer, 10), 10);  // the first 64 KiB are in the buffer now
    ASSERT_EQ(::truncate(path.c_str(), 70 * 1024), 0);
    EXPECT_EQ(readAll(handle), bytes.substr(10, 70 * 1024 - 10));
    services.resClose(handle);
    changes = vorl::host::takeResourceChanges();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].sizeAtClose, 70u * 1024);
    EXPECT_TRUE(vorl::host::takeResourceChanges().empty());
}

// The real plug-in reads the shipped catalogue (to its end in English) one
// byte a call: the services turn that into one read(2) per 64 KiB.
// In a language with translations the catalogue costs a read(2) per 64 KiB;
// in English (language 0, the key column) it is not read at all.
TEST(HostServices, TheShippedCatalogueCostsAReadPer64KiB) {
    const std::string catalogue = std::string(VORL_DATA_DIR) + "/vorl.cat";
    struct stat info {};
    ASSERT_EQ(::stat(catalogue.c_str(), &info), 0);
    const std::unique_ptr<vorl::host::Plugin> loaded = vorl::test::loadPlugin();
    vorl::host::Plugin &plugin = *loaded;
    for (const int32_t language : {0, 1}) {
        const uint64_t before = vorl::host::resourceReadCalls();
        {
            vorl::host::Session session(plugin);
            vorl::host::Resources resources;
            resources.catalogue = catalogue;
            vorl::host::Error error;
            ASSERT_TRUE(session.start(language, resources, &error)) << error.message;
        }
        const uint64_t reads = vorl::host::resourceReadCalls() - before;
        if (language == 0) {
            EXPECT_EQ(reads, 0u);
            continue;
        }
        EXPECT_GE(reads, 1u);
        EXPECT_LE(reads, static_cast<uint64_t>(info.st_size) / (64 * 1024) + 1)
            << "the catalogue is " << info.st_size << " bytes";
    }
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

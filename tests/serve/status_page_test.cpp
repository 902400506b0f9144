// The printer's status on the start page: which reasons make the notice
// above the buttons, that nothing the printer says becomes markup, and the
// cache that reads the status on a thread of its own.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdlib>

#include "apps/serve/status_cache.h"
#include "hostlib/status/status_readers.h"
#include "apps/serve/status_html.h"
#include "hostlib/outputs/output_target.h"

namespace vorl::serve {
namespace {

host::Supply supply(const char *name, int level, host::LevelMeaning meaning = host::LevelMeaning::percent) {
    host::Supply out;
    out.name = name;
    out.level = level;
    out.meaning = meaning;
    return out;
}

TEST(StatusNotice, OnlyWhatAPersonShouldActOnBeforeAWizard) {
    const struct {
        host::PrinterState state;
        std::optional<bool> accepting;
        std::vector<std::string> reasons;
        std::vector<host::Supply> supplies;
        std::vector<std::string> shown;  // in the notice; none: no notice
    } cases[] = {
        {host::PrinterState::idle, true, {}, {supply("Black", 81)}, {}},
        {host::PrinterState::idle, true, {"media-empty-error"}, {}, {"out of paper (error)"}},
        // Without a suffix a reason is an error; "-report" only says something.
        {host::PrinterState::idle, {}, {"media-empty"}, {}, {"out of paper"}},
        {host::PrinterState::idle, {}, {"door-open-report", "marker-supply-low-warning"}, {}, {}},
        {host::PrinterState::processing, {}, {"cover-open-warning", "x-vendor-error"}, {}, {"cover open (warning)"}},
        {host::PrinterState::stopped, false, {"paused"}, {}, {"the queue is stopped", "the queue takes no jobs"}},
        // 0 % is empty; a level kept as a meaning is not a number.
        {host::PrinterState::idle,
         {},
         {},
         {supply("Cyan", 0), supply("Magenta", 0, host::LevelMeaning::unknown),
          supply("Yellow", 0, host::LevelMeaning::someRemaining)},
         {"Cyan is empty"}},
    };
    for (const auto &c : cases) {
        host::PrinterStatus status;
        status.source = host::StatusSource::cups;
        status.state = c.state;
        status.accepting = c.accepting;
        status.reasons = c.reasons;
        status.supplies = c.supplies;
        const std::string notice = statusNotice(status);
        const std::string what = c.reasons.empty() ? "no reason" : c.reasons.front();
        EXPECT_EQ(notice.empty(), c.shown.empty()) << what << ": " << notice;
        size_t items = 0;
        for (size_t at = notice.find("<li>"); at != std::string::npos; at = notice.find("<li>", at + 1)) ++items;
        EXPECT_EQ(items, c.shown.size()) << what << ": " << notice;
        for (const std::string &words : c.shown) EXPECT_NE(notice.find(words), std::string::npos) << notice;
        // A reason in the notice is not listed again in the status block.
        for (const std::string &words : c.shown) {
            EXPECT_EQ(statusSection(status).find("<li>" + words), std::string::npos) << words;
        }
    }
}

TEST(StatusSection, WhatThePrinterSaysNeverBecomesMarkup) {
    host::PrinterStatus status;
    status.source = host::StatusSource::cups;
    status.state = host::PrinterState::idle;
    status.message = "<script>alert(1)</script>";
    status.reasons = {"x-<b>-warning"};
    host::Supply cyan = supply(
        "Cy\x01"
        "an<img src=x>",
        40);
    cyan.color = "#00ffff";
    status.supplies = {cyan, supply("Waste", 70), supply("Photo", 0, host::LevelMeaning::notAvailable)};
    status.notes = {"note \x1b[31m<i>"};
    const std::string html = statusSection(status);
    for (const char *raw : {"<script", "<img", "<b>", "<i>", "\x01", "\x1b"}) {
        EXPECT_EQ(html.find(raw), std::string::npos) << raw << " in " << html;
    }
    // The bar is drawn in the supply's colour, as an attribute (no inline style).
    EXPECT_NE(html.find("width=\"40\" height=\"10\" fill=\"#00ffff\"/>"), std::string::npos) << html;
    EXPECT_NE(html.find("class=\"supply-fill uncoloured\" width=\"70\" height=\"10\"/>"), std::string::npos) << html;
    EXPECT_EQ(html.find("style="), std::string::npos) << html;
    // A level that is a meaning has its words and no bar.
    const size_t photo = html.find("Photo");
    ASSERT_NE(photo, std::string::npos);
    EXPECT_EQ(html.find("<svg", photo), std::string::npos) << html;
    EXPECT_NE(html.find("not available", photo), std::string::npos) << html;
}

TEST(StatusCache, ReadsAgainAfterAWizardAndShowsNothingForAFile) {
    ::setenv(host::kVirtualLevelsVariable, "cyan=4", 1);
    host::Error error;
    const std::optional<host::OutputTarget> printer =
        host::parseOutput({.output = {}, .queue = {}, .capture = "capture.prn"}, &error);
    ASSERT_TRUE(printer) << error.message;
    StatusCache cache(*printer);
    const std::optional<host::PrinterStatus> status = cache.current(1, std::chrono::seconds(10));
    ASSERT_TRUE(status);
    ASSERT_EQ(status->supplies.size(), 4u);
    EXPECT_EQ(status->supplies[1].level, 4);
    // Asked again at once at the same sequence: the status kept, no new read.
    ::setenv(host::kVirtualLevelsVariable, "cyan=9", 1);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(cache.current(1, std::chrono::seconds(10)).value().supplies[1].level, 4);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    // A wizard ran since (a new sequence): read again, and waited for.
    EXPECT_EQ(cache.current(5, std::chrono::seconds(10)).value().supplies[1].level, 9);
    ::unsetenv(host::kVirtualLevelsVariable);

    const std::optional<host::OutputTarget> file =
        host::parseOutput({.output = "job.prn", .queue = {}, .capture = {}}, &error);
    ASSERT_TRUE(file) << error.message;
    StatusCache none(*file);
    EXPECT_FALSE(none.current(1, std::chrono::seconds(10)));

    // A printer whose status cannot be read (its driver fails the port
    // status): said as such, with why.
    const std::optional<host::OutputTarget> device =
        host::parseOutput({.output = "/dev/zero", .queue = {}, .capture = {}}, &error);
    ASSERT_TRUE(device) << error.message;
    ASSERT_EQ(device->kind->name(), "device");
    host::setLpStatusCall([](int, int *) {
        errno = EIO;
        return -1;
    });
    {
        StatusCache failing(*device);
        const std::optional<host::PrinterStatus> failed = failing.current(1, std::chrono::seconds(10));
        ASSERT_TRUE(failed);
        ASSERT_EQ(failed->notes.size(), 1u);
        EXPECT_TRUE(failed->notes[0].starts_with("The printer's status could not be read: /dev/zero"))
            << failed->notes[0];
    }
    host::setLpStatusCall(nullptr);
}

}  // namespace
}  // namespace vorl::serve

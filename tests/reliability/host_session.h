// A host session for the fault sweeps: the plug-in loaded with dlopen, the
// test host's services, every resource slot filled, the command list fetched
// and every page of the three wizards found by walking them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/expected_jobs.h"
#include "hostlib/session/plugin.h"
#include "tests/support/test_host.h"
#include "vorl.h"

namespace vorl::test::reliability {

// The plug-in, loaded once per process.
vorl::host::Plugin &plugin();

enum PageId : int {
    kNozzle1,
    kNozzle2,
    kCleaning1,
    kCleaning2,
    kAlign1,
    kAlign2,
    kAlign3,
    kAlign4,
    kAlign5,
    kAlign6,
    kAlign7,
    kPageCount,
    kNoPage = -1,
};

// Resource files the session puts in the test host.
inline constexpr char kSampleCleaningPath[] = "samples/cleaning.bmp";
inline constexpr char kSheetBlackPath[] = "sheets/black.dat";
inline constexpr char kSheetColorPath[] = "sheets/color.dat";
inline constexpr char kSampleGoodPath[] = "samples/good.bmp";
inline constexpr char kCataloguePath[] = "vorl.cat";

// Pattern bytes of a given size: every value 00..FF occurs, so a lost or
// reordered piece shows.
std::vector<uint8_t> sheetBytes(size_t size, uint8_t seed);

// What the host writes into the page records.
struct HostChoices {
    std::array<int32_t, kPageCount> selectedButton{};
    std::array<int32_t, kPageCount> selectedRadioButton{};
    std::array<int32_t, 5> bidPickers{};
    int32_t colorBlackPicker = 0;
    bool operator==(const HostChoices &) const = default;
};

class Session {
public:
    // Resets the test host, creates a context in the given language, fills
    // all five slots, fetches the list and walks every page once.
    explicit Session(int32_t language = 0);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Parameter *page(PageId id) const { return pages_[static_cast<size_t>(id)]; }

    // Clicks button on the page; returns what vorlPerformCommand returned.
    Parameter *perform(PageId id, int32_t button, int32_t *status);

    // Non-default choices: "Black Only", BiD pickers 1 2 3 6 7, black/color 6.
    void chooseNonDefaults();
    HostChoices choices() const;

    const std::vector<uint8_t> &blackSheet() const { return black_; }
    const std::vector<uint8_t> &colorSheet() const { return color_; }

private:
    std::array<Parameter *, kPageCount> pages_{};
    std::vector<uint8_t> black_;
    std::vector<uint8_t> color_;
};

}  // namespace vorl::test::reliability

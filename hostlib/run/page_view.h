// A copy of one wizard page, taken on the thread that calls the plug-in, so
// that other threads (a server's, a GUI's) show it without touching plug-in
// memory; and the check of an answer against that copy.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/session/choice.h"
#include "vorl.h"

namespace vorl::host {

// A sample image a host can show: its resource slot (a request names the
// slot, never a path) and its size in pixels.
struct ImageRef {
    int32_t slot = 0;
    int width = 0;
    int height = 0;
};

struct PageView {
    int32_t commandId = 0;
    std::string commandName;
    int step = 1;  // page number within the command, from 1
    std::string message;
    struct Image {
        std::string label;
        std::optional<ImageRef> image;  // nullopt: no such file, only the caption is shown
    };
    std::vector<Image> images;
    struct Picker {
        std::string label;
        int32_t count = 7;
        int32_t value = 4;
    };
    std::vector<Picker> pickers;
    std::vector<std::string> radios;
    int32_t radio = 0;
    std::vector<std::string> buttons;
    int32_t button = 0;  // the page's default
    // Buttons a person may not click (stand-in sheet data for a real
    // printer); empty when all may be clicked.
    std::vector<bool> blocked;
    std::string notice;  // a line shown with the page (a question asked about it, a warning)

    bool isBlocked(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < blocked.size() && blocked[static_cast<size_t>(index)];
    }
};

// Maps a bitmap's path (as the plug-in hands it out) to the image to show.
using ImageLookup = std::function<std::optional<ImageRef>(const char *path)>;

PageView viewPage(const CommandHandler &command, const Parameter &page, int step, const ImageLookup &images);

// True when choice is one the copied page offers: a button it has and does
// not block, a radio button it has (any, on a page without them: it is not
// written), a value in range for each of its pickers and no more.
bool choiceFits(const PageView &view, const Choice &choice);

}  // namespace vorl::host

// A copy of one wizard page, taken on the thread that drives the plug-in,
// so that the server's threads render it without touching plug-in memory;
// and the browser's answer to it, checked against that copy.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/serve/http_request.h"
#include "vorl.h"

namespace vorl::serve {

// A sample image the server can send: its resource slot (the request names
// the slot, never a path) and its size in pixels.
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
    // Buttons this host does not let a person click (stand-in sheet data
    // for a real printer), and why; empty when all may be clicked.
    std::vector<bool> blocked;
    std::string notice;

    bool isBlocked(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < blocked.size() && blocked[static_cast<size_t>(index)];
    }
};

// Maps a bitmap's path (as the plug-in hands it out) to the image to serve.
using ImageLookup = std::function<std::optional<ImageRef>(const char *path)>;

PageView viewPage(const CommandHandler &command, const Parameter &page, int step, const ImageLookup &images);

// What the browser clicked: indexes into the page's buttons and radio
// buttons and a value per picker.
struct Answer {
    int32_t button = 0;
    int32_t radio = 0;
    std::vector<int32_t> pickers;
};

// The answer in a posted form ("button", "radio", "picker1".."pickerN"):
// each field must be a number the page offers; a radio button or picker the
// form leaves out keeps the page's current value. Nullopt for anything else,
// also for a blocked button.
std::optional<Answer> readAnswer(const PageView &view, const Fields &form);

}  // namespace vorl::serve

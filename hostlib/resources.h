// The five resource files a host names to the plug-in, the slot each goes
// to, and where the shipped ones are found: next to the binary in the build
// tree, else in the installed layout relative to the binary, else in the
// directories the build was configured to install into.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vorl::host {

struct Resources {
    std::string catalogue;    // slot 5: the message catalogue
    std::string sheetBlack;   // slot 2: black horizontal alignment sheet data
    std::string sheetColor;   // slot 3: color horizontal alignment sheet data
    std::string sampleGood;   // slot 4: image "Good"
    std::string sampleClean;  // slot 1: image "Cleaning needed"
};

// The slot of each resource, in slot order.
struct ResourceSlot {
    int32_t slot;
    std::string Resources::*path;
};
std::span<const ResourceSlot> resourceSlots();

// As the plug-in's open service sees it: a file that opens, not a directory.
bool isReadableResource(const std::string &path);

// The shipped resources; a path that exists nowhere is given as its
// installed location, so messages name where it was expected.
Resources defaultResources();

// The plug-in to load when --plugin is not given.
std::string defaultPluginPath();

// Where the translations of the program's messages are: the build tree's
// when run from there, else the one beside the program, else the
// configured install's.
std::string defaultLocaleDir();

}  // namespace vorl::host

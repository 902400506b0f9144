// The five resource files a host names to the plug-in, the slot each goes
// to, and where the shipped ones are found: next to the binary in the build
// tree, else in the installed layout relative to the binary, else in the
// directories the build was configured to install into.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"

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
    std::string_view role;  // "the black sheet data", as messages name it
};
std::span<const ResourceSlot> resourceSlots();

// A resource must be a regular file that opens for reading: a FIFO (which
// would hang, or be used up by the first reader), a device (/dev/zero never
// ends) or a directory is refused. False with *error (kind usage) saying
// why: "cannot read the file: Permission denied", "a pipe, not a regular
// file; ...". Nothing is opened but a regular file.
bool checkResourceFile(const std::string &path, Error *error);

// checkResourceFile without the reason.
bool isReadableResource(const std::string &path);

// An output that is one of the resources would feed the plug-in what it
// writes (a sheet appended to while it is read grows until the disk is
// full): false with *error (kind usage) when the file at path, symbolic
// links followed, has the device and inode of a resource. role names the
// output in the message ("the output", "the capture"). A path that does not
// exist yet is no resource.
bool checkOutputNotResource(const std::string &role, const std::string &path, const Resources &resources, Error *error);

// The same for an output already open, such as standard output.
bool checkOutputNotResource(const std::string &role, int fd, const Resources &resources, Error *error);

// The shipped resources; a path that exists nowhere is given as its
// installed location, so messages name where it was expected.
Resources defaultResources();

// The plug-in to load when --plugin is not given.
std::string defaultPluginPath();

// Where the translations of the program's messages are: the build tree's
// when run from there, else the one beside the program, else the
// configured install's.
std::string defaultLocaleDir();

// A module of the program that it loads with dlopen when a subcommand needs
// it (file "vorl-cups.so"): the build tree's when run from there, else the
// one in the plug-in's directory beside the program, else the configured
// install's. Nothing checks that it exists: dlopen says why it cannot load.
std::string programModulePath(std::string_view file);

// A program that vorl runs for a subcommand (name "vorl-serve"): beside
// vorl in the build tree, else in libexec/vorl/ beside the program, else
// the configured install's.
std::string helperProgramPath(std::string_view name);

}  // namespace vorl::host

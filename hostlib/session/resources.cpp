#include "hostlib/session/resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "hostlib/core/input_file.h"

namespace vorl::host {

namespace {

namespace fs = std::filesystem;

// Set by the build: VORL_BUILD_BINDIR is where the build puts the program,
// VORL_BUILD_DATADIRS the build-tree data (generated, then shipped sources),
// VORL_BUILD_PLUGIN the plug-in it builds; the others are the install layout.
constexpr std::string_view kBuildBinDir = VORL_BUILD_BINDIR;
constexpr std::string_view kBuildDataDirs[] = {VORL_BUILD_GENERATED_DATADIR, VORL_BUILD_SOURCE_DATADIR};
constexpr std::string_view kBuildPlugin = VORL_BUILD_PLUGIN;
constexpr std::string_view kDataFromBin = VORL_DATADIR_FROM_BINDIR;         // e.g. "../share/vorl"
constexpr std::string_view kPluginDirFromBin = VORL_PLUGINDIR_FROM_BINDIR;  // e.g. "../lib/x86_64-linux-gnu/vorl"
constexpr std::string_view kInstallDataDir = VORL_INSTALL_DATADIR;
constexpr std::string_view kInstallPluginDir = VORL_INSTALL_PLUGINDIR;
constexpr std::string_view kBuildLocaleDir = VORL_BUILD_LOCALEDIR;
constexpr std::string_view kLocaleDirFromBin = VORL_LOCALEDIR_FROM_BINDIR;  // e.g. "../share/locale"
constexpr std::string_view kInstallLocaleDir = VORL_INSTALL_LOCALEDIR;
constexpr std::string_view kPluginFile = "libvorl.so";
constexpr std::string_view kBuildModuleDir = VORL_BUILD_MODULEDIR;
constexpr std::string_view kHelperDirFromBin = VORL_HELPERDIR_FROM_BINDIR;  // e.g. "../libexec/vorl"
constexpr std::string_view kBinFromHelperDir = VORL_BINDIR_FROM_HELPERDIR;  // e.g. "../../bin"
constexpr std::string_view kFilterDirFromBin = VORL_FILTERDIR_FROM_BINDIR;  // e.g. "../lib/cups/filter"
constexpr std::string_view kBinFromFilterDir = VORL_BINDIR_FROM_FILTERDIR;  // e.g. "../../../bin"
constexpr std::string_view kInstallHelperDir = VORL_INSTALL_HELPERDIR;

fs::path runningDir() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
}

// The directory of the program vorl: the running executable's, but for a
// helper program that vorl runs (libexec/vorl/vorl-serve) or the CUPS
// filter (lib/cups/filter/commandtovorl, which CUPS runs through a link:
// /proc/self/exe names the file itself), the bin directory of the same
// install, so that each finds everything vorl finds. Found once: the
// program does not move while it runs.
const fs::path &executableDir() {
    static const fs::path found = [] {
        const fs::path dir = runningDir();
        if (dir.empty()) return dir;
        for (const auto &[toBin, fromBin] :
             {std::pair{kBinFromHelperDir, kHelperDirFromBin}, std::pair{kBinFromFilterDir, kFilterDirFromBin}}) {
            const fs::path bin = (dir / toBin).lexically_normal();
            if ((bin / fromBin).lexically_normal() == dir.lexically_normal()) return bin;
        }
        return dir;
    }();
    return found;
}

bool runsFromBuildTree() {
    static const bool fromBuildTree = [] {
        std::error_code error;
        const fs::path &dir = executableDir();
        return !dir.empty() && fs::equivalent(dir, fs::path(kBuildBinDir), error);
    }();
    return fromBuildTree;
}

std::vector<fs::path> dataDirs() {
    if (runsFromBuildTree()) return {fs::path(kBuildDataDirs[0]), fs::path(kBuildDataDirs[1])};
    std::vector<fs::path> dirs;
    const fs::path &dir = executableDir();
    if (!dir.empty()) dirs.push_back((dir / kDataFromBin).lexically_normal());
    dirs.emplace_back(kInstallDataDir);
    return dirs;
}

// The first directory that has the file; else the last one searched.
std::string find(const std::vector<fs::path> &dirs, std::string_view name) {
    std::error_code error;
    for (const fs::path &dir : dirs) {
        if (fs::exists(dir / name, error)) return (dir / name).string();
    }
    return (dirs.back() / name).string();
}

// The slot roles the plug-in gives its five resources.
constexpr ResourceSlot kSlots[] = {
    {1, &Resources::sampleClean, "the image \"Cleaning needed\""},
    {2, &Resources::sheetBlack, "the black sheet data"},
    {3, &Resources::sheetColor, "the color sheet data"},
    {4, &Resources::sampleGood, "the image \"Good\""},
    {5, &Resources::catalogue, "the catalogue"},
};

bool notAResource(const std::string &role, const std::string &name, const struct stat &output,
                  const Resources &resources, Error *error) {
    for (const ResourceSlot &row : kSlots) {
        const std::string &path = resources.*row.path;
        struct stat resource {};
        if (path.empty() || ::stat(path.c_str(), &resource) != 0 || !S_ISREG(resource.st_mode)) continue;
        if (resource.st_dev == output.st_dev && resource.st_ino == output.st_ino) {
            return fail(error, ErrorKind::usage,
                        role + " " + name + " is the same file as " + std::string(row.role) + " " + path + " (slot " +
                            std::to_string(row.slot) + "); an output can never be one of the resources");
        }
    }
    return true;
}

}  // namespace

std::span<const ResourceSlot> resourceSlots() { return kSlots; }

bool checkResourceFile(const std::string &path, Error *error) { return checkRegularFile(path.c_str(), error); }

bool isReadableResource(const std::string &path) { return checkResourceFile(path, nullptr); }

bool checkOutputNotResource(const std::string &role, const std::string &path, const Resources &resources,
                            Error *error) {
    struct stat output {};
    if (::stat(path.c_str(), &output) != 0) return true;
    return notAResource(role, path, output, resources, error);
}

bool checkOutputNotResource(const std::string &role, int fd, const Resources &resources, Error *error) {
    struct stat output {};
    if (::fstat(fd, &output) != 0) return true;
    const std::string name = fd == STDOUT_FILENO ? "(standard output)" : "(descriptor " + std::to_string(fd) + ")";
    return notAResource(role, name, output, resources, error);
}

Resources defaultResources() {
    const std::vector<fs::path> dirs = dataDirs();
    return Resources{find(dirs, "vorl.cat"), find(dirs, "sheets/black.prn"), find(dirs, "sheets/color.prn"),
                     find(dirs, "samples/good.bmp"), find(dirs, "samples/cleaning-needed.bmp")};
}

namespace {

// An installed file: the one beside the program (fromBin, relative to its
// directory) when it is there, else the configured install's.
std::string installed(std::string_view fromBin, std::string_view installDir, std::string_view name) {
    std::vector<fs::path> dirs;
    const fs::path &dir = executableDir();
    if (!dir.empty()) dirs.push_back((dir / fromBin).lexically_normal());
    dirs.emplace_back(installDir);
    return find(dirs, name);
}

}  // namespace

std::string defaultPluginPath() {
    if (runsFromBuildTree()) return std::string(kBuildPlugin);
    return installed(kPluginDirFromBin, kInstallPluginDir, kPluginFile);
}

std::string programModulePath(std::string_view file) {
    if (runsFromBuildTree()) return (fs::path(kBuildModuleDir) / file).string();
    return installed(kPluginDirFromBin, kInstallPluginDir, file);
}

std::string helperProgramPath(std::string_view name) {
    if (runsFromBuildTree()) return (fs::path(kBuildBinDir) / name).string();
    return installed(kHelperDirFromBin, kInstallHelperDir, name);
}

std::string defaultLocaleDir() {
    if (runsFromBuildTree()) return std::string(kBuildLocaleDir);
    const fs::path &dir = executableDir();
    const fs::path beside = (dir / kLocaleDirFromBin).lexically_normal();
    std::error_code error;
    if (!dir.empty() && fs::is_directory(beside, error)) return beside.string();
    return std::string(kInstallLocaleDir);
}

}  // namespace vorl::host

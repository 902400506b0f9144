/*
 * Finds, reads and rewrites the settings file and settles which default printer the environment or
 * that file names. Text passes through lines and parseConfig, which reading and rewriting share,
 * the rewriting without judging values. defaultPrinter asks the environment first and opens the
 * file only when that is silent; checkPrinterValue prepares a value for saving but writes nothing
 * itself. Nothing is kept between calls: the paths are worked out from the environment each time.
 */
#include "hostlib/userfiles/user_config.h"

#include "hostlib/outputs/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hostlib/text/i18n.h"
#include "hostlib/core/input_file.h"
#include "hostlib/userfiles/user_directories.h"
#include "hostlib/text/visible_text.h"
#include "hostlib/text/trim.h"

namespace vorl::host {

namespace {

// Blanks around a key or value: spaces, tabs and a CR of a CRLF file.
std::string_view trim(std::string_view text) { return trimmed(text, " \t\r"); }

// The lines of text, without their line feeds.
std::vector<std::string_view> lines(std::string_view text) {
    // The views point into text, which must outlive them. A blank line gives an empty view, so an
    // index plus one is the line's number; a line feed at the very end starts no further line.
    std::vector<std::string_view> out;
    while (!text.empty()) {
        // Without a further line feed find gives npos, which min turns into the rest of the text;
        // the min below keeps the prefix within it.
        const size_t end = std::min(text.find('\n'), text.size());
        out.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return out;
}

// Only a '#' at the start counts: in "printer = /a #b" the value is "/a #b".
bool isComment(std::string_view line) {
    line = trim(line);
    return line.empty() || line.front() == '#';
}

// The key of a "key = value" line, or "" for a comment or blank line.
std::string_view keyOf(std::string_view line) {
    // The empty key keeps "#printer = x" from being taken for the setting. A line without '='
    // would be its own key, but writeConfigValue parses the file first, which refuses such lines.
    if (isComment(line)) return {};
    return trim(line.substr(0, line.find('=')));
}

// For example "~/.config/vorl/config:3: printer has no value".
bool located(Error *error, const std::string &file, size_t line, const std::string &why) {
    return fail(error, ErrorKind::usage, visibleText(file) + ":" + std::to_string(line) + ": " + why);
}

// Unset and empty come out the same, so callers test only for empty.
std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::string configPath() {
    const std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg.front() == '/') return xdg + "/vorl/config";
    const std::string home = environment("HOME");
    return home.empty() ? std::string() : home + "/.config/vorl/config";
}

namespace {

// The lines of a config file; checkValues: each value by the rule of the
// kind of output it names, for the config file (output_kind.h), else only
// the file's form (a file whose values are rewritten).
std::optional<UserConfig> parseConfig(std::string_view text, const std::string &file, bool checkValues, Error *error) {
    UserConfig config;
    // 0 means not set yet, as line numbers start at 1.
    size_t printerLine = 0;
    const std::vector<std::string_view> all = lines(text);
    for (size_t i = 0; i < all.size(); ++i) {
        const size_t number = i + 1;
        const std::string_view line = all[i];
        if (isComment(line)) continue;
        // The first '=' splits the line, so a value may hold more of them: "printer = /a=b" gives
        // "/a=b".
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            located(error, file, number, _("not a \"key = value\" line"));
            return std::nullopt;
        }
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        if (key != "printer") {
            located(error, file, number, format(_("unknown key \"%1$s\"; the keys are: printer"), {visibleText(key)}));
            return std::nullopt;
        }
        if (printerLine != 0) {
            located(error, file, number,
                    format(_("printer is set again (first on line %1$s)"), {std::to_string(printerLine)}));
            return std::nullopt;
        }
        if (value.empty()) {
            located(error, file, number, _("printer has no value"));
            return std::nullopt;
        }
        if (Error why; checkValues && !checkOutputValue(value, OutputSource::configFile, &why)) {
            // The refusal quotes the value: as text, whatever the file holds.
            located(error, file, number, visibleText(why.message));
            return std::nullopt;
        }
        printerLine = number;
        config.printer = std::string(value);
    }
    return config;
}

}  // namespace

std::optional<UserConfig> parseUserConfig(std::string_view text, const std::string &file, Error *error) {
    return parseConfig(text, file, true, error);
}

std::optional<UserConfig> readUserConfig(const std::string &path, Error *error) {
    struct stat info {};
    // Only ENOENT means an empty config; after another stat error the read below is tried and
    // reports why it fails.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) return UserConfig{};
    std::vector<uint8_t> bytes;
    Error why;
    // A FIFO or a device is refused, never waited for.
    if (!readRegularFile(path, kConfigSizeLimit, &bytes, nullptr, &why)) {
        fail(error, ErrorKind::usage, visibleText(path) + ": " + why.message);
        return std::nullopt;
    }
    return parseUserConfig(std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
                           homeRelative(path), error);
}

// Builds the whole new text in memory before touching the disk. Key and value are written as
// given, so the caller passes a key that parseConfig knows and a value without a line break, such
// as one from checkPrinterValue.
bool writeConfigValue(const std::string &path, std::string_view key, const std::optional<std::string> &value,
                      Error *error) {
    std::string old;
    mode_t mode = 0644;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        std::vector<uint8_t> bytes;
        Error why;
        // The mode kept is the file's that was read.
        if (!readRegularFile(path, kConfigSizeLimit, &bytes, &info, &why))
            return fail(error, ErrorKind::usage, visibleText(path) + ": " + why.message);
        old.assign(bytes.begin(), bytes.end());
        // Parsed only for its form, and before anything is made, so a file refused here stays
        // untouched.
        if (!parseConfig(old, homeRelative(path), false, error)) return false;
        mode = info.st_mode & 07777;
    }
    std::string text;
    bool written = false;
    for (const std::string_view line : lines(old)) {
        // The new value takes the old line's place: "# mine", "printer = /a" becomes "# mine",
        // "printer = /b". With no value the line is dropped. Other lines keep their blanks and any
        // CR, and a last line without a line feed gains one.
        if (keyOf(line) == key) {
            if (value && !written) text += std::string(key) + " = " + *value + "\n";
            written = true;
            continue;
        }
        text += std::string(line) + "\n";
    }
    if (value && !written) text += std::string(key) + " = " + *value + "\n";

    if (!makeParentDirectories(path, error)) {
        // makeParentDirectories reports kind input, but config errors are of kind usage.
        if (error != nullptr) error->kind = ErrorKind::usage;
        return false;
    }
    // In the same directory, so that rename stays within one file system and swaps the file in one
    // step. mkostemp fills in the X's inside this string.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(error, ErrorKind::usage,
                    format(_("cannot write %1$s: %2$s"), {visibleText(path), std::strerror(errno)}));
    }
    const char *data = text.data();
    size_t left = text.size();
    // mkostemp makes the file 0600; fchmod sets the wanted mode exactly, with no umask applied.
    bool ok = ::fchmod(fd, mode) == 0;
    while (ok && left > 0) {
        // write may take only part of the data, so the loop goes on from where it stopped.
        const ssize_t wrote = ::write(fd, data, left);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) {
            data += wrote;
            left -= static_cast<size_t>(wrote);
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the config's name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    // Saved now because close may change errno.
    const int code = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    // ok still true means that rename failed, so errno is its own.
    const int failed = ok ? errno : code;
    ::unlink(temporary.c_str());
    return fail(error, ErrorKind::usage,
                format(_("cannot write %1$s: %2$s"), {visibleText(path), std::strerror(failed)}));
}

// A set VORL_PRINTER returns before the file is opened, so a broken config does not matter then;
// its value is not checked here. Nullopt means an error, while source none means that no printer
// is named.
std::optional<DefaultPrinter> defaultPrinter(Error *error) {
    DefaultPrinter printer;
    printer.configPath = configPath();
    const std::string variable = environment(kPrinterVariable);
    if (!variable.empty()) {
        printer.value = variable;
        printer.source = PrinterSource::environment;
        return printer;
    }
    if (printer.configPath.empty()) return printer;
    const std::optional<UserConfig> config = readUserConfig(printer.configPath, error);
    if (!config) return std::nullopt;
    if (config->printer) {
        printer.value = *config->printer;
        printer.source = PrinterSource::configFile;
    }
    return printer;
}

std::string describePrinterSource(const DefaultPrinter &printer) {
    switch (printer.source) {
        case PrinterSource::environment:
            return kPrinterVariable;
        case PrinterSource::configFile:
            return visibleText(homeRelative(printer.configPath));
        case PrinterSource::none:
            return {};
    }
    return {};
}

std::string homeRelative(const std::string &path) {
    std::string home = environment("HOME");
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    // The '/' after the prefix keeps HOME "/home/u" from matching "/home/u2/x". A HOME of "/" is
    // never shortened, nor is a path equal to HOME.
    if (home.size() > 1 && path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/') {
        return "~" + path.substr(home.size());
    }
    return path;
}

std::optional<std::string> checkPrinterValue(std::string_view value, Error *error) {
    if (value.empty()) {
        fail(error, ErrorKind::usage, _("the printer cannot be empty; use --unset printer to remove it"));
        return std::nullopt;
    }
    std::string checked(value);
    const OutputKind *kind = outputKindTaking(value);
    // A relative path made absolute; one that begins with a blank is left
    // for the rule that refuses it.
    const bool relative = value.front() != '/' && value.front() != ' ' && value.front() != '\t';
    // Kinds that take no paths keep their text as it is. A value with a line feed is also left
    // alone, for parseOutputValue to judge.
    if (kind != nullptr && kind->takesPaths() && relative && value.find('\n') == std::string_view::npos) {
        std::string cwd(4096, '\0');
        if (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            fail(error, ErrorKind::usage, format(_("cannot find the working directory: %1$s"), {std::strerror(errno)}));
            return std::nullopt;
        }
        cwd.resize(std::strlen(cwd.c_str()));
        // "out.prn" in /tmp becomes "/tmp/out.prn"; in the root directory the empty prefix avoids
        // "//out.prn". Parts such as ".." are not resolved.
        checked = (cwd == "/" ? "" : cwd) + "/" + checked;
    }
    // What the value is, by the rules of its kind for the config file, and
    // what it names now (a missing device is refused).
    if (!parseOutputValue(checked, OutputSource::configFile, error)) {
        if (error != nullptr) error->kind = ErrorKind::usage;
        return std::nullopt;
    }
    return checked;
}

}  // namespace vorl::host

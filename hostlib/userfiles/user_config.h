// The person's own settings: $XDG_CONFIG_HOME/vorl/config (by default
// ~/.config/vorl/config), a small "key = value" file, and the default
// printer it and the environment (VORL_PRINTER) name. The one key so far is
// printer: "/dev/usb/lp0", a file or FIFO path, or "cups:QUEUE". A printer
// named on the command line (-o, --queue) comes before both; the caller
// decides that, these functions only read what is left.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hostlib/core/error.h"

namespace vorl::host {

inline constexpr const char *kPrinterVariable = "VORL_PRINTER";
// A config file larger than this is refused.
inline constexpr size_t kConfigSizeLimit = 64 * 1024;

struct UserConfig {
    std::optional<std::string> printer;
};

// "$XDG_CONFIG_HOME/vorl/config" when XDG_CONFIG_HOME is an absolute path,
// else "$HOME/.config/vorl/config"; empty when HOME is not set either.
std::string configPath();

// Reads the text of a config file: lines "key = value" (blanks around key
// and value trimmed), blank lines, and comments: lines whose first non-blank
// is '#'. An unknown key, a line without '=', an empty value, a key set
// twice, or a printer that its kind of output refuses in a config file (a
// relative path, a name no CUPS queue can have: output_kind.h) is refused
// with "FILE:LINE: why" (kind usage; file is the name used in messages).
// Nothing the value names is looked at here.
std::optional<UserConfig> parseUserConfig(std::string_view text, const std::string &file, Error *error);

// The config file at path; a file that does not exist is an empty config.
// Unreadable, larger than kConfigSizeLimit or no regular file (a FIFO or a
// device is refused at once, never waited for): kind usage, as every error
// of the config is.
std::optional<UserConfig> readUserConfig(const std::string &path, Error *error);

// Sets key to value in the file at path, or removes the key when value is
// nullopt, keeping every other line and comment as it was (a value its
// kind refuses may be replaced: only the file's form is checked). The file is
// written beside itself and renamed over the old one (mode kept, 0644 for a
// new file; missing directories made with 0700). A file that does not read
// as a config is left alone (the parse error). Kind usage on a failed write.
bool writeConfigValue(const std::string &path, std::string_view key, const std::optional<std::string> &value,
                      Error *error);

enum class PrinterSource {
    environment,  // VORL_PRINTER
    configFile,   // the config file
    none,         // neither names one
};

struct DefaultPrinter {
    std::string value;  // empty for none
    PrinterSource source = PrinterSource::none;
    std::string configPath;  // the file read (or that would be read)
};

// The default printer: VORL_PRINTER when set and not empty, else the config
// file's printer, else none. nullopt with *error when the config file must
// be read and cannot be (readUserConfig's errors).
std::optional<DefaultPrinter> defaultPrinter(Error *error);

// Where a default came from, for messages: "VORL_PRINTER",
// "~/.config/vorl/config" (the path, with ~ for $HOME), or "" for none.
std::string describePrinterSource(const DefaultPrinter &printer);

// path with a leading $HOME written as ~; other paths as they are.
std::string homeRelative(const std::string &path);

// A printer value checked before it is saved, by the same rules as the
// config file's reader and then as a run's: not empty; a relative path made
// absolute against the working directory; no blank at either end of a path
// (the file could not give it back); "cups:NAME" with a name a CUPS queue
// can have; "-" for standard output; a path under /dev must be a character
// device or FIFO that exists (nothing is made there). The value to save,
// or nullopt with *error (kind usage).
std::optional<std::string> checkPrinterValue(std::string_view value, Error *error);

}  // namespace vorl::host

// The registry of the kinds of output (output_kind.h), what every kind
// does unless it says otherwise, and the parsing of a value by them.
#include <sys/stat.h>

#include <filesystem>

#include "hostlib/outputs/file_output.h"
#include "hostlib/outputs/output_kind.h"
#include "hostlib/outputs/output_target.h"
#include "hostlib/outputs/path_output.h"
#include "hostlib/text/i18n.h"

namespace vorl::host {

// Builds the registry from kind_list.h and turns a value into an OutputTarget by offering it to
// the kinds in that order. The list is included twice with two meanings of the macro: here it
// declares each kind's function, in outputKinds it collects their addresses. parseOutputValue runs
// the check first, then lets a kind that takes the text parse it, and otherwise has parsePathValue
// look at the path. The OutputKind defaults treat target.path as a file's path, so a kind that
// stores something else there has to override them.
#define VORL_OUTPUT_KIND(function) const OutputKind &function();
#include "hostlib/outputs/kinds/kind_list.h"
#undef VORL_OUTPUT_KIND

namespace {

namespace fs = std::filesystem;

// The first kind that takes value by its text; null for a path.
const OutputKind *kindTakingText(std::string_view value) {
    // The first match wins, so the order of kind_list.h decides if two kinds would take the same
    // text.
    for (const OutputKind *kind : outputKinds()) {
        if (kind->takesText(value)) return kind;
    }
    return nullptr;
}

// Stands in for all path kinds while the path has not been looked at. That is enough for checking
// a value, because they share one rule, checkPathValue.
const OutputKind *firstPathKind() {
    for (const OutputKind *kind : outputKinds()) {
        if (kind->takesPaths()) return kind;
    }
    return nullptr;
}

// A path offered to the path kinds with what it names.
std::optional<OutputTarget> parsePathValue(const std::string &path, Error *error) {
    // Every path kind's rule: another user's link in a shared directory is
    // never followed.
    if (!checkLinksOnTheWay(path, error)) return std::nullopt;
    PathFacts facts;
    struct stat link {};
    // lstat describes the path itself, so a link can be told from what it points to. Only for a
    // link does the next condition call stat, which fills facts.info as it tests.
    if (::lstat(path.c_str(), &link) != 0) {
        // After a failure such as EACCES both exists and missing stay false. The file kind takes
        // such a path too, so that opening it can give the reason.
        facts.missing = errno == ENOENT;
    } else if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &facts.info) != 0) {
        // Where the link points: a missing node under /dev is a missing printer.
        std::error_code unreadable;
        fs::path to = fs::read_symlink(path, unreadable);
        // A relative link counts from the link's own directory: /dev/printer pointing to usb/lp0
        // becomes /dev/usb/lp0 before it is tested.
        if (!unreadable && to.is_relative()) to = fs::path(path).parent_path() / to;
        if (!unreadable && wouldBeUnderDev(to.string())) {
            if (error != nullptr) *error = missingPrinter(path);
        } else {
            fail(error, ErrorKind::usage,
                 format(_("%1$s is a symbolic link to nothing; name the file itself"), {path}));
        }
        return std::nullopt;
    } else {
        facts.exists = true;
        // For a link, info already holds what stat found behind it and must not be overwritten
        // with the link's own data.
        if (!S_ISLNK(link.st_mode)) facts.info = link;
    }
    for (const OutputKind *kind : outputKinds()) {
        if (!kind->takesPaths()) continue;
        // Each kind gets a fresh target, so nothing that a kind wrote before answering no reaches
        // the next one.
        OutputTarget target;
        target.kind = kind;
        target.path = path;
        switch (kind->parsePath(path, facts, &target, error)) {
            case OutputKind::Claim::taken:
                return target;
            // A refusal ends the search, or a later kind could take a path that an earlier one had
            // recognised and turned down.
            case OutputKind::Claim::refused:
                return std::nullopt;
            case OutputKind::Claim::no:
                // This leaves only the switch; the loop goes on with the next path kind.
                break;
        }
    }
    // Reached when no path kind claimed the path, as with a directory. A missing path does not get
    // this far, since the file kind takes it.
    if (facts.exists && S_ISDIR(facts.info.st_mode)) {
        fail(error, ErrorKind::usage, format(_("%1$s is a directory; name a printer's device or a file"), {path}));
    } else {
        fail(error, ErrorKind::usage,
             format(_("%1$s is neither a printer's device, a FIFO nor a regular file"), {path}));
    }
    return std::nullopt;
}

}  // namespace

const std::vector<const OutputKind *> &outputKinds() {
    // The vector owns nothing: it keeps the addresses of the objects that the kinds' functions
    // return by reference.
    static const std::vector<const OutputKind *> kinds{
#define VORL_OUTPUT_KIND(function) &function(),
#include "hostlib/outputs/kinds/kind_list.h"
#undef VORL_OUTPUT_KIND
    };
    return kinds;
}

const OutputKind *outputKindTaking(std::string_view value) {
    const OutputKind *kind = kindTakingText(value);
    return kind != nullptr ? kind : firstPathKind();
}

const OutputKind *outputKindNamed(std::string_view name) {
    for (const OutputKind *kind : outputKinds()) {
        if (kind->name() == name) return kind;
    }
    return nullptr;
}

bool OutputKind::checkValue(std::string_view value, OutputSource source, Error *error) const {
    return checkPathValue(value, source, error);
}

bool OutputKind::parseText(std::string_view, OutputTarget *, Error *error) const {
    return fail(error, ErrorKind::usage, format(_("no value names %1$s"), {name()}));
}

OutputKind::Claim OutputKind::parsePath(const std::string &, const PathFacts &, OutputTarget *, Error *) const {
    return Claim::no;
}

std::string OutputKind::whereJobsGo(const OutputTarget &target) const {
    // describe is the derived kind's, so a kind overrides this only for a wording of its own;
    // standard output, for one, does not.
    return format(_("The jobs go to %1$s."), {describe(target)});
}

std::string OutputKind::bar(const OutputTarget &target) const { return format(_("Output: %1$s"), {describe(target)}); }

std::string OutputKind::value(const OutputTarget &target) const { return target.path; }

bool OutputKind::checkNotResource(const OutputTarget &target, const Resources &resources, Error *error) const {
    return checkOutputNotResource("the output", target.path, resources, error);
}

bool OutputKind::checkNotOwnFile(const OutputTarget &target, std::span<const OwnFile> files, Error *error) const {
    return host::checkNotOwnFile("the output", target.path, files, error);
}

bool checkPathValue(std::string_view value, OutputSource source, Error *error) {
    if (value.find('\n') != std::string_view::npos || value.find('\r') != std::string_view::npos) {
        return fail(error, ErrorKind::usage, _("a printer path cannot hold a line break"));
    }
    // The rules below hold for the config file alone: "-o out.prn" passes here, while "printer =
    // out.prn" is refused.
    if (source != OutputSource::configFile) return true;
    // front and back need a value that is not empty; checkOutputValue turns an empty one away
    // before it calls the kind.
    if (value.front() == ' ' || value.front() == '\t' || value.back() == ' ' || value.back() == '\t') {
        return fail(error, ErrorKind::usage,
                    _("the config file cannot keep a blank at the start or end of a printer's path; rename the "
                      "file, or name it with -o or VORL_PRINTER"));
    }
    if (value.front() != '/') {
        return fail(error, ErrorKind::usage,
                    format(_("%1$s is a relative path, which would depend on the directory vorl starts in; write "
                             "it absolute (/...)"),
                           {std::string(value)}));
    }
    return true;
}

bool checkOutputValue(std::string_view value, OutputSource source, Error *error) {
    if (value.empty())
        return fail(error, ErrorKind::usage, _("an empty output; name a device, a file, - or cups:NAME"));
    const OutputKind *kind = outputKindTaking(value);
    // A null kind has no rule to ask and passes. It can arise only if the list holds no path kind.
    return kind == nullptr || kind->checkValue(value, source, error);
}

std::optional<OutputTarget> parseOutputValue(std::string_view value, OutputSource source, Error *error) {
    // Has to come before parsing: the queue kind's parseText, for example, stores the name without
    // testing it.
    if (!checkOutputValue(value, source, error)) return std::nullopt;
    if (const OutputKind *kind = kindTakingText(value)) {
        OutputTarget target;
        target.kind = kind;
        if (!kind->parseText(value, &target, error)) return std::nullopt;
        return target;
    }
    return parsePathValue(std::string(value), error);
}

std::string outputValuesHelp(bool withStandardOutput) {
    std::string out;
    for (const OutputKind *kind : outputKinds()) {
        if (kind->valueHelp() == nullptr || (kind->isStandardOutput() && !withStandardOutput)) continue;
        // N_() only marked the words, so they are translated here, at the time of the call. The
        // separator depends on out being empty, so a kind that was skipped leaves no stray comma.
        out += (out.empty() ? "" : ", ") + std::string(_(kind->valueHelp()));
    }
    return out;
}

}  // namespace vorl::host

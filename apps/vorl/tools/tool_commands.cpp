/*
 * Does the work of the template, check and graph commands once their options are known. Each one
 * has host::walkWizards load the plug-in into a WizardMap, then passes the map's texts to the
 * template maker or the checker, or its pages and edges to the DOT writer. Reports and results go
 * to out or to a named file, complaints to err. A step that cannot be done ends the command with
 * 2, while 1 is kept for problems found in the texts or the catalogue.
 */
#include "apps/vorl/tools/tool_commands.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include "apps/vorl/tools/catalogue_check.h"
#include "apps/vorl/tools/catalogue_format.h"
#include "apps/vorl/tools/catalogue_template.h"
#include "hostlib/core/input_file.h"
#include "hostlib/text/labels.h"
#include "hostlib/session/page_walk.h"
#include "apps/vorl/tools/svg_render.h"
#include "hostlib/text/visible_text.h"
#include "apps/vorl/tools/wizard_graph.h"

namespace vorl::tools {

namespace {

// Flushes before it judges the result, since a full disk or a closed pipe may show only when the
// buffered text is written out.
bool writeOutput(const std::string &output, const std::string &text, std::ostream &out, std::ostream &err) {
    if (output == "-") {
        out << text;
        return static_cast<bool>(out.flush());
    }
    // A file that could not be opened takes no text and stays in its failed state, so the one test
    // after the flush covers opening, writing and flushing.
    std::ofstream file(output, std::ios::binary);
    file << text;
    if (!file.flush()) {
        err << "vorl: error: cannot write " << host::visibleText(output) << "\n";
        return false;
    }
    return true;
}

// The largest catalogue checked: twelve translations of every text the
// plug-in shows, at the longest field the loader keeps, come to a few MiB.
constexpr uint64_t kMaxCatalogue = 16 * 1024 * 1024;

bool readInput(const std::string &path, std::ostream &err, std::vector<uint8_t> *bytes) {
    host::Error error;
    if (!host::readInputFile(path, kMaxCatalogue, bytes, &error)) {
        err << "vorl: error: " << (path == "-" ? "<stdin>" : host::visibleText(path)) << ": " << error.message << "\n";
        return false;
    }
    return true;
}

// The indices of the commands asked for, by id or by name.
bool selectCommands(const WizardMap &map, const std::vector<std::string> &asked, std::ostream &err,
                    std::vector<size_t> *chosen) {
    // Nothing asked for means every command, in the map's order. Otherwise the indices follow the
    // order of the request.
    if (asked.empty()) {
        for (size_t c = 0; c < map.commands.size(); ++c) chosen->push_back(c);
        return true;
    }
    for (const std::string &name : asked) {
        const auto found = std::find_if(map.commands.begin(), map.commands.end(), [&](const WizardCommand &c) {
            // The id is compared as decimal text: "1" finds the command with id 1, while "01"
            // could match only as a name.
            return std::to_string(c.id) == name || host::sameLabel(c.name, name);
        });
        if (found == map.commands.end()) {
            err << "vorl: error: no command " << quoteForMessage(name) << "; the commands are:";
            for (const WizardCommand &c : map.commands) err << " " << c.id << " " << quoteForMessage(c.name);
            err << "\n";
            return false;
        }
        chosen->push_back(static_cast<size_t>(found - map.commands.begin()));
    }
    return true;
}

bool endsWith(const std::string &text, const std::string &tail) {
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

int runTemplate(const std::string &pluginPath, const std::string &output, std::ostream &out, std::ostream &err) {
    host::Error error;
    const std::optional<WizardMap> map = host::walkWizards(pluginPath, &error);
    if (!map) {
        err << "vorl: error: " << host::visibleText(error.message) << "\n";
        return 2;
    }
    const CatalogueTemplate result = makeTemplate(map->texts);
    // Texts that cannot be keys do not stop the command: the template is written without them and
    // the status becomes 1.
    for (const std::string &text : result.unwritable) {
        err << "vorl: warning: no catalogue key can hold the text " << quoteForMessage(text)
            << " (it holds \"$\" or a backslash that reads as an escape); left out\n";
    }
    // A failed write gives 2 even when texts were left out as well.
    if (!writeOutput(output, result.catalogue, out, err)) return 2;
    return result.unwritable.empty() ? 0 : 1;
}

int runCheck(const std::string &pluginPath, const std::string &path, bool strict, std::ostream &out,
             std::ostream &err) {
    std::vector<uint8_t> bytes;
    // Read before the plug-in is loaded, so an unreadable file ends the command without that work.
    if (!readInput(path, err, &bytes)) return 2;
    host::Error error;
    const std::optional<WizardMap> map = host::walkWizards(pluginPath, &error);
    if (!map) {
        err << "vorl: error: " << host::visibleText(error.message) << "\n";
        return 2;
    }
    const std::vector<Diagnostic> diagnostics = checkCatalogue(path == "-" ? "<stdin>" : path, bytes, map->texts);
    for (const Diagnostic &diagnostic : diagnostics) out << formatDiagnostic(diagnostic) << "\n";
    const size_t errors = countSeverity(diagnostics, Severity::Error);
    const size_t warnings = countSeverity(diagnostics, Severity::Warning);
    out << (path == "-" ? "<stdin>" : host::visibleText(path)) << ": " << errors
        << (errors == 1 ? " error, " : " errors, ") << warnings << (warnings == 1 ? " warning" : " warnings") << "\n";
    // The conditional applies to the whole "or": no errors and 3 warnings give 0, or 1 with
    // strict, and a single error gives 1 either way.
    return errors > 0 || (strict && warnings > 0) ? 1 : 0;
}

int runGraph(const std::string &pluginPath, const GraphOptions &options, std::ostream &out, std::ostream &err) {
    // A format that was given wins over the file name: "--format dot" with "-o a.svg" writes DOT
    // text into a.svg.
    const std::string format = !options.format.empty()            ? options.format
                               : endsWith(options.output, ".svg") ? "svg"
                                                                  : "dot";
    // Tested before the plug-in is loaded. A caller that fills GraphOptions itself has not passed
    // the command line's own check of the format.
    if (format != "dot" && format != "svg") {
        err << "vorl: error: unknown graph format " << quoteForMessage(format) << " (dot or svg)\n";
        return 2;
    }
    host::Error error;
    const std::optional<WizardMap> map = host::walkWizards(pluginPath, &error);
    if (!map) {
        err << "vorl: error: " << host::visibleText(error.message) << "\n";
        return 2;
    }
    std::vector<size_t> chosen;
    if (!selectCommands(*map, options.commands, err, &chosen)) return 2;
    const std::string dot = wizardDot(*map, chosen);
    if (format == "dot") return writeOutput(options.output, dot, out, err) ? 0 : 2;
    // For "-" the dot program opens standard output by itself, so what this process still holds in
    // its buffer has to go out first to keep the order.
    out.flush();
    const std::string problem = renderSvg(dot, options.output == "-" ? "/dev/stdout" : options.output);
    if (!problem.empty()) {
        err << "vorl: error: " << host::visibleText(problem) << "\n";
        return 2;
    }
    return 0;
}

}  // namespace vorl::tools

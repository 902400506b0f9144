/*
 * Turns a WizardMap into DOT text. wizardDot makes a DotWriter for a single use; it writes a
 * cluster for each chosen command with its pages and end nodes, and after the clusters the edges.
 * Node names are built from indices and statuses, such as page_3 or end_0_2, so the cluster and
 * edge passes agree on them without a shared table. Both passes also depend on handOverTarget to
 * decide whether a button leads to another command's page or to an end node.
 */
#include "apps/vorl/tools/wizard_graph.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "hostlib/text/status_names.h"

namespace vorl::tools {

namespace {

struct StatusRow {
    int32_t status;
    const char *name;
    const char *ending;   // the end node's label when no page follows
    int32_t handsOverTo;  // the command id it hands over to, or 0
};

// A status without a row hands over to nothing and is labelled with host::statusName. A 0 in the
// last column means no hand-over, and handOverTarget tests for it before it compares ids.
constexpr StatusRow kStatuses[] = {
    {STATUS_NONE, "NONE", "no status", 0},
    {STATUS_CONTINUE, "CONTINUE", "no page", 0},
    {STATUS_FINISH, "FINISH", "finished", 0},
    {STATUS_CANCEL, "CANCEL", "cancelled", 0},
    {STATUS_STREAM_ERROR, "STREAM_ERROR", "write failed", 0},
    {STATUS_NOZZLE_CHECK, "NOZZLE_CHECK", "on to command 1", 1},
    {STATUS_HEAD_CLEANING, "HEAD_CLEANING", "on to command 2", 2},
};

const StatusRow *findStatus(int32_t status) {
    const auto row = std::find_if(std::begin(kStatuses), std::end(kStatuses),
                                  [status](const StatusRow &r) { return r.status == status; });
    return row == std::end(kStatuses) ? nullptr : row;
}

// A DOT string literal; "\n" inside the text becomes a centred line break.
std::string quoted(const std::string &text) {
    std::string out = "\"";
    for (const char c : text) {
        // The backslash is escaped as well as the quote: Graphviz reads pairs such as "\l" or "\N"
        // in a label as its own escapes.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Breaks text at spaces into lines of about width bytes.
std::string wrap(const std::string &text, size_t width) {
    // Extraction by words swallows every run of white space, line breaks included, so only the
    // breaks put in here remain.
    std::istringstream words(text);
    std::string out, line, word;
    while (words >> word) {
        // The 1 is the joining space: at width 30 a line of 25 bytes takes a word of 4 (30) but
        // not one of 5 (31). A word longer than the width gets a line to itself, uncut.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += (out.empty() ? "" : "\n") + line;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
    return out;
}

// Without a line break find gives npos, and substr then returns the whole message.
std::string firstLine(const std::string &message) { return message.substr(0, message.find('\n')); }

// The page's first message line, with the second where another page starts
// alike, cut at a word once it grows long.
std::string pageTitle(const std::string &message, bool alike) {
    constexpr size_t kLongest = 110;
    std::string first = firstLine(message);
    // The search starts after the first line break: in "A\nB\nC" the first line has size 1, the
    // search from 2 finds the break at 3, and "A\nB" remains. A message with only two lines is
    // taken whole.
    if (alike && first.size() < message.size()) first = message.substr(0, message.find('\n', first.size() + 1));
    if (first.size() > kLongest) {
        // Finds the last space at index 110 or before, so at most 110 bytes stay ahead of the
        // dots. Text without a space there is cut at 110 bytes.
        const size_t cut = first.rfind(' ', kLongest);
        first = first.substr(0, cut == std::string::npos ? kLongest : cut) + " ...";
    }
    std::replace(first.begin(), first.end(), '\n', ' ');
    return wrap(first, 30);
}

std::string edgeLabel(const WizardEdge &edge) {
    std::string label = edge.label + "\n" + host::statusName(edge.status);
    // Remote commands are named only for an edge that sent bytes. The files read are listed either
    // way.
    if (edge.bytesSent > 0) {
        label += "\nsends " + groupDigits(edge.bytesSent) + " bytes in " + groupDigits(edge.writes) + " writes";
        if (!edge.remoteCommands.empty()) label += "\n" + wrap(edge.remoteCommands, 30);
    }
    for (const int32_t slot : edge.filesRead) label += "\n+ the file of resource " + std::to_string(slot);
    return label;
}

// Good for one call of write(), because the text and the set of end nodes only grow. It refers to
// the map without copying it, so the map must outlive it.
class DotWriter {
public:
    DotWriter(const WizardMap &map, const std::vector<size_t> &commands) : map_(map), drawn_(commands) {
        // Counts the pages of the whole map, not just the drawn commands, so a page keeps the same
        // title whichever commands are chosen.
        for (const WizardPage &page : map.pages) ++firstLines_[firstLine(page.message)];
    }

    std::string write() {
        out_ << "digraph wizards {\n"
                "  graph [fontname=\"Helvetica\", nodesep=0.4, ranksep=0.5];\n"
                "  node [fontname=\"Helvetica\", fontsize=11, shape=box, style=\"rounded\"];\n"
                "  edge [fontname=\"Helvetica\", fontsize=9];\n";
        for (const size_t command : drawn_) writeCluster(command);
        // Written outside the clusters: a node named inside a subgraph becomes a member of it, and
        // a hand-over edge would pull the other command's page into the wrong box.
        for (const WizardEdge &edge : map_.edges) {
            if (isDrawn(map_.pages[edge.from].command)) writeEdge(edge);
        }
        out_ << "}\n";
        return out_.str();
    }

private:
    bool isDrawn(size_t command) const { return std::find(drawn_.begin(), drawn_.end(), command) != drawn_.end(); }

    void writeCluster(size_t command) {
        const WizardCommand &c = map_.commands[command];
        out_ << "  subgraph cluster_" << command << " {\n"
             << "    label=" << quoted(c.name + " (command " + std::to_string(c.id) + ")") << ";\n"
             << "    fontsize=13;\n";
        if (c.firstPage) {
            out_ << "    start_" << command << " [shape=point, width=0.12, label=\"\"];\n";
        }
        for (size_t p = 0; p < map_.pages.size(); ++p) {
            if (map_.pages[p].command == command) {
                const std::string &message = map_.pages[p].message;
                out_ << "    page_" << p
                     << " [label=" << quoted(pageTitle(message, firstLines_[firstLine(message)] > 1)) << "];\n";
            }
        }
        for (const WizardEdge &edge : map_.edges) {
            // The same cases as in writeEdge: a page, a hand-over, else an end node. If the two
            // differed, writeEdge could point at a node that was never given its label and shape.
            if (map_.pages[edge.from].command == command && !edge.to && !handOverTarget(edge.status)) {
                const std::string node = endNode(command, edge.status);
                // Edges of one command that end with the same status share one node, which is
                // written only for the first of them.
                if (ends_.insert(node).second) {
                    out_ << "    " << node
                         << " [shape=oval, style=filled, fillcolor=\"#eeeeee\", label=" << quoted(endLabel(edge.status))
                         << "];\n";
                }
            }
        }
        out_ << "  }\n";
        if (c.firstPage) out_ << "  start_" << command << " -> page_" << *c.firstPage << ";\n";
    }

    // The first page of the drawn command that status hands over to.
    std::optional<size_t> handOverTarget(int32_t status) const {
        // Gives nothing when the status hands over to no command, when that command is not drawn,
        // or when it has no first page. The edge then goes to an end node.
        const StatusRow *row = findStatus(status);
        if (row == nullptr || row->handsOverTo == 0) return std::nullopt;
        for (const size_t command : drawn_) {
            if (map_.commands[command].id == row->handsOverTo) return map_.commands[command].firstPage;
        }
        return std::nullopt;
    }

    static std::string endNode(size_t command, int32_t status) {
        // An unquoted DOT name cannot hold a minus sign, so command 0 with status -1 becomes
        // end_0_m1.
        return "end_" + std::to_string(command) + "_" +
               (status < 0 ? "m" + std::to_string(-status) : std::to_string(status));
    }

    std::string endLabel(int32_t status) const {
        const StatusRow *row = findStatus(status);
        if (row == nullptr) return host::statusName(status);
        if (row->handsOverTo != 0) {
            // Searches every command of the map, not only the drawn ones, as the node is needed
            // above all for a command left out of the drawing. The fixed text from the table
            // serves if the map has no such command.
            for (const WizardCommand &c : map_.commands) {
                if (c.id == row->handsOverTo) return "on to " + c.name;
            }
        }
        return row->ending;
    }

    void writeEdge(const WizardEdge &edge) {
        const size_t command = map_.pages[edge.from].command;
        std::string target;
        std::string style;
        if (edge.to) {
            target = "page_" + std::to_string(*edge.to);
        } else if (const std::optional<size_t> other = handOverTarget(edge.status)) {
            target = "page_" + std::to_string(*other);
            // constraint=false keeps the hand-over from influencing the ranks, so each command's
            // pages are laid out by their own edges.
            style = ", style=dashed, constraint=false";
        } else {
            target = endNode(command, edge.status);
        }
        // Sending counts before cancelling: a cancel button that sends bytes is drawn red and
        // thick, not grey.
        if (edge.bytesSent > 0) {
            style += ", color=\"#b22222\", fontcolor=\"#b22222\", penwidth=2";
        } else if (edge.status == STATUS_CANCEL) {
            // Every page can be cancelled; those edges step back from the wizard's path.
            style += ", color=\"#999999\", fontcolor=\"#777777\"";
        }
        out_ << "  page_" << edge.from << " -> " << target << " [label=" << quoted(edgeLabel(edge)) << style << "];\n";
    }

    const WizardMap &map_;
    std::vector<size_t> drawn_;
    std::set<std::string> ends_;
    std::map<std::string, size_t> firstLines_;  // how many pages start with each first line
    std::ostringstream out_;
};

}  // namespace

std::string groupDigits(uint64_t value) {
    std::string digits = std::to_string(value);
    // Works from the right so that the positions still to come stay valid: 1048932 has 7 digits,
    // the first comma goes in at 4, the next at 1, giving 1,048,932. Up to three digits stay as
    // they are.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string wizardDot(const WizardMap &map, const std::vector<size_t> &commands) {
    return DotWriter(map, commands).write();
}

}  // namespace vorl::tools

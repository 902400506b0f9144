/*
 * Lays out one help entry at a time: both overrides build a name and a description with CLI11's
 * own helpers and leave the alignment to helpLine.
 */
#include "apps/vorl/help_formatter.h"

#include "apps/vorl/terminal.h"

namespace vorl::app {

std::string HelpFormatter::make_option(const CLI::Option *option, bool positional) const {
    return helpLine(make_option_name(option, positional) + make_option_opts(option), make_option_desc(option));
}

std::string HelpFormatter::make_subcommand(const CLI::App *subcommand) const {
    return helpLine(subcommand->get_display_name(true), subcommand->get_description());
}

std::string HelpFormatter::helpLine(const std::string &name, const std::string &description) const {
    const size_t column = get_column_width();
    const std::string indent(column, ' ');
    std::string line = "  " + name;
    const size_t width = displayWidth(line);
    if (width < column) line.append(column - width, ' ');
    if (!description.empty()) {
        // At least one space has to part name and description: with column 30, a width of 29 gets
        // one space, a width of 30 a new line.
        if (width >= column) line += "\n" + indent;
        for (const char c : description) {
            line += c;
            if (c == '\n') line += indent;
        }
    }
    return line + "\n";
}

}  // namespace vorl::app

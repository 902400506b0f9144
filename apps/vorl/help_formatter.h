// The help texts' layout: CLI11's, with the name column counted in the
// columns a terminal shows rather than in bytes, so that a translated
// argument name ("Köpfe", "コマンド") or value label keeps the descriptions
// in line.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vorl::app {

class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option *option, bool positional) const override;
    std::string make_subcommand(const CLI::App *subcommand) const override;

    // "  NAME" padded to the column width, then the description (its later
    // lines indented to the column); on a line of its own when NAME reaches
    // the column.
    std::string helpLine(const std::string &name, const std::string &description) const;
};

}  // namespace vorl::app

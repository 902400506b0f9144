// The help's description column stays in line whatever the argument names
// are written in: columns are counted as a terminal shows them.
#include "apps/vorl/help_formatter.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "apps/vorl/terminal.h"

namespace {

// The column each line's description starts at: the display width of what
// comes before the run of spaces that ends the name.
std::vector<size_t> descriptionColumns(const std::string &help, const std::string &marker) {
    std::vector<size_t> columns;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        columns.push_back(vorl::app::displayWidth(line.substr(0, at)));
    }
    return columns;
}

TEST(HelpFormatter, DescriptionsStartAtOneColumnWhateverTheNamesAreWrittenIn) {
    CLI::App app{"test", "vorl"};
    app.formatter(std::make_shared<vorl::app::HelpFormatter>());
    app.get_formatter()->label("TEXT", "文字列");
    std::string a, b, c, d;
    app.add_option("heads", a, "DESC ascii");
    app.add_option("Köpfe", b, "DESC latin");
    app.add_option("キー", c, "DESC wide");
    app.add_option("--a-very-long-option-name-that-reaches-the-column", d, "DESC long");
    app.add_subcommand("sub", "DESC subcommand");
    const std::string help = app.help();
    const std::vector<size_t> columns = descriptionColumns(help, "DESC");
    ASSERT_EQ(columns.size(), 5u) << help;
    for (const size_t column : columns) EXPECT_EQ(column, 30u) << help;
    // A name that reaches the column puts its description on the next line.
    EXPECT_NE(help.find("the-column 文字列\n"), std::string::npos) << help;
}

}  // namespace

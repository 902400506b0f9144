// The wizards as a Graphviz graph: one cluster per command, pages as nodes
// (the first line of their message), buttons as edges labelled with the
// status they report, edges that send printer data drawn bold with what
// they send, hand-overs to another command dashed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/session/page_walk.h"

namespace vorl::tools {

using host::WizardCommand;
using host::WizardEdge;
using host::WizardMap;
using host::WizardPage;

// "1,048,932".
std::string groupDigits(uint64_t value);

// The DOT text for the commands at the given indices of map.commands.
std::string wizardDot(const WizardMap &map, const std::vector<size_t> &commands);

}  // namespace vorl::tools

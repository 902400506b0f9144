// Every page of every command, reached by performing each button of each
// page with the discarding printer and following the pages it returns. The
// catalogue template, the checker's list of known texts and the wizard graph
// all come from one walk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/core/error.h"
#include "hostlib/session/walk_host.h"

namespace vorl::host {

struct WizardPage {
    Parameter *record;  // identity: the plug-in's own page record
    size_t command;     // index into WizardMap::commands that reached it first
    std::string message;
};

// One button of one page, performed once.
struct WizardEdge {
    size_t from = 0;  // index into WizardMap::pages
    int32_t button = 0;
    std::string label;
    int32_t status = STATUS_NONE;  // what the plug-in reported
    std::optional<size_t> to;      // the page returned, if any
    uint64_t bytesSent = 0;
    uint64_t writes = 0;
    std::string remoteCommands;      // decode::remoteCommandRuns() of what was sent
    std::vector<int32_t> filesRead;  // resource slots whose files the action streams
};

struct WizardCommand {
    int32_t id;
    std::string name;
    std::optional<size_t> firstPage;
};

struct WizardMap {
    std::vector<WizardCommand> commands;
    std::vector<WizardPage> pages;  // in the order they were reached
    std::vector<WizardEdge> edges;  // by page, then by button
    // Every text the plug-in shows, each once, in the order first met:
    // command name, then per page its message and the labels of its
    // pickers, buttons, bitmaps and radio buttons.
    std::vector<std::string> texts;
};

// Walks every command of host, or of the plug-in at pluginPath (nullopt with
// *error when it cannot be loaded and started). The page records' choices (selected button, radio
// button, picker values) are set to the first radio button and the pickers'
// defaults for each click and put back as they were after it.
WizardMap walkWizards(WalkHost &host);
std::optional<WizardMap> walkWizards(const std::string &pluginPath, Error *error);

}  // namespace vorl::host

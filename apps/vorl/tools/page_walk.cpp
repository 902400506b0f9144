/*
 * Maps a plug-in's wizards as a graph, with pages as nodes and button presses as edges that carry
 * what the press sent, wrote and read. For each command the walker registers the first page, then
 * takes pages from a queue, presses their buttons through the host and registers the page that
 * comes back. Pages are told apart by address, so a page reached twice, or in a cycle, is one node
 * and its buttons are pressed in one pass only.
 */
#include "page_walk.h"

#include <deque>
#include <map>
#include <set>

#include "decode.h"

namespace vorl::tools {

namespace {

// A plug-in's pages are static records; more than this is a plug-in that
// keeps making new ones, and the walk stops there.
constexpr size_t kMaxPages = 4096;

std::string textOf(const char *text) { return text == nullptr ? std::string{} : std::string{text}; }

// The choices a host may write into a page, saved to be put back.
class SavedChoices {
public:
    explicit SavedChoices(Parameter &page)
        : page_(page), button_(page.selectedButton), radio_(page.selectedRadioButton) {
        for (int32_t i = 0; page.pickers != nullptr && i < page.pickerCount; ++i)
            values_.push_back(page.pickers[i].value);
    }
    // Runs on an exception too. It loops over the saved values, not pickerCount, so a page without
    // a picker array is left alone.
    ~SavedChoices() {
        page_.selectedButton = button_;
        page_.selectedRadioButton = radio_;
        for (size_t i = 0; i < values_.size(); ++i) page_.pickers[i].value = values_[i];
    }
    SavedChoices(const SavedChoices &) = delete;
    SavedChoices &operator=(const SavedChoices &) = delete;

    // The choices of a page shown for the first time: the button, the first
    // radio button and every picker at its default.
    void click(int32_t button) {
        page_.selectedButton = button;
        page_.selectedRadioButton = 0;
        for (size_t i = 0; i < values_.size(); ++i) page_.pickers[i].value = page_.pickers[i].defaultValue;
    }

private:
    Parameter &page_;
    int32_t button_;
    int32_t radio_;
    std::vector<int32_t> values_;
};

class Walker {
public:
    explicit Walker(ToolHost &host) : host_(host) {}

    WizardMap run() {
        for (CommandHandler *command : host_.commands()) {
            if (command == nullptr) continue;
            addText(command->name);
            // The command must be in the list before reach() runs, because reach() takes its index
            // as commands.size() - 1.
            map_.commands.push_back({command->id, textOf(command->name), std::nullopt});
            if (command->parameter != nullptr) map_.commands.back().firstPage = reach(command->parameter);
            // Emptying the queue before the next command credits new pages to this one; a page
            // that two commands share stays with the first.
            while (!queue_.empty()) {
                const size_t page = queue_.front();
                queue_.pop_front();
                performButtons(page);
            }
        }
        return std::move(map_);
    }

private:
    // The index of page, adding it (and its texts) when it is new.
    size_t reach(Parameter *page) {
        const auto known = index_.find(page);
        if (known != index_.end()) return known->second;
        const size_t index = map_.pages.size();
        index_.emplace(page, index);
        map_.pages.push_back({page, map_.commands.size() - 1, textOf(page->message)});
        addPageTexts(*page);
        // Pages past the limit are still listed and can be the target of an edge, but their
        // buttons are not pressed, so the queue runs empty even if every press makes a new page.
        if (map_.pages.size() <= kMaxPages) queue_.push_back(index);
        return index;
    }

    void addPageTexts(const Parameter &page) {
        addText(page.message);
        for (int32_t i = 0; page.pickers && i < page.pickerCount; ++i) addText(page.pickers[i].label);
        for (int32_t i = 0; page.buttons && i < page.buttonCount; ++i) addText(page.buttons[i].label);
        for (int32_t i = 0; page.bitmaps && i < page.bitmapCount; ++i) addText(page.bitmaps[i].label);
        for (int32_t i = 0; page.radioButtons && i < page.radioButtonCount; ++i) addText(page.radioButtons[i].label);
    }

    void addText(const char *text) {
        // seen_ only filters repeats; texts keeps the order in which they were first met.
        if (text != nullptr && seen_.insert(text).second) map_.texts.emplace_back(text);
    }

    void performButtons(size_t pageIndex) {
        // This refers to the page record itself, not to an element of map_.pages, so it stays
        // valid when reach() grows that vector.
        Parameter &page = *map_.pages[pageIndex].record;
        for (int32_t button = 0; page.buttons && button < page.buttonCount; ++button) {
            WizardEdge edge;
            edge.from = pageIndex;
            edge.button = button;
            edge.label = textOf(page.buttons[button].label);
            ActionTally tally;
            Parameter *next = nullptr;
            {
                // The inner block puts the choices back before the next button is tried, so no
                // press sees what an earlier one left in them.
                SavedChoices choices(page);
                choices.click(button);
                next = host_.perform(&page, edge.status, tally);
            }
            if (next != nullptr) edge.to = reach(next);
            edge.bytesSent = tally.sent.size();
            edge.writes = tally.writes;
            edge.remoteCommands = decode::remoteCommandRuns(decode::decode(tally.sent));
            edge.filesRead = tally.openedSlots;
            map_.edges.push_back(std::move(edge));
        }
    }

    ToolHost &host_;
    WizardMap map_;
    std::map<Parameter *, size_t> index_;
    std::deque<size_t> queue_;
    std::set<std::string> seen_;
};

}  // namespace

WizardMap walkWizards(ToolHost &host) { return Walker(host).run(); }

WizardMap walkWizards(const std::string &pluginPath) {
    ToolHost host(pluginPath);
    return walkWizards(host);
}

}  // namespace vorl::tools

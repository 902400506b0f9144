/*
 * Walks the plug-in's wizards breadth first: a command's first page goes into a queue, and each
 * button of a queued page is performed once, a page it returns being queued in turn when its
 * record is new. Pages are told apart by record address, so loops between pages end. One Walker
 * holds the growing map, the page index and the texts seen; the queue is drained before the next
 * command starts.
 */
#include "hostlib/session/page_walk.h"

#include <deque>
#include <map>
#include <set>

#include "hostlib/session/choice.h"
#include "hostlib/text/decode.h"

namespace vorl::host {

namespace {

// A plug-in's pages are static records; more than this is a plug-in that
// keeps making new ones, and the walk stops there.
constexpr size_t kMaxPages = 4096;

std::string textOf(const char *text) { return text == nullptr ? std::string{} : std::string{text}; }

// The choices of a page shown for the first time: the button, the first
// radio button and every picker at its default.
void clickAsShown(Parameter &page, int32_t button) {
    page.selectedButton = button;
    page.selectedRadioButton = 0;
    for (int32_t i = 0; page.pickers != nullptr && i < page.pickerCount; ++i)
        page.pickers[i].value = page.pickers[i].defaultValue;
}

class Walker {
public:
    explicit Walker(WalkHost &host) : host_(host) {}

    WizardMap run() {
        for (CommandHandler *command : host_.commands()) {
            if (command == nullptr) continue;
            addText(command->name);
            // The command is added before reach(), which takes the last command's index as the one
            // that met a new page first.
            map_.commands.push_back({command->id, textOf(command->name), std::nullopt});
            if (command->parameter != nullptr) map_.commands.back().firstPage = reach(command->parameter);
            while (!queue_.empty()) {
                const size_t page = queue_.front();
                queue_.pop_front();
                performButtons(page);
            }
        }
        // Moves the map out, so run() is for one call per Walker.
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
        // The size already counts the new page: the 4096th is still queued, the 4097th is recorded
        // with its texts but its buttons are not performed.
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
        if (text != nullptr && seen_.insert(text).second) map_.texts.emplace_back(text);
    }

    void performButtons(size_t pageIndex) {
        // A reference to the plug-in's record, not to the vector element: reach() may grow
        // map_.pages during the loop.
        Parameter &page = *map_.pages[pageIndex].record;
        for (int32_t button = 0; page.buttons && button < page.buttonCount; ++button) {
            WizardEdge edge;
            edge.from = pageIndex;
            edge.button = button;
            edge.label = textOf(page.buttons[button].label);
            ActionTally tally;
            Parameter *next = nullptr;
            {
                // Restored at the end of this block, also when perform() throws, so the click's
                // choices do not stay in the record.
                ChoiceSnapshot snapshot;
                snapshot.save(page);
                clickAsShown(page, button);
                next = host_.perform(&page, &edge.status, &tally);
            }
            // With no page returned, edge.to stays empty; a page known already, such as the one
            // clicked, gives its old index and is not queued again.
            if (next != nullptr) edge.to = reach(next);
            edge.bytesSent = tally.sent.size();
            edge.writes = tally.writes;
            edge.remoteCommands = decode::remoteCommandRuns(decode::decode(tally.sent));
            edge.filesRead = tally.openedSlots;
            map_.edges.push_back(std::move(edge));
        }
    }

    WalkHost &host_;
    WizardMap map_;
    std::map<Parameter *, size_t> index_;
    std::deque<size_t> queue_;
    std::set<std::string> seen_;
};

}  // namespace

WizardMap walkWizards(WalkHost &host) { return Walker(host).run(); }

std::optional<WizardMap> walkWizards(const std::string &pluginPath, Error *error) {
    const std::unique_ptr<WalkHost> host = WalkHost::open(pluginPath, error);
    if (!host) return std::nullopt;
    return walkWizards(*host);
}

}  // namespace vorl::host

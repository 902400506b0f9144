#include "commands/page_action.h"

#include "core/context.h"

namespace vorl::plugin {

Parameter *performButton(Parameter *page, int32_t *status, std::span<const ButtonAction> actions) {
    // A host that calls an action itself, outside vorlPerformCommand and
    // without a context, gets nothing done: there are no services to call.
    if (page == nullptr || status == nullptr || !haveContext()) return nullptr;
    const int32_t index = page->selectedButton;
    if (index < 0 || index >= page->buttonCount || static_cast<size_t>(index) >= actions.size() ||
        page->buttons == nullptr || page->buttons[index].status == nullptr) {
        *status = STATUS_CANCEL;
        return nullptr;
    }
    const ButtonAction &action = actions[static_cast<size_t>(index)];
    if (action.accepts != nullptr && !action.accepts(*page)) {
        *status = STATUS_CANCEL;
        return nullptr;
    }
    if (action.send != nullptr) action.send(*page);
    *status = *page->buttons[index].status;
    return action.next;
}

}  // namespace vorl::plugin

// Every localizable text field of every record, with its built-in text. Each
// wizard (and the command table) declares the list of its own fields beside
// its records, and the command table lists them all; the registry joins
// those lists. The localizer always
// translates from the built-in text and release returns every field to it,
// so no record keeps a reference into a freed table.
#pragma once

#include <cstddef>
#include <span>

#include "vorl.h"

namespace vorl::plugin {

struct LocalizedText {
    const char **field;   // the record's text reference, as the host reads it
    const char *builtin;  // the English text it holds when the library is loaded
};

using TextList = std::span<const LocalizedText>;

// The fields of every list, in the registry's order, without copying them.
class TextFields {
public:
    class iterator {
    public:
        using value_type = LocalizedText;
        using difference_type = std::ptrdiff_t;

        iterator() = default;
        iterator(const TextList *const *list, const TextList *const *end) : list_(list), end_(end) { skipEmpty(); }
        const LocalizedText &operator*() const { return (**list_)[index_]; }
        const LocalizedText *operator->() const { return &**this; }
        iterator &operator++() {
            ++index_;
            skipEmpty();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator &other) const { return list_ == other.list_ && index_ == other.index_; }

    private:
        void skipEmpty() {
            while (list_ != end_ && index_ == (*list_)->size()) {
                ++list_;
                index_ = 0;
            }
        }

        const TextList *const *list_ = nullptr;
        const TextList *const *end_ = nullptr;
        size_t index_ = 0;
    };

    iterator begin() const;
    iterator end() const;
    size_t size() const;
};

TextFields localizedTexts();

// Makes a registered text field designate the translation of its built-in
// text, or the built-in text itself when the table has none.
void localizeMessage(const char **field);

// Localizes a page's message and the labels of its pickers, buttons, images
// and radio buttons (never an image's path).
void localizeParameter(Parameter *page);

// Returns every registered text field to its built-in text.
void restoreBuiltinTexts();

}  // namespace vorl::plugin

// The user's answer to one page, in the same words on the command line, on
// stdin and at the interactive prompt: a button by number (from 1) or label,
// "radio=" a radio button by number or label, "LABEL=VALUE" (or
// "NUMBER=VALUE") a picker, items separated by ";". What an answer leaves
// out keeps the page's current choice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/session/choice.h"
#include "hostlib/core/error.h"
#include "vorl.h"

namespace vorl::app {

using host::Choice;

// Applies an answer on top of *choice; false with *error (kind usage) naming the bad item
// and listing what the page accepts.
bool resolveAnswer(const Parameter &page, std::string_view answer, Choice *choice, host::Error *error);

// "button \"Start\", radio \"Black Only\"" and picker values, for the log.
std::string describeChoice(const Parameter &page, const Choice &choice);

// The page's Cancel button: the one that reports STATUS_CANCEL.
std::optional<int32_t> cancelButton(const Parameter &page);

// "q" or "quit", in any letter case.
bool isQuitAnswer(std::string_view text);

// Single items, for the interactive prompt (null on a bad entry).
std::optional<int32_t> matchButton(const Parameter &page, std::string_view text, host::Error *error);
std::optional<int32_t> matchRadio(const Parameter &page, std::string_view text, host::Error *error);
std::optional<int32_t> matchPickerValue(const Picker &picker, std::string_view text, host::Error *error);

// "1 \"Cancel\", 2 \"Print\"".
std::string buttonChoices(const Parameter &page);

std::string_view trim(std::string_view text);

}  // namespace vorl::app

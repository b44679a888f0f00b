#pragma once

#include <optional>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/session/target/facts.hpp"

// The text of a planned action made fit for the field before it is pasted.
namespace velunor::session::execution::insertion_text {

// An insertText or replaceSelection action whose line breaks and tabs become
// spaces unless the field keeps them (multi_line), refused (none) when the
// text holds any other control character or no longer passes the action's
// rules. Every other kind of action comes back unchanged.
// Whether the field keeps line breaks and tabs: a text area that is not
// paste-only, answers the string-for-range query and does not belong to a
// terminal.
bool multi_line(const target::TargetFacts& facts, bool terminal) noexcept;

std::optional<protocol::generated::DictationAction> prepare(const protocol::generated::DictationAction& action,
                                                            bool multi_line);

}  // namespace velunor::session::execution::insertion_text

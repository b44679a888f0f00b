#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/session/target/facts.hpp"

// Whitespace runs holding line breaks collapsed into single spaces for the
// single-line fields of the phone keyboard.
namespace velunor::session::target::line_breaks {

// The text needs no change: the caller keeps its own.
struct Unchanged {
  friend bool operator==(const Unchanged&, const Unchanged&) = default;
};

using Flattened = std::variant<Unchanged, std::string>;

// Unchanged with keep, or when the text holds no tab or line break; else the
// text with every run of tabs, line breaks and spaces that is not made of
// spaces alone replaced by one space.
Flattened flattened(std::string_view text, bool keep);

// Appends the replacement of one whitespace run: the run itself when it is
// spaces only, else one space.
void push_run(std::string& output, std::string_view run);

// The action fitted to the field: an insertText's text is flattened for a
// single-line keyboard field; every other action, and an action whose new
// text fails the action's rules, comes back unchanged.
protocol::generated::DictationAction for_field(const protocol::generated::DictationAction& action,
                                               const std::optional<KeyboardContext>& keyboard);

// The text to insert into the keyboard field now, given the field when the
// dictation opened: none when one is single-line and the other is not.
std::optional<std::string> keyboard_insertion(std::string_view text, const KeyboardContext& opened,
                                              const KeyboardContext& now);

}  // namespace velunor::session::target::line_breaks

#pragma once

// The frame every planned action carries, and the two text-writing actions
// the client builds itself from such a frame and its final text.

#include <expected>
#include <string>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::views::action {

// The session, action, target and precondition of an action, whichever kind
// of action it is. Holds its own copies.
struct DictationActionAnchor {
  generated::SessionId session_id;
  generated::ActionId action_id;
  generated::TargetId target_id;
  generated::ActionPrecondition precondition;

  // DictationActionAnchor { session_id: ..., action_id: ..., target_id: ..., precondition: ... }
  std::string debug() const;
  friend bool operator==(const DictationActionAnchor&, const DictationActionAnchor&) = default;
};

// The frame of the action; the action is left as it is.
DictationActionAnchor anchor(const generated::DictationAction& action);

// An insertText action at the anchor: refused with the caret-anchor violation
// when the anchor's selection range is not a caret.
std::expected<generated::DictationAction, runtime::DecodeError> insert_text(const DictationActionAnchor& anchor,
                                                                            generated::ActionText text);

// A replaceSelection action at the anchor: refused with the selection-anchor
// violation when the anchor's selection range is empty.
std::expected<generated::DictationAction, runtime::DecodeError> replace_selection(const DictationActionAnchor& anchor,
                                                                                  generated::ActionText text);

}  // namespace velunor::protocol::views::action

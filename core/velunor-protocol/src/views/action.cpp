#include "velunor/protocol/views/action.hpp"

#include <utility>
#include <variant>

#include "velunor/protocol/runtime/codec.hpp"

namespace velunor::protocol::views::action {

namespace codec = runtime::codec;
using generated::DictationAction;

std::string DictationActionAnchor::debug() const {
  return codec::debug_record("DictationActionAnchor", {{"session_id", codec::debug(session_id)},
                                                       {"action_id", codec::debug(action_id)},
                                                       {"target_id", codec::debug(target_id)},
                                                       {"precondition", codec::debug(precondition)}});
}

DictationActionAnchor anchor(const DictationAction& action) {
  return std::visit(
      [](const auto& member) {
        return DictationActionAnchor{member.session_id(), member.action_id(), member.target_id(),
                                     member.precondition()};
      },
      action.value());
}

namespace {

// Builds the member through its validating constructor, so the anchor rule of
// that member decides.
template <class Member>
std::expected<DictationAction, runtime::DecodeError> write_at(const DictationActionAnchor& anchor,
                                                              generated::ActionText text) {
  auto member =
      Member::make(anchor.session_id, anchor.action_id, anchor.target_id, anchor.precondition, std::move(text));
  if (!member) return std::unexpected(std::move(member.error()));
  return DictationAction(std::move(*member));
}

}  // namespace

std::expected<DictationAction, runtime::DecodeError> insert_text(const DictationActionAnchor& anchor,
                                                                 generated::ActionText text) {
  return write_at<generated::InsertText>(anchor, std::move(text));
}

std::expected<DictationAction, runtime::DecodeError> replace_selection(const DictationActionAnchor& anchor,
                                                                       generated::ActionText text) {
  return write_at<generated::ReplaceSelection>(anchor, std::move(text));
}

}  // namespace velunor::protocol::views::action

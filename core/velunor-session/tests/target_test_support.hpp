#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "velunor/protocol/text/utf16.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_preferences.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/testing/in_memory_field.hpp"

namespace velunor::session::testing {

inline std::u16string units(std::string_view utf8) { return protocol::text::utf16_from_utf8(utf8); }

inline std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

inline target::ContextGrant grant_for(const target::CapturedTarget& captured,
                                      target::ContextReach reach = target::ContextReach::full) {
  return target::ContextGrant{.target_id = captured.id,
                              .bundle_id = captured.facts.bundle_id,
                              .reach = reach,
                              .needs_refresh = false,
                              .keyboard = captured.facts.keyboard.has_value(),
                              .omission = std::nullopt};
}

// The field's context read through the reader the field hands out.
inline target::CapturedContext read_field(InMemoryField& field, protocol::generated::RequestedOperation operation,
                                          bool anchor_only = false) {
  const target::CapturedTarget captured = field.captured();
  const auto reads = field.context_reads(captured);
  return target::read_context(*reads, target::ContextTarget::of(captured), operation, anchor_only);
}

// The two operations the target tests ask reads and checks for.
inline constexpr protocol::generated::RequestedOperation insert = protocol::generated::RequestedOperation::insert;
inline constexpr protocol::generated::RequestedOperation replace =
    protocol::generated::RequestedOperation::replaceSelection;

inline const protocol::generated::ActionId& test_action_id() {
  static const auto id = protocol::generated::ActionId::make(
                             protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222"))
                             .value();
  return id;
}

// The frame of an action of target 1 at the range, with no revision or digests.
inline protocol::views::action::DictationActionAnchor anchor_at(std::int64_t start, std::int64_t end) {
  return {protocol::generated::SessionId::make(
              protocol::runtime::NativeText::from_text("11111111-1111-4111-8111-111111111111"))
              .value(),
          test_action_id(), target_id(1),
          protocol::generated::ActionPrecondition::make(protocol::generated::SelectionRange::make(start, end).value(),
                                                        std::nullopt, std::nullopt, std::nullopt)
              .value()};
}

// An insertText action at a caret, or a replaceSelection of a selection.
inline protocol::generated::DictationAction text_action_at(std::int64_t start, std::int64_t end,
                                                           std::string_view text) {
  const auto action_text =
      protocol::generated::ActionText::make(protocol::runtime::NativeText::from_text(text)).value();
  return (start == end ? protocol::views::action::insert_text(anchor_at(start, end), action_text)
                       : protocol::views::action::replace_selection(anchor_at(start, end), action_text))
      .value();
}

}  // namespace velunor::session::testing

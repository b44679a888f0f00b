#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/live/action_result.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/facts.hpp"
#include "velunor/session/target/focus_watch.hpp"

// Whether the action the server planned still fits the field when it is
// about to be written, and what the writer can verify afterwards.
namespace velunor::session::target {

// The context as captured at key-down, reduced to what a write is checked
// against. Digests are lowercase hex SHA-256 of UTF-8 text.
struct RevalidationSnapshot {
  protocol::generated::TargetId target_id;
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  ContextAnchor anchor;
  // The document range the read texts cover.
  std::optional<Utf16Range> span;
  // Of the text before, the selected text and the text after, joined.
  std::optional<std::string> window_digest;
  std::optional<std::string> selected_digest;
  // Of the text before and the text after, joined.
  std::optional<std::string> around_digest;
  std::optional<std::int64_t> document_length;

  static RevalidationSnapshot of(const CapturedContext& context);

  friend bool operator==(const RevalidationSnapshot&, const RevalidationSnapshot&) = default;
};

// The field's facts at execution, as the shell supplies them.
struct LiveTarget {
  protocol::generated::TargetId target_id;
  SupportedOperations operations;
  InsertionRoute insertion = InsertionRoute::none;
  TargetSignals signals;

  friend bool operator==(const LiveTarget&, const LiveTarget&) = default;
};

// How much of the field the writer can verify afterwards, strongest first.
enum class ContentTier : std::uint8_t { window, length, watch, position };

struct RevalidationPlan {
  // Where the action applies.
  Utf16Range range;
  std::optional<Utf16Range> span;
  std::optional<std::string> window_digest;
  std::optional<std::int64_t> document_length;
  ContentTier tier = ContentTier::position;

  friend bool operator==(const RevalidationPlan&, const RevalidationPlan&) = default;
};

// Why a write was refused. Codes 12 to 17 come from the shell's executors'
// own re-reads and pass through the same mapping to an action result.
enum class RevalidationRefusal : std::uint8_t {
  notLive = 0,
  operationMismatch = 1,
  targetMismatch = 2,
  anchorMissing = 3,
  operationUnsupported = 4,
  selectionMismatch = 5,
  revisionPresent = 6,
  selectedTextMismatch = 7,
  surroundingTextMismatch = 8,
  focusChanged = 9,
  targetGone = 10,
  textChangeObserved = 11,
  untrusted = 12,
  secure = 13,
  unresponsive = 14,
  selectionMoved = 15,
  lengthChanged = 16,
  textDiffers = 17,
  replacementUnverifiable = 18,
};

// The action result a refusal becomes for the action's subject, built
// through the result's validating constructor.
std::expected<protocol::generated::ActionResult, protocol::runtime::DecodeError> result(
    RevalidationRefusal refusal, const protocol::live::ActionSubject& subject);

struct RevalidationVerdict {
  std::variant<RevalidationPlan, RevalidationRefusal> value;

  const RevalidationPlan* plan() const noexcept { return std::get_if<RevalidationPlan>(&value); }
  const RevalidationRefusal* refusal() const noexcept { return std::get_if<RevalidationRefusal>(&value); }

  friend bool operator==(const RevalidationVerdict&, const RevalidationVerdict&) = default;
};

// Checks the action against the snapshot and the live field; the first
// failing check is the verdict. Pure.
RevalidationVerdict revalidate(const RevalidationSnapshot& snapshot, const protocol::generated::DictationAction& action,
                               const LiveTarget& live);

// The field's state as the opening reports it; `text_used` tells whether
// the context's texts may be used.
protocol::generated::FieldState field_state(const CapturedContext& context, bool text_used);

std::string_view name(ContentTier tier) noexcept;
std::string_view name(RevalidationRefusal refusal) noexcept;
std::ostream& operator<<(std::ostream& out, ContentTier tier);
std::ostream& operator<<(std::ostream& out, RevalidationRefusal refusal);
std::ostream& operator<<(std::ostream& out, const RevalidationPlan& plan);
std::ostream& operator<<(std::ostream& out, const RevalidationVerdict& verdict);
std::ostream& operator<<(std::ostream& out, const RevalidationSnapshot& snapshot);

}  // namespace velunor::session::target

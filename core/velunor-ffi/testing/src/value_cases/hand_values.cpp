// The core's values that its converters write by hand, made from the value
// tests' neutral form and told in it again: the generator declares these
// conversions and leaves them to be written here, as it leaves the
// converters.

#include <optional>
#include <stdexcept>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/ffi/testing/value_cases/generated/dictation_phase_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/execution_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/screen_shared_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/target_context_core.hpp"
#include "velunor/ffi/values.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::ffi::value_cases {

// A run of display text: its kind is the neutral case, its text the case's
// one field.
using Segment = SideValue<CoreSide, neutral::TextSegment>;

Segment::type Segment::make(const neutral::TextSegment& value) {
  if (const auto* text = std::get_if<neutral::TextSegment::text>(&value.value)) return type::text(text->value);
  return type::key(std::get<neutral::TextSegment::key>(value.value).value);
}

neutral::TextSegment Segment::neutral(const type& value) {
  switch (value.kind) {
    case type::Kind::text:
      return {neutral::TextSegment::text{value.value}};
    case type::Kind::key:
      return {neutral::TextSegment::key{value.value}};
  }
  throw std::invalid_argument("no kind of TextSegment");
}

namespace {

// The core's value of a neutral one, and the neutral one of the core's.
template <typename N>
auto made(const N& value) {
  return SideValue<CoreSide, N>::make(value);
}
template <typename N>
N told(const typename SideValue<CoreSide, N>::type& value) {
  return SideValue<CoreSide, N>::neutral(value);
}

// The phase keeps its texts as UTF-16.
std::u16string units(const std::string& text) { return protocol::runtime::NativeText::from_text(text).units; }
std::optional<std::u16string> units(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return units(*text);
}
std::string utf8(const std::u16string& units) { return protocol::runtime::NativeText(units).text(); }
std::optional<std::string> utf8(const std::optional<std::u16string>& units) {
  if (!units) return std::nullopt;
  return utf8(*units);
}

// The variant's alternative at a place known only when the test runs, each
// alternative built empty.
template <typename Variant, std::size_t... Places>
Variant at_place(std::size_t place, std::index_sequence<Places...>) {
  Variant out;
  ((place == Places ? (out = Variant(std::in_place_index<Places>), 0) : 0), ...);
  return out;
}
template <typename Variant>
Variant at_place(std::size_t place) {
  return at_place<Variant>(place, std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// An action's result, which crosses as its report.
protocol::generated::ActionResult result_of(const neutral::ActionReport& report) {
  return action_result_from(made(report)).value();
}
neutral::ActionReport report_of(const protocol::generated::ActionResult& result) {
  return told<neutral::ActionReport>(action_report_from(result));
}

}  // namespace

// Why a field's security is unknown: a kind, and for a failed capture the
// failure.
using Unknown = SideValue<CoreSide, neutral::UnknownSecureReason>;

Unknown::type Unknown::make(const neutral::UnknownSecureReason& value) {
  using N = neutral::UnknownSecureReason;
  switch (value.value.index()) {
    case 0:
      return type::capture_failed(made(std::get<N::captureFailed>(value.value).failure));
    case 1:
      return type::secure_event_input();
    case 2:
      return type::unclassified_role();
    case 3:
      return type::web_content_unverified();
    case 4:
      return type::text_hidden();
    case 5:
      return type::shape_changed();
  }
  throw std::invalid_argument("no case of UnknownSecureReason");
}

neutral::UnknownSecureReason Unknown::neutral(const type& value) {
  using N = neutral::UnknownSecureReason;
  switch (value.kind()) {
    case type::Kind::captureFailed:
      return {N::captureFailed{told<neutral::TargetCaptureFailure>(*value.capture_failure())}};
    case type::Kind::secureEventInput:
      return {N::secureEventInput{}};
    case type::Kind::unclassifiedRole:
      return {N::unclassifiedRole{}};
    case type::Kind::webContentUnverified:
      return {N::webContentUnverified{}};
    case type::Kind::textHidden:
      return {N::textHidden{}};
    case type::Kind::shapeChanged:
      return {N::shapeChanged{}};
  }
  throw std::invalid_argument("no kind of UnknownSecureReason");
}

// Where a dictation stands, case by case; its texts as UTF-16.
using Phase = SideValue<CoreSide, neutral::DictationPhase>;
using neutral::DictationAttemptId;

Phase::type Phase::make(const neutral::DictationPhase& value) {
  using N = neutral::DictationPhase;
  return std::visit(
      [](const auto& phase) -> type {
        using Case = std::decay_t<decltype(phase)>;
        if constexpr (std::is_same_v<Case, N::idle>) {
          return {type::Idle{phase.armed}};
        } else {
          const auto attempt = made(phase.attempt);
          if constexpr (std::is_same_v<Case, N::refused>) return {type::Refused{attempt, made(phase.refusal)}};
          if constexpr (std::is_same_v<Case, N::listening>) return {type::Listening{attempt, units(phase.partial)}};
          if constexpr (std::is_same_v<Case, N::writing>) return {type::Writing{attempt, units(phase.finalText)}};
          if constexpr (std::is_same_v<Case, N::previewing>)
            return {type::Previewing{attempt, units(phase.replacement)}};
          if constexpr (std::is_same_v<Case, N::executing>) return {type::Executing{attempt}};
          if constexpr (std::is_same_v<Case, N::completed>) return {type::Completed{attempt, made(phase.outcome)}};
          if constexpr (std::is_same_v<Case, N::cancelled>) return {type::Cancelled{attempt, made(phase.cancel)}};
          if constexpr (std::is_same_v<Case, N::failed>) return {type::Failed{attempt, made(phase.failure)}};
        }
      },
      value.value);
}

neutral::DictationPhase Phase::neutral(const type& value) {
  using N = neutral::DictationPhase;
  switch (value.value.index()) {
    case 0:
      return {N::idle{std::get<0>(value.value).armed}};
    case 1: {
      const auto& phase = std::get<1>(value.value);
      return {N::refused{told<DictationAttemptId>(phase.attempt), told<neutral::DictationRefusal>(phase.refusal)}};
    }
    case 2: {
      const auto& phase = std::get<2>(value.value);
      return {N::listening{told<DictationAttemptId>(phase.attempt), utf8(phase.partial)}};
    }
    case 3: {
      const auto& phase = std::get<3>(value.value);
      return {N::writing{told<DictationAttemptId>(phase.attempt), utf8(phase.final_text)}};
    }
    case 4: {
      const auto& phase = std::get<4>(value.value);
      return {N::previewing{told<DictationAttemptId>(phase.attempt), utf8(phase.replacement)}};
    }
    case 5:
      return {N::executing{told<DictationAttemptId>(std::get<5>(value.value).attempt)}};
    case 6: {
      const auto& phase = std::get<6>(value.value);
      return {N::completed{told<DictationAttemptId>(phase.attempt), told<neutral::SessionOutcome>(phase.outcome)}};
    }
    case 7: {
      const auto& phase = std::get<7>(value.value);
      return {N::cancelled{told<DictationAttemptId>(phase.attempt), told<neutral::DictationCancel>(phase.cancel)}};
    }
    case 8: {
      const auto& phase = std::get<8>(value.value);
      return {N::failed{told<DictationAttemptId>(phase.attempt), told<neutral::DictationFailure>(phase.failure)}};
    }
  }
  throw std::invalid_argument("no case of DictationPhase");
}

// What the ledger holds for an action: pending, finished with its result,
// or invalidated.
using Entry = SideValue<CoreSide, neutral::LedgerEntry>;

Entry::type Entry::make(const neutral::LedgerEntry& value) {
  using N = neutral::LedgerEntry;
  if (std::holds_alternative<N::pending>(value.value)) return type::pending();
  if (const auto* finished = std::get_if<N::finished>(&value.value)) return type::finished(result_of(finished->result));
  return type::invalidated();
}

neutral::LedgerEntry Entry::neutral(const type& value) {
  using N = neutral::LedgerEntry;
  if (value.is_pending()) return {N::pending{}};
  if (const auto* result = value.result()) return {N::finished{report_of(*result)}};
  return {N::invalidated{}};
}

// How a readback ended, and for an unavailable one why.
using Back = SideValue<CoreSide, neutral::Readback>;

Back::type Back::make(const neutral::Readback& value) {
  using N = neutral::Readback;
  switch (value.value.index()) {
    case 0:
      return type::matches();
    case 1:
      return type::unchanged();
    case 2:
      return type::differs();
    case 3:
      return type::unavailable(made(std::get<N::unavailable>(value.value).gap));
  }
  throw std::invalid_argument("no case of Readback");
}

neutral::Readback Back::neutral(const type& value) {
  using N = neutral::Readback;
  switch (value.kind()) {
    case type::Kind::matches:
      return {N::matches{}};
    case type::Kind::unchanged:
      return {N::unchanged{}};
    case type::Kind::differs:
      return {N::differs{}};
    case type::Kind::unavailable:
      return {N::unavailable{told<neutral::ReadbackGap>(*value.gap())}};
  }
  throw std::invalid_argument("no kind of Readback");
}

// One direct write; the field keeps the units it puts in as a UTF-16
// string.
using Write = SideValue<CoreSide, neutral::DirectWrite>;

Write::type Write::make(const neutral::DirectWrite& value) {
  return {made(value.operation), value.text, std::u16string(value.inserted.begin(), value.inserted.end()),
          made(value.reach)};
}

neutral::DirectWrite Write::neutral(const type& value) {
  return {told<neutral::RequestedOperation>(value.operation), value.text,
          std::vector<std::uint16_t>(value.inserted.begin(), value.inserted.end()),
          told<neutral::ReadbackReach>(value.reach)};
}

// The planned write with its trace, or why none can be made.
using Plan = SideValue<CoreSide, neutral::WritePlan>;

Plan::type Plan::make(const neutral::WritePlan& value) {
  using N = neutral::WritePlan;
  if (const auto* write = std::get_if<N::write>(&value.value))
    return {type::Write{made(write->planned), made(write->trace)}};
  return {made(std::get<N::refused>(value.value).reason)};
}

neutral::WritePlan Plan::neutral(const type& value) {
  using N = neutral::WritePlan;
  if (const auto* write = std::get_if<type::Write>(&value.value))
    return {N::write{told<neutral::DirectWrite>(write->write), told<neutral::InsertionTrace>(write->trace)}};
  return {N::refused{told<neutral::ActionFailureReason>(std::get<1>(value.value))}};
}

// Why a context was not captured: a kind, the cases in the kind's order,
// two of them with their part.
using Gap = SideValue<CoreSide, neutral::ContextGap>;

Gap::type Gap::make(const neutral::ContextGap& value) {
  using N = neutral::ContextGap;
  if (const auto* gap = std::get_if<N::noAnchor>(&value.value)) return type::no_anchor(made(gap->gap));
  if (const auto* recheck = std::get_if<N::secureRecheck>(&value.value))
    return type::secure_recheck(made(recheck->verdict));
  return type(static_cast<type::Kind>(value.value.index()));
}

neutral::ContextGap Gap::neutral(const type& value) {
  using N = neutral::ContextGap;
  if (value.kind() == type::Kind::noAnchor) return {N::noAnchor{told<neutral::AnchorGap>(*value.anchor_gap())}};
  if (value.kind() == type::Kind::secureRecheck)
    return {N::secureRecheck{told<neutral::SecureVerdict>(*value.verdict())}};
  return {at_place<decltype(N::value)>(static_cast<std::size_t>(value.kind()))};
}

// Whether the field can tell where text would go.
using Anchor = SideValue<CoreSide, neutral::AnchorAvailability>;

Anchor::type Anchor::make(const neutral::AnchorAvailability& value) {
  using N = neutral::AnchorAvailability;
  if (std::holds_alternative<N::utf16Range>(value.value)) return type::utf16_range();
  if (std::holds_alternative<N::focusedWindow>(value.value)) return type::focused_window();
  return type::unavailable(made(std::get<N::unavailable>(value.value).gap));
}

neutral::AnchorAvailability Anchor::neutral(const type& value) {
  using N = neutral::AnchorAvailability;
  switch (value.kind()) {
    case type::Kind::utf16Range:
      return {N::utf16Range{}};
    case type::Kind::focusedWindow:
      return {N::focusedWindow{}};
    case type::Kind::unavailable:
      return {N::unavailable{told<neutral::AnchorGap>(*value.gap())}};
  }
  throw std::invalid_argument("no kind of AnchorAvailability");
}

// Whether a write went in: applied, failed or unverified, with its reason.
using Verdict = SideValue<CoreSide, neutral::InsertionVerdict>;

Verdict::type Verdict::make(const neutral::InsertionVerdict& value) {
  using N = neutral::InsertionVerdict;
  if (const auto* failed = std::get_if<N::failed>(&value.value)) return type::failed(made(failed->reason));
  if (const auto* unverified = std::get_if<N::unverified>(&value.value))
    return type::unverified(made(unverified->reason));
  return type::applied();
}

neutral::InsertionVerdict Verdict::neutral(const type& value) {
  using N = neutral::InsertionVerdict;
  switch (value.kind()) {
    case type::Kind::applied:
      return {N::applied{}};
    case type::Kind::failed:
      return {N::failed{told<neutral::ActionFailureReason>(*value.failure())}};
    case type::Kind::unverified:
      return {N::unverified{told<neutral::UnverifiedReason>(*value.unverified_reason())}};
  }
  throw std::invalid_argument("no kind of InsertionVerdict");
}

// The shell's comparison of the focus with the held target: the same, or
// changed and how.
using Comparison = SideValue<CoreSide, neutral::TargetComparison>;

Comparison::type Comparison::make(const neutral::TargetComparison& value) {
  using N = neutral::TargetComparison;
  if (const auto* changed = std::get_if<N::changed>(&value.value)) return type::changed(made(changed->change));
  return type::same();
}

neutral::TargetComparison Comparison::neutral(const type& value) {
  using N = neutral::TargetComparison;
  if (value.change) return {N::changed{told<neutral::TargetChange>(*value.change)}};
  return {N::same{}};
}

}  // namespace velunor::ffi::value_cases

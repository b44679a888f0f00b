// The core's values that its converters write by hand, made from the value
// tests' neutral form and told in it again: the generator declares these
// conversions and leaves them to be written here, as it leaves the
// converters.

#include <optional>
#include <stdexcept>
#include <cstdint>
#include <string>
#include <type_traits>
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

}  // namespace velunor::ffi::value_cases

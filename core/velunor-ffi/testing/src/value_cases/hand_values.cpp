// The core's values that its converters write by hand, made from the value
// tests' neutral form and told in it again: the generator declares these
// conversions and leaves them to be written here, as it leaves the
// converters.

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "velunor/ffi/testing/value_cases/generated/dictation_phase_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/screen_shared_core.hpp"
#include "velunor/ffi/testing/value_cases/generated/target_context_core.hpp"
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

}  // namespace velunor::ffi::value_cases

// The published phase keeps its texts as UTF-16; on the boundary they are
// the protocol's text types, validated by their constructors on the way in.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "velunor/ffi/generated/audio_values_converters.hpp"
#include "velunor/ffi/generated/dictation_phase_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::ffi {
namespace {

using session::DictationPhase;

void put_units(const std::u16string& units, ByteWriter& out) {
  out.put_string(protocol::runtime::NativeText(units).text());
}

void put_optional_units(const std::optional<std::u16string>& units, ByteWriter& out) {
  out.put_tag(units.has_value());
  if (units) put_units(*units, out);
}

template <typename Text>
std::optional<std::optional<std::u16string>> read_optional_units(ByteReader& in) {
  auto present = in.read_tag();
  if (!present) return {};
  if (!*present) return std::optional<std::optional<std::u16string>>(std::in_place);
  auto text = Converter<Text>::read(in);
  if (!text) return {};
  return std::optional<std::u16string>(text->value().units);
}

}  // namespace

void Converter<DictationPhase>::write(const DictationPhase& value, ByteWriter& out) {
  out.put_i32(static_cast<std::int32_t>(value.value.index()) + 1);
  std::visit(
      [&out](const auto& phase) {
        using Phase = std::decay_t<decltype(phase)>;
        if constexpr (std::is_same_v<Phase, DictationPhase::Idle>) {
          out.put_bool(phase.armed);
        } else {
          write_converted(phase.attempt, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Refused>) write_converted(phase.refusal, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Listening>) put_optional_units(phase.partial, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Writing>) put_optional_units(phase.final_text, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Previewing>) put_units(phase.replacement, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Completed>) write_converted(phase.outcome, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Cancelled>) write_converted(phase.cancel, out);
          if constexpr (std::is_same_v<Phase, DictationPhase::Failed>) write_converted(phase.failure, out);
        }
      },
      value.value);
}

std::optional<DictationPhase> Converter<DictationPhase>::read(ByteReader& in) {
  auto number = in.read_case("DictationPhase", 9);
  if (!number) return {};
  if (*number == 1) {
    auto armed = in.read_bool();
    if (!armed) return {};
    return DictationPhase{DictationPhase::Idle{*armed}};
  }
  auto attempt = read_converted<session::DictationAttemptId>(in);
  if (!attempt) return {};
  switch (*number) {
    case 2: {
      auto refusal = read_converted<session::DictationRefusal>(in);
      if (!refusal) return {};
      return DictationPhase{DictationPhase::Refused{*attempt, std::move(*refusal)}};
    }
    case 3: {
      auto partial = read_optional_units<protocol::generated::TranscriptText>(in);
      if (!partial) return {};
      return DictationPhase{DictationPhase::Listening{*attempt, std::move(*partial)}};
    }
    case 4: {
      auto final_text = read_optional_units<protocol::generated::TranscriptText>(in);
      if (!final_text) return {};
      return DictationPhase{DictationPhase::Writing{*attempt, std::move(*final_text)}};
    }
    case 5: {
      auto replacement = read_converted<protocol::generated::ActionText>(in);
      if (!replacement) return {};
      return DictationPhase{DictationPhase::Previewing{*attempt, replacement->value().units}};
    }
    case 6:
      return DictationPhase{DictationPhase::Executing{*attempt}};
    case 7: {
      auto outcome = read_converted<protocol::generated::SessionOutcome>(in);
      if (!outcome) return {};
      return DictationPhase{DictationPhase::Completed{*attempt, *outcome}};
    }
    case 8: {
      auto cancel = read_converted<session::DictationCancel>(in);
      if (!cancel) return {};
      return DictationPhase{DictationPhase::Cancelled{*attempt, *cancel}};
    }
    default: {
      auto failure = read_converted<session::DictationFailure>(in);
      if (!failure) return {};
      return DictationPhase{DictationPhase::Failed{*attempt, std::move(*failure)}};
    }
  }
}

}  // namespace velunor::ffi

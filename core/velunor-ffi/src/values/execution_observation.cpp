#include "velunor/ffi/values/execution_observation.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/ffi/errors.hpp"

namespace velunor::ffi::values {

namespace {

namespace pg = protocol::generated;
using protocol::runtime::DecodeError;
using protocol::runtime::NativeText;

template <typename T>
std::expected<T, std::string> named(std::string_view type_name, std::expected<T, DecodeError> value) {
  if (!value) return std::unexpected(refused(type_name, value.error()));
  return std::move(*value);
}

std::optional<NativeText> native(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return NativeText::from_text(*text);
}

std::expected<pg::DictationTraceToken, std::string> trace_token(std::string_view text) {
  return named("DictationTraceToken", pg::DictationTraceToken::make(NativeText::from_text(text)));
}

}  // namespace

std::expected<pg::ReliabilityAttemptDiagnosticV3, std::string> checked(
    const generated::ReliabilityAttemptDiagnosticV3& diagnostic) {
  std::vector<pg::ReliabilityDiagnosticStepV3> steps;
  steps.reserve(diagnostic.steps.size());
  for (const auto& step : diagnostic.steps) {
    auto made =
        named("ReliabilityDiagnosticStepV3",
              pg::ReliabilityDiagnosticStepV3::make(step.elapsed_ms, step.stage, step.gate, step.recheck, step.result,
                                                    step.readback, step.length_check, step.caret_check,
                                                    step.readback_differs, step.length_delta, step.unreadable_by));
    if (!made) return std::unexpected(std::move(made.error()));
    steps.push_back(std::move(*made));
  }
  std::optional<pg::ReliabilityFailureBoundary> boundary;
  if (diagnostic.boundary) {
    boundary.emplace(diagnostic.boundary->audio_failure, diagnostic.boundary->target_failure);
  }
  return named("ReliabilityAttemptDiagnosticV3",
               pg::ReliabilityAttemptDiagnosticV3::make(
                   diagnostic.completeness, native(diagnostic.app_version), diagnostic.supports_read_selection,
                   diagnostic.supports_read_surrounding_text, diagnostic.supports_insert_at_caret,
                   diagnostic.supports_replace_selection, std::move(steps), std::move(boundary)));
}

std::expected<pg::DictationTraceAttributeValue, std::string> token(const generated::ExecutionTraceValue& value) {
  return std::visit(
      [](const auto& held) -> std::expected<pg::DictationTraceAttributeValue, std::string> {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, generated::ExecutionTraceValue::number>) {
          return pg::DictationTraceAttributeValue(held.value);
        } else if constexpr (std::is_same_v<Held, generated::ExecutionTraceValue::code>) {
          auto made = trace_token(held.value);
          if (!made) return std::unexpected(std::move(made.error()));
          return pg::DictationTraceAttributeValue(std::move(*made));
        } else {
          auto made = trace_token(held.value.literal());
          if (!made) return std::unexpected(std::move(made.error()));
          return pg::DictationTraceAttributeValue(std::move(*made));
        }
      },
      value.value);
}

std::expected<session::reliability::ExecutionTraceRecord, std::string> checked(
    const generated::ExecutionTraceRecord& trace) {
  session::reliability::ExecutionTraceRecord record;
  record.truncated = trace.truncated;
  record.steps.reserve(trace.steps.size());
  for (const auto& step : trace.steps) {
    auto name = trace_token(step.name.literal());
    if (!name) return std::unexpected(std::move(name.error()));
    std::vector<pg::DictationTraceAttribute> attributes;
    attributes.reserve(step.attributes.size());
    for (const auto& attribute : step.attributes) {
      auto key = trace_token(attribute.key.literal());
      if (!key) return std::unexpected(std::move(key.error()));
      auto value = token(attribute.value);
      if (!value) return std::unexpected(std::move(value.error()));
      attributes.emplace_back(std::move(*key), std::move(*value));
    }
    auto made = named("DictationTraceStep", pg::DictationTraceStep::make(*name, step.parent, step.start_offset_ms,
                                                                         step.duration_ms, step.status, attributes));
    if (!made) return std::unexpected(std::move(made.error()));
    session::reliability::ExecutionTraceStep kept;
    // The protocol keeps a parent within 0..63.
    if (made->parent()) kept.parent = static_cast<std::uint64_t>(*made->parent());
    kept.name = made->name().text();
    kept.attributes = made->attributes();
    kept.start_offset_ms = made->start_offset_ms();
    kept.duration_ms = made->duration_ms();
    kept.status = made->status();
    record.steps.push_back(std::move(kept));
  }
  return record;
}

session::reliability::ExecutionObservation observation_of(generated::ExecutionObservation observation) {
  session::reliability::ExecutionObservation kept;
  kept.action_id = observation.action_id.text();
  kept.operation = observation.operation;
  if (const auto* reported = observation.execution.reported()) kept.execution = *reported;
  kept.joined = observation.joined;
  kept.app_class = observation.app_class;
  kept.supported_app = observation.supported_app;
  kept.target_role = observation.target_role;
  kept.route = observation.route;
  kept.ledger = observation.ledger;
  kept.gate = observation.gate;
  kept.failed_check = observation.failed_check;
  kept.write_outcome = observation.write_outcome;
  kept.fallback_path = observation.fallback_path;
  kept.transport = observation.transport;
  kept.paste_menu = observation.paste_menu;
  kept.tier = observation.tier;
  kept.readback = observation.readback;
  kept.length_check = observation.length_check;
  kept.origin = observation.origin;
  kept.caret_check = observation.caret_check;
  kept.recheck = observation.recheck;
  kept.writes = observation.writes;
  kept.text_reads = observation.text_reads;
  kept.settle_polls = observation.settle_polls;
  kept.restore = observation.restore;
  kept.used_clipboard = observation.used_clipboard;
  kept.paste_accepted = observation.paste_accepted;
  kept.execution_ms = observation.execution_ms;
  kept.settle_ms = observation.settle_ms;
  kept.restore_ms = observation.restore_ms;
  if (observation.diagnostic) {
    if (auto diagnostic = checked(*observation.diagnostic)) kept.diagnostic = std::move(*diagnostic);
  }
  if (observation.trace) {
    if (auto trace = checked(*observation.trace)) kept.trace = std::move(*trace);
  }
  return kept;
}

}  // namespace velunor::ffi::values

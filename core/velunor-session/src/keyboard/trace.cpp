#include "velunor/session/keyboard/trace.hpp"

#include <algorithm>
#include <utility>

#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/attempt/timeline.hpp"
#include "velunor/session/reliability/attempt_builder.hpp"

namespace velunor::session::keyboard {

namespace pg = protocol::generated;
using async::Duration;
using protocol::runtime::NativeText;
using Name = pg::DictationTraceStepName;
using Key = pg::DictationTraceAttributeKey;
using Status = pg::DictationTraceStatus;
using Attributes = std::vector<pg::DictationTraceAttribute>;

namespace {

// Every step but the root hangs under the keyboard step, the second.
constexpr std::size_t kRootIndex = 0;
constexpr std::size_t kKeyboardIndex = 1;

std::optional<pg::DictationTraceToken> token(std::string_view text) {
  auto made = pg::DictationTraceToken::make(NativeText::from_text(text));
  if (!made) return std::nullopt;
  return std::move(*made);
}

// From the earlier mark to the later one; 0 when the later came first.
std::int64_t span_ms(Duration from, Duration to) { return whole_millis(to.saturating_sub(from)); }

std::string_view name_of(KeyboardStopReason reason) {
  switch (reason) {
    case KeyboardStopReason::tap:
      return "tap";
    case KeyboardStopReason::release:
      return "release";
    case KeyboardStopReason::hidden:
      return "hidden";
    case KeyboardStopReason::resigned:
      return "resigned";
    case KeyboardStopReason::trackEnded:
      return "trackEnded";
    case KeyboardStopReason::audioSession:
      return "audioSession";
    case KeyboardStopReason::heartbeat:
      return "heartbeat";
    case KeyboardStopReason::limit:
      return "limit";
  }
  return {};
}

std::string_view name_of(KeyboardInsertOutcome outcome) {
  switch (outcome) {
    case KeyboardInsertOutcome::inserted:
      return "inserted";
    case KeyboardInsertOutcome::kept:
      return "kept";
    case KeyboardInsertOutcome::refused:
      return "refused";
  }
  return {};
}

// "Below" each bound: a value on a bound belongs to the next bucket.
std::string_view footprint_bucket(std::uint32_t megabytes) {
  if (megabytes < 30) return "under30";
  if (megabytes < 40) return "under40";
  if (megabytes < 45) return "under45";
  if (megabytes < 60) return "under60";
  return "over60";
}

Status status_of(KeyboardInsertOutcome outcome) {
  switch (outcome) {
    case KeyboardInsertOutcome::inserted:
      return Status::ok;
    case KeyboardInsertOutcome::kept:
      return Status::failed;
    case KeyboardInsertOutcome::refused:
      return Status::refused;
  }
  return Status::failed;
}

// The larger of the reading and the peak; a missing one counts as none.
std::optional<std::uint32_t> footprint_of(std::optional<std::uint32_t> reading, std::optional<std::uint32_t> peak) {
  if (reading && peak) return std::max(*reading, *peak);
  return reading ? reading : peak;
}

// Collects the steps; the first failure of any of them spoils the list.
struct Steps {
  std::vector<pg::DictationTraceStep> list;
  bool spoiled = false;

  void add(std::optional<pg::DictationTraceStep> step) {
    if (!step) {
      spoiled = true;
      return;
    }
    list.push_back(std::move(*step));
  }
};

// The attributes of one step; a value that fails validation spoils them.
std::optional<Attributes> attributes_of(std::optional<pg::DictationTraceAttribute> one) {
  if (!one) return std::nullopt;
  return Attributes{std::move(*one)};
}

}  // namespace

void KeyboardTraceNotes::add(const KeyboardNote& note) {
  if (const auto* web = std::get_if<KeyboardNote::WebView>(&note.value)) {
    web_view = *web;
    return;
  }
  const auto reason = std::get<KeyboardNote::Fallback>(note.value).reason;
  if (std::ranges::find(fallbacks, reason) == fallbacks.end()) fallbacks.push_back(reason);
}

std::optional<pg::DictationTraceStep> step_ms(Name name, std::optional<std::size_t> parent,
                                              std::int64_t start_offset_ms, std::int64_t duration_ms, Status status,
                                              Attributes attributes) {
  auto named = token(name.literal());
  if (!named) return std::nullopt;
  std::optional<std::int64_t> parent_index;
  if (parent) parent_index = static_cast<std::int64_t>(*parent);
  auto made = pg::DictationTraceStep::make(std::move(*named), parent_index, std::min(start_offset_ms, kTraceStepCapMs),
                                           std::min(duration_ms, kTraceStepCapMs), status, std::move(attributes));
  if (!made) return std::nullopt;
  return std::move(*made);
}

std::optional<pg::DictationTraceStep> step(Duration result, Duration insertion, Status status, Attributes attributes) {
  return step_ms(Name::clientKeyboardInsert, kKeyboardIndex, whole_millis(result), span_ms(result, insertion), status,
                 std::move(attributes));
}

std::optional<pg::DictationTraceAttribute> attribute(Key key, std::string_view value) {
  auto named = token(key.literal());
  auto valued = token(value);
  if (!named || !valued) return std::nullopt;
  return pg::DictationTraceAttribute(std::move(*named), pg::DictationTraceAttributeValue(std::move(*valued)));
}

std::optional<pg::DictationTrace> keyboard_trace(const KeyboardAttemptMarks& marks, const KeyboardTraceNotes& notes,
                                                 std::optional<KeyboardInsertion> insertion,
                                                 std::optional<std::uint32_t> footprint, Duration now,
                                                 const reliability::ReliabilityClientFacts& facts) {
  if (!marks.trace_id) return std::nullopt;
  const auto elapsed = span_ms(marks.started_at, now);
  Status root = marks.result ? marks.result_status : Status::skipped;
  if (insertion) root = status_of(insertion->outcome);

  Steps steps;
  steps.add(step_ms(Name::clientDictation, std::nullopt, 0, elapsed, root, {}));
  Attributes keyboard;
  if (const auto value = footprint_of(footprint, marks.peak_footprint)) {
    auto bucket = attribute(Key::velunorKeyboardFootprint, footprint_bucket(*value));
    if (!bucket) return std::nullopt;
    keyboard.push_back(std::move(*bucket));
  }
  steps.add(step_ms(Name::clientKeyboard, kRootIndex, 0, elapsed, root, std::move(keyboard)));
  if (notes.web_view) {
    steps.add(step_ms(Name::clientKeyboardWebView, kKeyboardIndex, 0, notes.web_view->ready_ms, Status::ok, {}));
  }
  // Capture: up to the first audio, or failed up to a stop that came without
  // any.
  if (marks.first_audio) {
    steps.add(
        step_ms(Name::clientKeyboardCapture, kKeyboardIndex, 0, whole_millis(*marks.first_audio), Status::ok, {}));
  } else if (marks.stopped) {
    steps.add(
        step_ms(Name::clientKeyboardCapture, kKeyboardIndex, 0, whole_millis(*marks.stopped), Status::failed, {}));
  }
  if (marks.first_audio && marks.first_frame) {
    steps.add(step_ms(Name::clientKeyboardFirstFrame, kKeyboardIndex, whole_millis(*marks.first_audio),
                      span_ms(*marks.first_audio, *marks.first_frame), Status::ok, {}));
  }
  if (marks.stopped) {
    auto reason = attributes_of(attribute(Key::velunorKeyboardStopReason, name_of(marks.stop_reason)));
    if (!reason) return std::nullopt;
    steps.add(step_ms(Name::clientKeyboardStop, kKeyboardIndex, whole_millis(*marks.stopped), 0, Status::ok,
                      std::move(*reason)));
  }
  if (marks.result) {
    const auto from = marks.stopped.value_or(Duration::zero());
    steps.add(step_ms(Name::clientKeyboardResult, kKeyboardIndex, whole_millis(from), span_ms(from, *marks.result),
                      marks.result_status, {}));
  }
  if (marks.result && insertion) {
    auto outcome = attributes_of(attribute(Key::velunorKeyboardInsert, name_of(insertion->outcome)));
    if (!outcome) return std::nullopt;
    steps.add(step(*marks.result, insertion->at, status_of(insertion->outcome), std::move(*outcome)));
  }
  for (const auto reason : notes.fallbacks) {
    auto named = attributes_of(attribute(Key::velunorKeyboardFallback, name_of(reason)));
    if (!named) return std::nullopt;
    steps.add(step_ms(Name::clientKeyboardFallback, kKeyboardIndex, 0, 0, Status::ok, std::move(*named)));
  }
  if (steps.spoiled) return std::nullopt;
  if (steps.list.size() > kTraceStepLimit) {
    steps.list.erase(steps.list.begin() + static_cast<std::ptrdiff_t>(kTraceStepLimit), steps.list.end());
  }

  std::optional<NativeText> session_id;
  if (marks.accepted && marks.session_id) {
    if (auto checked = reliability::checked_uuid(marks.session_id->text())) {
      session_id = NativeText::from_text(*checked);
    }
  }
  auto trace =
      pg::DictationTrace::make(*marks.trace_id, std::move(session_id), marks.wall_start, facts.client_version,
                               facts.client_build, facts.channel, facts.os_major, false, std::move(steps.list));
  if (!trace) return std::nullopt;
  return std::move(*trace);
}

}  // namespace velunor::session::keyboard

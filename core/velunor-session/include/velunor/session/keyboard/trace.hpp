#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/session/keyboard/note.hpp"
#include "velunor/session/keyboard/values.hpp"
#include "velunor/session/reliability/client_facts.hpp"

// The dictation trace of one keyboard attempt: a small tree of timed steps
// under "client.dictation", made from the marks the attempt left, the notes
// the extension sent and what became of the text. It carries identifiers,
// codes and numbers only, never the user's text.
namespace velunor::session::keyboard {

// The largest start offset or duration of a step.
inline constexpr std::int64_t kTraceStepCapMs = 600000;
// The most steps a trace holds.
inline constexpr std::size_t kTraceStepLimit = 64;

// What an attempt keeps for its trace. Every mark is a span since the
// attempt's start on the monotonic clock.
struct KeyboardAttemptMarks {
  // Present only when diagnostics were on at the start: no trace without it.
  std::optional<protocol::generated::ReliabilityUuid> trace_id;
  std::optional<protocol::generated::SessionId> session_id;
  // The server accepted the session.
  bool accepted = false;
  // Milliseconds since the epoch: the trace's anchor.
  std::int64_t wall_start = 0;
  async::Duration started_at;
  std::optional<async::Duration> first_audio;
  std::optional<async::Duration> first_frame;
  std::optional<async::Duration> stopped;
  KeyboardStopReason stop_reason = KeyboardStopReason::tap;
  std::optional<async::Duration> result;
  protocol::generated::DictationTraceStatus result_status = protocol::generated::DictationTraceStatus::ok;
  // The highest footprint reading, in megabytes.
  std::optional<std::uint32_t> peak_footprint;
};

// The notes gathered for the next trace: the last web view note and the
// first note of each fallback reason, in order of arrival.
struct KeyboardTraceNotes {
  std::optional<KeyboardNote::WebView> web_view;
  std::vector<KeyboardFallback> fallbacks;

  void add(const KeyboardNote& note);
};

// What the extension did with the delivered text, and when, since the
// attempt's start.
struct KeyboardInsertion {
  async::Duration at;
  KeyboardInsertOutcome outcome = KeyboardInsertOutcome::inserted;
};

// One step: the name's text as a token, the offset and the duration capped
// at kTraceStepCapMs; none when any of it fails validation.
std::optional<protocol::generated::DictationTraceStep> step_ms(
    protocol::generated::DictationTraceStepName name, std::optional<std::size_t> parent, std::int64_t start_offset_ms,
    std::int64_t duration_ms, protocol::generated::DictationTraceStatus status,
    std::vector<protocol::generated::DictationTraceAttribute> attributes);

// The insertion step under the keyboard step: from the result to the
// insertion (0 when the insertion came first).
std::optional<protocol::generated::DictationTraceStep> step(
    async::Duration result, async::Duration insertion, protocol::generated::DictationTraceStatus status,
    std::vector<protocol::generated::DictationTraceAttribute> attributes);

// The key's text and the value, both as tokens; none when either fails.
std::optional<protocol::generated::DictationTraceAttribute> attribute(
    protocol::generated::DictationTraceAttributeKey key, std::string_view value);

// The trace of an attempt taken from the actor at `now`, with the
// footprint reading taken for it; none when the attempt has no trace id or
// any part of the trace fails validation.
std::optional<protocol::generated::DictationTrace> keyboard_trace(
    const KeyboardAttemptMarks& marks, const KeyboardTraceNotes& notes, std::optional<KeyboardInsertion> insertion,
    std::optional<std::uint32_t> footprint, async::Duration now, const reliability::ReliabilityClientFacts& facts);

}  // namespace velunor::session::keyboard

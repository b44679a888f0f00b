#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/session/attempt/timeline.hpp"
#include "velunor/session/reliability/client_facts.hpp"
#include "velunor/session/reliability/observation.hpp"

// The dictation trace of one attempt: a small tree of timed steps rooted at
// "client.dictation", with the shell's execution steps of the write grafted
// under it, kept within the trace's step and size limits.
namespace velunor::session::reliability::traces {

// One step under construction; `parent` is an index into the same list and
// absent only for the root.
struct Draft {
  std::optional<std::size_t> parent;
  std::string name;
  std::vector<protocol::generated::DictationTraceAttribute> attributes;
  std::int64_t start_offset_ms = 0;
  std::int64_t duration_ms = 0;
  protocol::generated::DictationTraceStatus status = protocol::generated::DictationTraceStatus::skipped;

  friend bool operator==(const Draft&, const Draft&) = default;
};

inline constexpr std::string_view kRootStepName = "client.dictation";
inline constexpr std::string_view kExecutionRootName = "client.execution";
inline constexpr std::string_view kPreferredVictimName = "client.execution.readbackPoll";
inline constexpr std::int64_t kTimeCapMs = 600000;
inline constexpr std::size_t kAttributesPerStep = 8;
inline constexpr std::size_t kStepsPerTrace = 64;
inline constexpr std::size_t kTraceSizeLimit = 16384;

struct DictationTraceInput {
  // Names the trace; must be a lowercase version-4 UUID.
  std::string attempt_id;
  std::optional<std::string> session_id;
  // Key-down in milliseconds since the epoch.
  std::int64_t anchor_at = 0;
  DictationLatency latency;
  const reliability::ExecutionTraceRecord* execution = nullptr;
  // When the executed action was handed to the shell, on the latency clock.
  std::optional<async::Duration> action_at;
  reliability::ReliabilityClientFacts facts;
};

// The trace, or none when it cannot be made valid.
std::optional<protocol::generated::DictationTrace> build_trace(const DictationTraceInput& input);

// Removes one draft other than the root; its children move up to its
// parent.
void remove(std::vector<Draft>& drafts, std::size_t index);

// The draft to drop next: the first leaf readback poll, else the first leaf
// other than "client.execution"; never the root.
std::optional<std::size_t> victim(const std::vector<Draft>& drafts);

}  // namespace velunor::session::reliability::traces

#pragma once

#include <optional>

#include "velunor/async/duration.hpp"
#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "velunor/session/attempt/timeline.hpp"

namespace velunor::ffi::dictation {

// The latency timeline of one attempt as the shell reads it: an immutable
// copy of the session's marks.
class DictationLatency {
 public:
  explicit DictationLatency(session::DictationLatency timeline) : timeline_(std::move(timeline)) {}

  // The recorded time of the mark, on the session's clock.
  std::optional<async::Duration> at(session::LatencyMark mark) const noexcept;
  // `end` minus `start`; none when either is unrecorded or `end` is earlier.
  std::optional<async::Duration> between(session::LatencyMark start, session::LatencyMark end) const noexcept;
  // The four problem-report timings; none when they do not validate.
  std::optional<protocol::generated::DiagnosticManifestTimings> manifest_timings() const;

  const session::DictationLatency& timeline() const noexcept { return timeline_; }

 private:
  const session::DictationLatency timeline_;
};

}  // namespace velunor::ffi::dictation

#include "velunor/ffi/dictation/latency.hpp"

namespace velunor::ffi::dictation {

std::optional<async::Duration> DictationLatency::at(session::LatencyMark mark) const noexcept {
  return timeline_.at(mark);
}

std::optional<async::Duration> DictationLatency::between(session::LatencyMark start,
                                                         session::LatencyMark end) const noexcept {
  return timeline_.between(start, end);
}

std::optional<protocol::generated::DiagnosticManifestTimings> DictationLatency::manifest_timings() const {
  auto timings = timeline_.manifest_timings();
  if (!timings) return std::nullopt;
  return std::move(*timings);
}

}  // namespace velunor::ffi::dictation

#include "velunor/session/attempt/timeline.hpp"

#include <limits>

namespace velunor::session {

namespace {

constexpr std::size_t index(LatencyMark mark) noexcept { return static_cast<std::size_t>(mark); }

std::optional<std::int64_t> optional_millis(std::optional<async::Duration> span) noexcept {
  if (!span) return std::nullopt;
  return whole_millis(*span);
}

}  // namespace

std::int64_t whole_millis(async::Duration span) noexcept {
  constexpr auto cap = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const std::uint64_t millis_of_nanos = span.subsec_nanos() / 1'000'000U;
  if (span.seconds() > (cap - millis_of_nanos) / 1000U) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(span.seconds() * 1000U + millis_of_nanos);
}

std::optional<async::Duration> DictationLatency::at(LatencyMark mark) const noexcept { return marks_[index(mark)]; }

void DictationLatency::mark(LatencyMark mark, async::Duration instant) noexcept {
  auto& slot = marks_[index(mark)];
  if (!slot) slot = instant;
}

std::optional<async::Duration> DictationLatency::between(LatencyMark first, LatencyMark second) const noexcept {
  const auto& from = marks_[index(first)];
  const auto& to = marks_[index(second)];
  if (!from || !to) return std::nullopt;
  return to->checked_sub(*from);
}

std::expected<protocol::generated::DiagnosticManifestTimings, protocol::runtime::DecodeError>
DictationLatency::manifest_timings() const {
  return protocol::generated::DiagnosticManifestTimings::make(
      optional_millis(between(LatencyMark::keyDown, LatencyMark::firstBuffer)),
      optional_millis(between(LatencyMark::firstBuffer, LatencyMark::firstPartial)),
      optional_millis(between(LatencyMark::final, LatencyMark::actionReceived)),
      optional_millis(between(LatencyMark::keyDown, LatencyMark::terminal)));
}

}  // namespace velunor::session

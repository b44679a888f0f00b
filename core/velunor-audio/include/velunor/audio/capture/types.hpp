#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/duration.hpp"
#include "velunor/protocol/generated/constants.hpp"

namespace velunor::audio::capture {

using ProtocolLimits = protocol::generated::constants::ProtocolLimits;

// How a capture ended normally: through the drain after a finish, or at the
// longest a dictation may last.
enum class CaptureEndedBy : std::uint8_t { Release, DurationLimit };

std::string debug_form(CaptureEndedBy ended_by);

struct CaptureConfiguration {
  ProtocolLimits limits;
  // Within this time after a start the first buffer is expected.
  Duration start_budget = Duration::from_millis(150);
};

// "CaptureConfiguration { start_budget: 0.150000000s, limits: ProtocolLimits { ... } }"
std::string debug_form(const CaptureConfiguration& configuration);

// How the first buffer of a capture arrived.
struct CaptureStartReport {
  Duration latency;  // from the start to the clock time of the first buffer
  bool within_budget = false;
  std::optional<Duration> first_sample_offset;  // from the start to the first frame's capture time
  bool prepared = false;
  std::uint32_t buffer_frames = 0;
  std::uint32_t native_rate_hz = 0;
  std::uint32_t native_channels = 0;
  friend bool operator==(const CaptureStartReport&, const CaptureStartReport&) = default;
};

// What a capture that ended normally produced.
struct CaptureSummary {
  std::uint64_t input_frames = 0;
  std::uint64_t output_samples = 0;
  std::uint64_t blocks = 0;
  std::uint64_t chunks = 0;
  std::uint64_t timestamp_gaps = 0;
  std::optional<Duration> device_started;
  std::optional<Duration> finish_latency;
  CaptureEndedBy ended_by = CaptureEndedBy::Release;
  friend bool operator==(const CaptureSummary&, const CaptureSummary&) = default;
};

// A capture's progress as the uplink sees it: at most one Started, then at
// most one of the others.
struct AudioCaptureEvent {
  struct Started {
    CaptureStartReport report;
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct Finished {
    CaptureSummary summary;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  struct Cancelled {
    friend bool operator==(const Cancelled&, const Cancelled&) = default;
  };
  struct Failed {
    AudioCaptureFailure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Started, Finished, Cancelled, Failed> value;
  friend bool operator==(const AudioCaptureEvent&, const AudioCaptureEvent&) = default;
};

}  // namespace velunor::audio::capture

#include "velunor/ffi/ports/capture_sink.hpp"

#include <utility>
#include <vector>

#include "velunor/audio/capture/controller.hpp"
#include "velunor/audio/duration.hpp"
#include "velunor/audio/pcm/format.hpp"

namespace velunor::ffi::ports {

void CaptureSink::captured(std::vector<float> samples, std::uint32_t frames, double sample_rate, std::uint32_t channels,
                           bool non_interleaved, const std::optional<double>& presented) {
  const auto format = audio::pcm::PcmFormat::create(channels, non_interleaved, sample_rate);
  if (format) {
    if (auto buffer = audio::pcm::PcmBuffer::create(*format, frames, std::move(samples))) {
      std::optional<audio::Duration> first_frame;
      if (presented) first_frame = audio::Duration::from_seconds(*presented);
      sink_->captured(*buffer, first_frame);
      return;
    }
  }
  sink_->failed({audio::capture::AudioCaptureFailure::UnsupportedFormat{}});
}

void CaptureSink::running() { sink_->running(); }

void CaptureSink::failed(const audio::capture::AudioCaptureFailure& failure) { sink_->failed(failure); }

}  // namespace velunor::ffi::ports

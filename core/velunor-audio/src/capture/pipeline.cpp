#include "velunor/audio/capture/pipeline.hpp"

#include <algorithm>
#include <utility>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio::capture {

AudioCapturePipeline::AudioCapturePipeline(std::uint64_t max_samples) : max_samples_(max_samples) {
  if (max_samples == 0) {
    broken_invariant("a dictation that holds nothing");
  }
}

std::uint64_t AudioCapturePipeline::input_frames() const noexcept {
  return normalizer_ ? normalizer_->resampler().input_count() : 0;
}

std::expected<std::vector<framing::AudioChunk>, capture::AudioCaptureFailure> AudioCapturePipeline::consume(
    const pcm::PcmBuffer& buffer) {
  if (ended_) {
    broken_invariant("a buffer after the end");
  }
  if (!format_) {
    format_ = buffer.format();
    normalizer_.emplace(buffer.format().sample_rate());
  } else if (*format_ != buffer.format()) {
    return std::unexpected(capture::AudioCaptureFailure{capture::AudioCaptureFailure::UnsupportedFormat{}});
  }
  samples_.clear();
  normalizer_->normalize(buffer, samples_);
  std::vector<framing::AudioChunk> chunks;
  frame(chunks);
  return chunks;
}

std::vector<framing::AudioChunk> AudioCapturePipeline::finish() {
  if (ended_) {
    broken_invariant("a second end");
  }
  ended_ = true;
  samples_.clear();
  std::vector<framing::AudioChunk> chunks;
  if (normalizer_) {
    normalizer_->flush(samples_);
  }
  frame(chunks);
  std::optional<framing::AudioBlock> partial = framer_.flush();
  if (partial) {
    ++blocks_;
  }
  if (auto last = batcher_.finish(std::move(partial))) {
    chunks.push_back(std::move(*last));
  }
  return chunks;
}

void AudioCapturePipeline::frame(std::vector<framing::AudioChunk>& chunks) {
  const std::uint64_t room = max_samples_ - taken_;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(samples_.size(), room));
  for (std::size_t i = 0; i < count; ++i) {
    if (auto block = framer_.push(samples_[i])) {
      ++blocks_;
      if (auto chunk = batcher_.add(std::move(*block))) {
        chunks.push_back(std::move(*chunk));
      }
    }
  }
  taken_ += count;
  samples_.clear();
}

void TimestampContinuity::observe(Duration start, std::uint32_t frames, std::uint32_t sample_rate) {
  const Duration length = Duration::of_frames(frames, sample_rate);
  if (expected_ && start >= *expected_) {
    const Duration tolerance = length.plus(Duration::from_millis(2));
    if (start.saturating_minus(*expected_) > tolerance) {
      ++gaps_;
    }
  }
  expected_ = start.plus(length);
}

}  // namespace velunor::audio::capture

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "velunor/audio/capture/audio_capture_failure.hpp"
#include "velunor/audio/duration.hpp"
#include "velunor/audio/framing/block_framer.hpp"
#include "velunor/audio/framing/chunk.hpp"
#include "velunor/audio/framing/chunk_batcher.hpp"
#include "velunor/audio/pcm/format.hpp"
#include "velunor/audio/pcm/normalizer.hpp"

namespace velunor::audio::capture {

// One capture's road from float buffers to numbered 100 ms chunks: mono,
// 16000 Hz, 16-bit, cut into 20 ms blocks and five blocks to a chunk, holding
// at most `max_samples` samples (the rest is dropped).
class AudioCapturePipeline {
 public:
  static constexpr std::uint64_t kDefaultMaxSamples = 4'800'000;  // 300 s at 16000 Hz

  // A cap of 0 is a broken invariant.
  explicit AudioCapturePipeline(std::uint64_t max_samples = kDefaultMaxSamples);

  // The chunks this buffer completes. A buffer whose rate, channel count or
  // layout differs from the first one's is refused with UnsupportedFormat and
  // changes nothing. A buffer after finish is a broken invariant.
  std::expected<std::vector<framing::AudioChunk>, capture::AudioCaptureFailure> consume(const pcm::PcmBuffer& buffer);
  // The last chunks of the capture; a second call is a broken invariant.
  std::vector<framing::AudioChunk> finish();

  // The format fixed by the first buffer.
  const std::optional<pcm::PcmFormat>& format() const noexcept { return format_; }
  // Mono frames fed to the resampler (0 before the first buffer).
  std::uint64_t input_frames() const noexcept;
  std::uint64_t max_samples() const noexcept { return max_samples_; }
  // 16000 Hz samples framed so far, never more than max_samples.
  std::uint64_t taken() const noexcept { return taken_; }
  // Blocks framed, a final partial block included.
  std::uint64_t blocks() const noexcept { return blocks_; }
  // Chunks produced.
  std::uint64_t chunks() const noexcept { return batcher_.sequence(); }
  bool ended() const noexcept { return ended_; }

 private:
  void frame(std::vector<framing::AudioChunk>& chunks);

  framing::AudioBlockFramer framer_;
  framing::AudioChunkBatcher batcher_;
  std::vector<std::int16_t> samples_;
  std::optional<pcm::PcmNormalizer> normalizer_;
  std::optional<pcm::PcmFormat> format_;
  std::uint64_t blocks_ = 0;
  std::uint64_t max_samples_;
  std::uint64_t taken_ = 0;
  bool ended_ = false;
};

// Counts the gaps in a capture's timestamps: buffers that start more than
// one buffer's length (plus 2 ms) after the previous one ended. Nothing is
// inserted or dropped for a gap.
class TimestampContinuity {
 public:
  // `start` is the capture time of the buffer's first frame.
  void observe(Duration start, std::uint32_t frames, std::uint32_t sample_rate);

  std::uint64_t gaps() const noexcept { return gaps_; }

 private:
  std::uint64_t gaps_ = 0;
  std::optional<Duration> expected_;
};

}  // namespace velunor::audio::capture

#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "VelunorPlatform/Audio/record_stream.hpp"

namespace VelunorAgent::Linux {

// Native-endian 32-bit float bytes as stretches of whole interleaved
// frames, none longer than a capture's buffer even when a source hands over
// more. A server hands over stretches of any length: the bytes of a partial
// frame (or of a partial sample) wait for the next stretch instead of
// shifting every later sample.
class FloatFrames {
 public:
  using Stretch = std::function<void(const VelunorPlatform::RecordedFrames&)>;

  // `largest`: the most frames one stretch holds (at least 1).
  void reset(std::size_t channels, std::size_t largest);
  // Hands the whole frames the bytes complete, if any, to `stretch`, in
  // stretches of at most the largest size.
  void append(std::span<const std::byte> bytes, const Stretch& stretch);
  // The bytes waiting for the rest of their frame.
  std::size_t pending() const noexcept { return pending_.size(); }

 private:
  std::size_t channels_ = 0;
  std::size_t largest_ = 1;
  std::vector<std::byte> pending_;
  std::vector<float> samples_;
};

}  // namespace VelunorAgent::Linux

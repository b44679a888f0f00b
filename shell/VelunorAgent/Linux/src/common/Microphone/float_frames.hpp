#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "VelunorAgent/Capture/native_pcm.hpp"

namespace VelunorAgent::Linux {

// Native-endian 32-bit float bytes as buffers of whole interleaved frames,
// none longer than a capture's buffer even when a source hands over more.
// A server hands over stretches of any length: the bytes of a partial frame
// (or of a partial sample) wait for the next stretch instead of shifting
// every later sample.
class FloatFrames {
 public:
  using Buffer = std::function<void(const NativePCMBuffer&)>;

  // `largest`: the most frames one buffer holds (at least 1).
  void reset(NativePCMFormat format, std::size_t largest);
  // Hands the whole frames the bytes complete, if any, to `buffer`, in
  // buffers of at most the largest size.
  void append(std::span<const std::byte> bytes, const Buffer& buffer);
  // The bytes waiting for the rest of their frame.
  std::size_t pending() const noexcept { return pending_.size(); }

 private:
  NativePCMFormat format_;
  std::size_t largest_ = 1;
  std::vector<std::byte> pending_;
  std::vector<float> samples_;
};

}  // namespace VelunorAgent::Linux

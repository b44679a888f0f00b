#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Captured audio crosses to the core as bytes: the samples of each buffer in
// order, every one as its 4-byte IEEE 754 pattern, least significant byte
// first, whatever the host's byte order.
namespace VelunorShellSupport::CaptureBytes {

// The bytes of every sample of the views, in list order. A view without
// storage adds nothing. The bytes are sized once, so that the render path
// allocates exactly once, and are the very bytes the core's sink is given.
std::vector<std::uint8_t> littleEndian(std::span<const std::span<const float>> views);

}  // namespace VelunorShellSupport::CaptureBytes

#pragma once

#include <span>
#include <string>

// Captured audio crosses to the core as bytes: the samples of each buffer in
// order, every one as its 4-byte IEEE 754 pattern, least significant byte
// first, whatever the host's byte order.
namespace VelunorShellSupport::CaptureBytes {

// The bytes of every sample of the views, in list order. A view without
// storage adds nothing. The string reserves its whole size once, so that
// the render path allocates exactly once.
std::string littleEndian(std::span<const std::span<const float>> views);

}  // namespace VelunorShellSupport::CaptureBytes

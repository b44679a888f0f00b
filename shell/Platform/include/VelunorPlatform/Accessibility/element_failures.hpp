#pragma once

#include <cstdint>
#include <expected>

namespace VelunorPlatform {

// Why a read of another application's element failed.
enum class ElementReadFailure : std::uint8_t {
  cannotComplete,
  apiDisabled,
  invalidElement,
  attributeUnsupported,
  noValue,
  notImplemented,
  other,
};

template <typename T>
using ElementRead = std::expected<T, ElementReadFailure>;

// Why a write into another application's field failed.
enum class ElementWriteFailure : std::uint8_t {
  cannotComplete,
  apiDisabled,
  invalidElement,
  attributeUnsupported,
  illegalArgument,
  notImplemented,
  other,
};

}  // namespace VelunorPlatform

#pragma once

#include <cstdint>

namespace VelunorPlatform {

// The numeric statuses every accessibility call answers.
enum class AccessibilityStatus : std::int32_t {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidUIElement = -25202,
  cannotComplete = -25204,
  attributeUnsupported = -25205,
  actionUnsupported = -25206,
  notImplemented = -25208,
  apiDisabled = -25211,
  noValue = -25212,
  parameterizedAttributeUnsupported = -25213,
};

}  // namespace VelunorPlatform

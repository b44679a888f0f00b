#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Accessibility/accessibility_element.hpp"
#include "VelunorPlatform/Accessibility/accessibility_status.hpp"
#include "VelunorPlatform/Accessibility/accessibility_value.hpp"

namespace VelunorPlatform {

template <typename T>
using AccessibilityAnswer = std::expected<T, AccessibilityStatus>;

// Reading and writing user-interface elements. Every call belongs to the
// main thread; a call from another thread stops the process.
class Accessibility {
 public:
  virtual ~Accessibility() = default;

  virtual AccessibilityElement systemWide() = 0;
  virtual AccessibilityElement application(std::int32_t pid) = 0;

  // Success may hand back no value.
  virtual AccessibilityAnswer<std::optional<AccessibilityValue>> copyAttributeValue(const AccessibilityElement& element,
                                                                                    std::string_view attribute) = 0;
  virtual AccessibilityAnswer<std::vector<std::string>> attributeNames(const AccessibilityElement& element) = 0;
  virtual AccessibilityAnswer<std::vector<std::string>> parameterizedAttributeNames(
      const AccessibilityElement& element) = 0;
  virtual AccessibilityAnswer<std::optional<AccessibilityValue>> copyParameterizedAttributeValue(
      const AccessibilityElement& element, std::string_view attribute, const AccessibilityValue& parameter) = 0;
  virtual AccessibilityAnswer<bool> isAttributeSettable(const AccessibilityElement& element,
                                                        std::string_view attribute) = 0;
  virtual AccessibilityStatus setAttributeValue(const AccessibilityElement& element, std::string_view attribute,
                                                const AccessibilityValue& value) = 0;
  virtual AccessibilityAnswer<std::int64_t> attributeValueCount(const AccessibilityElement& element,
                                                                std::string_view attribute) = 0;
  // Up to maxCount values of an array attribute, from index on.
  virtual AccessibilityAnswer<std::vector<AccessibilityValue>> copyAttributeValues(const AccessibilityElement& element,
                                                                                   std::string_view attribute,
                                                                                   std::int64_t index,
                                                                                   std::int64_t maxCount) = 0;
  virtual AccessibilityStatus performAction(const AccessibilityElement& element, std::string_view action) = 0;
  virtual AccessibilityAnswer<std::int32_t> processIdentifier(const AccessibilityElement& element) = 0;
  // Every later message to this handle waits at most that long.
  virtual AccessibilityStatus setMessagingTimeout(const AccessibilityElement& element, float seconds) = 0;
};

}  // namespace VelunorPlatform

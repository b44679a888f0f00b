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

// Called on the main thread for each notification an observer registered:
// the element it came from, its name and the context of the registration.
using AccessibilityObserverCallback =
    std::function<void(const AccessibilityElement& element, std::string_view notification, void* context)>;

// An observer of one process's accessibility notifications. Notifications
// reach its callback only while it is attached to the main queue.
class AccessibilityObserver {
 public:
  virtual ~AccessibilityObserver() = default;
  virtual AccessibilityStatus addNotification(const AccessibilityElement& element, std::string_view notification,
                                              void* context) = 0;
  virtual AccessibilityStatus removeNotification(const AccessibilityElement& element,
                                                 std::string_view notification) = 0;
  virtual void attachToMainQueue() = 0;
  virtual void detachFromMainQueue() = 0;
};

// Reading and writing other applications' user-interface elements. Every
// call but isProcessTrusted belongs to the main thread; a call from another
// thread stops the process.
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

  virtual AccessibilityAnswer<std::shared_ptr<AccessibilityObserver>> createObserver(
      std::int32_t pid, AccessibilityObserverCallback callback) = 0;

  // Whether this process may use accessibility; with prompt, the system
  // asks the user when it may not. Any thread.
  virtual bool isProcessTrusted(bool prompt) = 0;
};

}  // namespace VelunorPlatform

#pragma once

#include <cstdint>
#include <memory>

namespace VelunorPlatform {

// What a handle refers to, made by the facility that answered it. Two
// references name the same element when their identities are equal.
class AccessibilityReference {
 public:
  explicit AccessibilityReference(std::uint64_t identity) noexcept : identity_(identity) {}
  virtual ~AccessibilityReference() = default;

  std::uint64_t identity() const noexcept { return identity_; }
  // The messaging time-out of this handle, in seconds; 0 is the default.
  float messagingTimeout() const noexcept { return messagingTimeout_; }
  void setMessagingTimeout(float seconds) noexcept { messagingTimeout_ = seconds; }

 private:
  std::uint64_t identity_;
  float messagingTimeout_ = 0;
};

// A reference-counted handle of one accessibility element. Copies share the
// handle (and its messaging time-out); two handles compare equal when they
// name the same element, even when answered by different calls.
class AccessibilityElement {
 public:
  AccessibilityElement() = default;
  explicit AccessibilityElement(std::shared_ptr<AccessibilityReference> reference) noexcept
      : reference_(std::move(reference)) {}

  explicit operator bool() const noexcept { return reference_ != nullptr; }
  AccessibilityReference* reference() const noexcept { return reference_.get(); }

  friend bool operator==(const AccessibilityElement& a, const AccessibilityElement& b) noexcept {
    if (!a.reference_ || !b.reference_) return a.reference_ == b.reference_;
    return a.reference_->identity() == b.reference_->identity();
  }

 private:
  std::shared_ptr<AccessibilityReference> reference_;
};

}  // namespace VelunorPlatform

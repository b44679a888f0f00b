#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorAgent/Accessibility/element_read_failure.hpp"
#include "VelunorAgent/Accessibility/focus_observation.hpp"
#include "VelunorPlatform/Accessibility/accessibility.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorAgent {

// The context of every registration: the observer keeps it alive, the
// platform only points at it.
struct SignalDelivery {
  FocusSignalHandler handler;
};

// Watches one process through a platform observer and turns four of its
// notifications into focus signals, delivered on the main thread until
// stop.
class SystemFocusObserver final : public FocusObservation {
 public:
  using Element = VelunorPlatform::AccessibilityElement;

  // Registers what the process accepts of the four notifications; fails
  // with notImplemented when it accepts none.
  static ElementRead<std::shared_ptr<SystemFocusObserver>> start(VelunorPlatform::Accessibility& accessibility,
                                                                 VelunorPlatform::MainQueue& queue, std::int32_t pid,
                                                                 const Element& application, const Element& element,
                                                                 FocusSignalHandler handler);
  // The signal of a notification name; none for every other name.
  static std::optional<FocusSignal> signal(std::string_view notification) noexcept;

  ~SystemFocusObserver() override;
  SystemFocusObserver(const SystemFocusObserver&) = delete;
  SystemFocusObserver& operator=(const SystemFocusObserver&) = delete;

  void stop() override;
  // The registrations that succeeded, in the order they were made.
  const std::vector<std::pair<Element, std::string>>& registrations() const noexcept { return registrations_; }

 private:
  SystemFocusObserver(std::shared_ptr<VelunorPlatform::AccessibilityObserver> observer,
                      std::unique_ptr<SignalDelivery> delivery) noexcept
      : observer_(std::move(observer)), delivery_(std::move(delivery)) {}

  std::shared_ptr<VelunorPlatform::AccessibilityObserver> observer_;
  std::vector<std::pair<Element, std::string>> registrations_;
  std::unique_ptr<SignalDelivery> delivery_;
};

}  // namespace VelunorAgent

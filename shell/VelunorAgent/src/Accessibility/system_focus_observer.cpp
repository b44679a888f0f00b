#include "VelunorAgent/Accessibility/system_focus_observer.hpp"

#include "VelunorShellSupport/stop_process.hpp"

namespace VelunorAgent {

namespace {

constexpr std::string_view focusedElementChanged = "AXFocusedUIElementChanged";
constexpr std::string_view applicationDeactivated = "AXApplicationDeactivated";
constexpr std::string_view elementDestroyed = "AXUIElementDestroyed";
constexpr std::string_view valueChanged = "AXValueChanged";

}  // namespace

std::optional<FocusSignal> SystemFocusObserver::signal(std::string_view notification) noexcept {
  if (notification == focusedElementChanged) return FocusSignal::focusedElementChanged;
  if (notification == elementDestroyed) return FocusSignal::elementDestroyed;
  if (notification == valueChanged) return FocusSignal::valueChanged;
  if (notification == applicationDeactivated) return FocusSignal::applicationDeactivated;
  return std::nullopt;
}

ElementRead<std::shared_ptr<SystemFocusObserver>> SystemFocusObserver::start(
    VelunorPlatform::Accessibility& accessibility, VelunorPlatform::MainQueue& queue, std::int32_t pid,
    const Element& application, const Element& element, FocusSignalHandler handler) {
  auto created =
      accessibility.createObserver(pid, [&queue](const Element&, std::string_view notification, void* context) {
        if (!context) return;
        const auto signal = SystemFocusObserver::signal(notification);
        if (!signal) return;
        if (!queue.isMain()) VelunorShellSupport::stopProcess("a focus notification arrived off the main thread");
        // A copy, so that a handler that stops the observation stays alive
        // while it runs.
        auto current = static_cast<SignalDelivery*>(context)->handler;
        if (current) current(*signal);
      });
  if (!created) return std::unexpected(elementReadFailure(created.error()));
  if (!*created) return std::unexpected(ElementReadFailure::other);

  std::shared_ptr<SystemFocusObserver> observer(new SystemFocusObserver(
      std::move(*created), std::make_unique<SignalDelivery>(SignalDelivery{std::move(handler)})));
  const std::pair<const Element*, std::string_view> wanted[] = {
      {&application, focusedElementChanged},
      {&application, applicationDeactivated},
      {&element, elementDestroyed},
      {&element, valueChanged},
  };
  for (const auto& [target, name] : wanted) {
    if (observer->observer_->addNotification(*target, name, observer->delivery_.get()) ==
        VelunorPlatform::AccessibilityStatus::success)
      observer->registrations_.emplace_back(*target, std::string(name));
  }
  if (observer->registrations_.empty()) {
    observer->delivery_->handler = nullptr;
    return std::unexpected(ElementReadFailure::notImplemented);
  }
  observer->observer_->attachToMainQueue();
  return observer;
}

SystemFocusObserver::~SystemFocusObserver() { stop(); }

void SystemFocusObserver::stop() {
  if (!delivery_->handler) return;
  delivery_->handler = nullptr;
  for (const auto& [element, name] : registrations_) observer_->removeNotification(element, name);
  observer_->detachFromMainQueue();
}

}  // namespace VelunorAgent

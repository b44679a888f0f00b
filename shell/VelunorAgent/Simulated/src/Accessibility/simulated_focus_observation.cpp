#include "VelunorAgent/Simulated/Accessibility/simulated_focus_observation.hpp"

#include <optional>
#include <utility>

namespace VelunorAgent::Simulated {

namespace {

using VelunorPlatform::Simulated::ElementEvent;

std::optional<FocusSignal> signalOf(ElementEvent event) noexcept {
  switch (event) {
    case ElementEvent::focusedElementChanged:
      return FocusSignal::focusedElementChanged;
    case ElementEvent::destroyed:
      return FocusSignal::elementDestroyed;
    case ElementEvent::valueChanged:
      return FocusSignal::valueChanged;
    case ElementEvent::applicationDeactivated:
      return FocusSignal::applicationDeactivated;
    default:
      return std::nullopt;
  }
}

}  // namespace

ElementRead<std::shared_ptr<SimulatedFocusObservation>> SimulatedFocusObservation::start(
    VelunorPlatform::Simulated::World& world, std::int32_t pid, const Element& application, const Element& element,
    FocusSignalHandler handler) {
  auto delivery = std::make_shared<Delivery>(Delivery{std::move(handler)});
  auto watch = world.watch(pid, [weak = std::weak_ptr(delivery)](const Element&, ElementEvent event) {
    const auto live = weak.lock();
    const auto signal = signalOf(event);
    if (!live || !signal) return;
    // A copy, so that a handler that stops the observation stays alive
    // while it runs.
    auto current = live->handler;
    if (current) current(*signal);
  });
  if (!watch) return std::unexpected(watch.error());
  std::shared_ptr<SimulatedFocusObservation> observation(
      new SimulatedFocusObservation(std::move(*watch), std::move(delivery)));
  const std::pair<const Element*, ElementEvent> wanted[] = {
      {&application, ElementEvent::focusedElementChanged},
      {&application, ElementEvent::applicationDeactivated},
      {&element, ElementEvent::destroyed},
      {&element, ElementEvent::valueChanged},
  };
  for (const auto& [target, event] : wanted)
    if (observation->watch_->add(*target, event)) ++observation->registrations_;
  if (observation->registrations_ == 0) {
    observation->delivery_->handler = nullptr;
    return std::unexpected(ElementReadFailure::notImplemented);
  }
  observation->watch_->deliver(true);
  return observation;
}

SimulatedFocusObservation::~SimulatedFocusObservation() { stop(); }

void SimulatedFocusObservation::stop() {
  if (!delivery_->handler) return;
  delivery_->handler = nullptr;
  watch_->deliver(false);
}

}  // namespace VelunorAgent::Simulated

#include "VelunorAgent/Tap/event_tap_key_source.hpp"

#include <utility>

namespace VelunorAgent {

namespace {

using VelunorPlatform::EventField;
using VelunorPlatform::eventMaskBit;
using VelunorPlatform::EventType;
using VelunorPlatform::KeyEvent;
using VelunorPlatform::TapVerdict;

constexpr VelunorPlatform::EventMask keyEvents =
    eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) | eventMaskBit(EventType::flagsChanged);

TapVerdict tapCallback(EventType type, const KeyEvent& event, const std::weak_ptr<TapContext>& weak) {
  // Held for the whole call: a handler may uninstall the tap it runs in.
  const auto context = weak.lock();
  if (!context) return TapVerdict::keep;
  if (type == EventType::tapDisabledByTimeout || type == EventType::tapDisabledByUserInput) {
    if (context->disrupted) {
      context->disrupted(type == EventType::tapDisabledByTimeout ? TapDisruption::timeout : TapDisruption::userInput);
    }
    return TapVerdict::keep;
  }
  // The paste this process synthesises must reach its target untouched.
  if (event.integerField(EventField::sourceProcessId) == context->pid) return TapVerdict::keep;
  const auto snapshot = KeyEventSnapshot::fromEvent(event);
  if (!snapshot || !context->handler) return TapVerdict::keep;
  return context->handler(*snapshot) ? TapVerdict::swallow : TapVerdict::keep;
}

}  // namespace

EventTapKeySource::EventTapKeySource(VelunorPlatform::KeyboardEvents& events, VelunorPlatform::Workspace& workspace)
    : events_(&events), workspace_(&workspace), box_(std::make_shared<TapBox>()) {}

KeyModifiers EventTapKeySource::currentModifiers() {
  return KeyModifiers::fromEventFlags(events_->combinedSessionFlags());
}

bool EventTapKeySource::install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) {
  if (box_->port) return true;
  auto context = std::make_shared<TapContext>(
      TapContext{std::move(handler), std::move(disrupted), std::int64_t{workspace_->ownProcessIdentifier()}});
  auto port = events_->createSessionTap(
      keyEvents, [weak = std::weak_ptr<TapContext>(context)](EventType type, const KeyEvent& event) {
        return tapCallback(type, event, weak);
      });
  if (!port) return false;
  port->enable(true);
  box_->port = std::move(port);
  box_->userInfo = std::move(context);
  return true;
}

bool EventTapKeySource::reenable() {
  if (!box_->port) return false;
  box_->port->enable(true);
  return box_->port->isEnabled();
}

void EventTapKeySource::uninstall() {
  if (!box_->port) return;
  box_->port->enable(false);
  // The tap is ended before the context goes, so no event can reach the
  // released handlers.
  box_->port->invalidate();
  box_->port.reset();
  box_->userInfo.reset();
}

}  // namespace VelunorAgent

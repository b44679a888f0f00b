#include "VelunorAgent/Recording/local_key_monitor.hpp"

namespace VelunorAgent {

namespace {
using VelunorPlatform::eventMaskBit;
using VelunorPlatform::EventType;
constexpr VelunorPlatform::EventMask keyEvents =
    eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) | eventMaskBit(EventType::flagsChanged);
}  // namespace

LocalKeyMonitor::LocalKeyMonitor(VelunorPlatform::KeyboardEvents& events)
    : events_(&events), box_(std::make_shared<MonitorBox>()) {}

KeyModifiers LocalKeyMonitor::currentModifiers() {
  return KeyModifiers::fromEventFlags(events_->applicationModifierFlags());
}

void LocalKeyMonitor::start(KeySnapshotHandler handler) {
  if (box_->token) return;
  box_->token =
      events_->addLocalMonitor(keyEvents, [handler = std::move(handler)](const VelunorPlatform::KeyEvent& event) {
        const auto snapshot = KeyEventSnapshot::fromEvent(event);
        return snapshot && handler(*snapshot);
      });
}

void LocalKeyMonitor::stop() {
  if (box_->token) box_->token->remove();
  box_->token.reset();
}

}  // namespace VelunorAgent

#include <cctype>

#include "facilities.hpp"

namespace VelunorPlatform::Simulated {

namespace {

class WorldSource final : public EventSource {
 public:
  WorldSource(World& world, WorldKeyboard& keyboard) : world_(&world), keyboard_(&keyboard) {}
  KeyEvent keyboardEvent(std::uint16_t keyCode, bool keyDown) const override {
    return KeyEvent{keyDown ? EventType::keyDown : EventType::keyUp, keyCode, false, 0,
                    world_->workspace().ownProcessIdentifier()};
  }
  void postToProcess(std::int32_t pid, const KeyEvent& event) override { keyboard_->post(pid, event); }

 private:
  World* world_;
  WorldKeyboard* keyboard_;
};

class WorldLayout final : public KeyboardLayout {
 public:
  explicit WorldLayout(KeyboardLayoutSetup setup) : setup_(std::move(setup)) {}
  std::size_t dataLength() const override { return setup_.dataLength; }
  std::uint32_t keyboardType() const override { return setup_.keyboardType; }
  std::expected<std::u16string, std::int32_t> translate(std::uint16_t keyCode, std::uint32_t modifierState,
                                                        std::uint32_t) const override {
    // A layout without translation data cannot translate (a parameter error).
    if (setup_.dataLength == 0) return std::unexpected(-50);
    const auto shifted = (modifierState & static_cast<std::uint32_t>(EventFlag::shift >> 16)) != 0;
    const auto& keys = shifted ? setup_.shiftedKeys : setup_.keys;
    const auto found = keys.find(keyCode);
    return found == keys.end() ? std::u16string() : found->second;
  }

 private:
  KeyboardLayoutSetup setup_;
};

}  // namespace

void WorldKeyboard::post(std::int32_t pid, const KeyEvent& event) {
  world_->deliverKey(event, world_->applicationWithPid(pid), false);
}

EventFlags WorldKeyboard::combinedSessionFlags() { return world_->sessionFlags_; }

std::uint32_t WorldKeyboard::eventCounter(EventType type) {
  const auto found = world_->counters_.find(static_cast<std::uint32_t>(type));
  return found == world_->counters_.end() ? 0 : found->second;
}

std::shared_ptr<EventTap> WorldKeyboard::createSessionTap(EventMask mask, EventTapCallback callback) {
  world_->requireMain("event tap");
  if (world_->refuseTaps_) return nullptr;
  auto tap = std::make_shared<WorldTap>(mask, std::move(callback));
  std::erase_if(taps, [](const auto& weak) { return weak.expired(); });
  taps.push_back(tap);
  world_->record("tap created");
  return tap;
}

std::shared_ptr<EventSource> WorldKeyboard::createPrivateSource() {
  return std::make_shared<WorldSource>(*world_, *this);
}

std::shared_ptr<LocalMonitor> WorldKeyboard::addLocalMonitor(EventMask mask, LocalMonitorCallback callback) {
  world_->requireMain("event monitor");
  auto monitor = std::make_shared<WorldMonitor>(mask, std::move(callback));
  std::erase_if(monitors, [](const auto& weak) { return weak.expired(); });
  monitors.push_back(monitor);
  return monitor;
}

EventFlags WorldKeyboard::applicationModifierFlags() { return world_->sessionFlags_; }

std::shared_ptr<const KeyboardLayout> WorldKeyboard::currentLayout() {
  return std::make_shared<WorldLayout>(world_->layout_);
}

std::expected<PreferenceValue, std::int32_t> WorldKeyboard::symbolicHotKeys() { return world_->hotKeys_; }

std::optional<PreferenceValue> WorldKeyboard::globeKeyUsage() { return world_->globeKeyUsage_; }

void World::disableTaps(EventType notification) {
  requireMain("event tap");
  record("taps disabled " + std::to_string(static_cast<std::uint32_t>(notification)));
  for (const auto& weak : facilities_->keyboard.taps) {
    const auto tap = weak.lock();
    if (!tap || !tap->enabled) continue;
    tap->enabled = false;
    tap->callback(notification, KeyEvent{notification, 0, false, 0, 0});
  }
}

}  // namespace VelunorPlatform::Simulated

#include "facilities.hpp"

namespace VelunorPlatform::Simulated {

namespace {

std::shared_ptr<KeyListening> added(std::vector<std::weak_ptr<KeyListening>>& listeners, KeyListening::Heard heard,
                                    KeyListening::Stopped stopped) {
  auto listening = std::make_shared<KeyListening>(std::move(heard), std::move(stopped));
  std::erase_if(listeners, [](const auto& weak) { return weak.expired(); });
  listeners.push_back(listening);
  return listening;
}

}  // namespace

std::shared_ptr<KeyListening> WorldKeyboard::listen(KeyListening::Heard heard, KeyListening::Stopped stopped) {
  world_->requireMain("key listening");
  if (world_->refuseKeys_) return nullptr;
  world_->record("key listening started");
  return added(session_, std::move(heard), std::move(stopped));
}

std::shared_ptr<KeyListening> WorldKeyboard::listenToOwnWindows(KeyListening::Heard heard) {
  world_->requireMain("key listening");
  return added(ownWindows_, std::move(heard), {});
}

ModifierFlags WorldKeyboard::held() const { return world_->sessionFlags_; }

InputPresses WorldKeyboard::presses() const { return world_->presses_; }

std::vector<std::uint16_t> WorldKeyboard::keysTyping(char16_t character) const {
  std::vector<std::uint16_t> found;
  const auto folded = static_cast<char16_t>(character | 0x20);
  for (const auto& [code, text] : world_->layout_.keys) {
    if (text.size() == 1 && static_cast<char16_t>(text.front() | 0x20) == folded) found.push_back(code);
  }
  return found;
}

void WorldKeyboard::send(std::int32_t pid, std::uint16_t keyCode, bool down, ModifierFlags modifiers) {
  const SessionKey key{down ? SessionKey::Change::down : SessionKey::Change::up, keyCode, false, modifiers,
                       world_->workspace().ownProcessIdentifier()};
  world_->deliverKey(key, world_->applicationWithPid(pid));
}

const std::vector<SessionShortcut>& WorldKeyboard::reservedShortcuts() const { return world_->reserved_; }

bool WorldKeyboard::seesFnKey() const { return world_->seesFnKey_; }

void World::stopKeyListening(KeysStopped why) {
  requireMain("key listening");
  record(std::string("key listening stopped: ") +
         (why == KeysStopped::slowListener ? "slow listener" : "accessibility turned off"));
  for (const auto& weak : facilities_->keyboard.session_) {
    const auto listening = weak.lock();
    if (!listening || !listening->isOn()) continue;
    listening->on_ = false;
    if (listening->stopped_) listening->stopped_(why);
  }
}

}  // namespace VelunorPlatform::Simulated

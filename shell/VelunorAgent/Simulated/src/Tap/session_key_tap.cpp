#include "VelunorAgent/Simulated/Tap/session_key_tap.hpp"

#include <cstdint>
#include <utility>

#include "VelunorAgent/Simulated/Keys/session_keys.hpp"

namespace VelunorAgent::Simulated {

using VelunorPlatform::Simulated::KeyListening;
using VelunorPlatform::Simulated::KeysStopped;
using VelunorPlatform::Simulated::SessionKey;

namespace {

// What one installation hands to the session's listener.
struct Handlers {
  KeySnapshotHandler handler;
  TapDisruptionHandler disrupted;
  // This process: the keys it sends itself pass untouched.
  std::int32_t pid = 0;
};

}  // namespace

// The listener and the handlers it calls; both present exactly while the
// tap is installed. The listener reaches the handlers only while this still
// holds them.
struct SessionKeyTap::Installed {
  std::shared_ptr<KeyListening> listening;
  std::shared_ptr<Handlers> handlers;
};

SessionKeyTap::SessionKeyTap(VelunorPlatform::Simulated::World& world)
    : world_(&world), installed_(std::make_shared<Installed>()) {}

KeyModifiers SessionKeyTap::currentModifiers() { return modifiersOf(world_->keyboard().held()); }

bool SessionKeyTap::install(KeySnapshotHandler handler, TapDisruptionHandler disrupted) {
  if (installed_->listening) return true;
  auto handlers = std::make_shared<Handlers>(
      Handlers{std::move(handler), std::move(disrupted), world_->workspace().ownProcessIdentifier()});
  const std::weak_ptr<Handlers> weak = handlers;
  auto listening = world_->keyboard().listen(
      [weak](const SessionKey& key) {
        // Held for the whole call: a handler may uninstall the tap it runs in.
        const auto current = weak.lock();
        if (!current || key.sender == current->pid || !current->handler) return false;
        return current->handler(snapshotOf(key));
      },
      [weak](KeysStopped why) {
        const auto current = weak.lock();
        if (!current || !current->disrupted) return;
        current->disrupted(why == KeysStopped::slowListener ? TapDisruption::timeout : TapDisruption::userInput);
      });
  if (!listening) return false;
  installed_->listening = std::move(listening);
  installed_->handlers = std::move(handlers);
  return true;
}

bool SessionKeyTap::reenable() { return installed_->listening && installed_->listening->resume(); }

void SessionKeyTap::uninstall() {
  if (!installed_->listening) return;
  // The listener ends before the handlers go, so no key can reach the
  // released handlers.
  installed_->listening->end();
  installed_->listening.reset();
  installed_->handlers.reset();
}

}  // namespace VelunorAgent::Simulated

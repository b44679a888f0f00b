#include "VelunorAgent/Linux/x11/Tap/xinput_hold_keys.hpp"

#include <optional>
#include <utility>

#include "VelunorAgent/Matching/hold_matchers.hpp"

namespace VelunorAgent::Linux {

namespace {
using Transition = HoldToTalkMatcher::Transition;

HoldKeyChange::Kind kindOf(Transition transition) noexcept {
  switch (transition) {
    case Transition::pressed:
      return HoldKeyChange::Kind::began;
    case Transition::released:
      return HoldKeyChange::Kind::ended;
    case Transition::cancelled:
      return HoldKeyChange::Kind::cancelled;
  }
  return HoldKeyChange::Kind::cancelled;
}
}  // namespace

struct XInputHoldKeys::Installation {
  HoldKeyHandlers handlers;
  // Made once the raw source runs, with the modifiers held then.
  std::optional<HoldMatchers> matchers;
};

XInputHoldKeys::XInputHoldKeys(std::shared_ptr<XInputKeySource> keys) : keys_(std::move(keys)) {}

XInputHoldKeys::~XInputHoldKeys() { uninstall(); }

void XInputHoldKeys::listenFor(std::span<const HoldToTalkKey> keys) { wanted_.assign(keys.begin(), keys.end()); }

bool XInputHoldKeys::install(HoldKeyHandlers handlers) {
  if (installed_) return true;
  if (wanted_.empty()) return false;
  auto installation = std::make_shared<Installation>(Installation{std::move(handlers), std::nullopt});
  const std::weak_ptr<Installation> weak = installation;
  const bool running = keys_->install(
      [this, weak](const KeyEventSnapshot& event) {
        // Held for the call: a handler may uninstall the source it runs in.
        if (const auto current = weak.lock()) hear(*current, event);
        return false;
      },
      [weak](TapDisruption disruption) {
        const auto current = weak.lock();
        if (!current) return;
        const auto disrupted = current->handlers.disrupted;
        if (disrupted) disrupted(disruption);
      });
  if (!running) return false;
  installation->matchers.emplace(wanted_, keys_->currentModifiers());
  installed_ = std::move(installation);
  return true;
}

void XInputHoldKeys::uninstall() {
  if (!installed_) return;
  installed_.reset();
  keys_->uninstall();
}

void XInputHoldKeys::hear(Installation& installation, const KeyEventSnapshot& event) {
  if (!installation.matchers) return;
  const auto outcome = installation.matchers->handle(event);
  for (const auto& step : outcome.steps) {
    if (installed_.get() != &installation) return;
    if (step.transition == Transition::pressed) keys_->holdBegan(step.key);
    if (installation.handlers.changed) installation.handlers.changed({kindOf(step.transition), step.key});
  }
  if (outcome.steps.empty() && HoldMatchers::isEscapeAlone(event) && installation.handlers.escapePressed)
    installation.handlers.escapePressed();
}

}  // namespace VelunorAgent::Linux

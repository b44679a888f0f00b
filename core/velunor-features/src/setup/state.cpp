#include "velunor/features/setup/state.hpp"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <variant>
#include <string>

namespace velunor::features::setup::state {

namespace g = generated;

g::SetupScreenControl control(std::string_view id, std::string_view title, g::ControlRole role,
                              g::SetupScreenIntent intent, bool enabled) {
  return g::SetupScreenControl{
      std::string(id), std::string(title), std::move(role), std::move(intent), enabled, false, false};
}

g::ControlRole primary() { return {g::ControlRole::primary{}}; }
g::ControlRole secondary() { return {g::ControlRole::secondary{}}; }
g::ControlRole quiet() { return {g::ControlRole::quiet{}}; }
g::ControlRole choice(bool selected) { return {g::ControlRole::choice{selected}}; }

g::SetupScreenIntent screen_intent(g::SetupSignInIntent intent) {
  return {g::SetupScreenIntent::signIn{std::move(intent)}};
}
g::SetupScreenIntent screen_intent(g::SetupProfessionIntent intent) {
  return {g::SetupScreenIntent::profession{std::move(intent)}};
}
g::SetupScreenIntent screen_intent(g::SetupMicrophoneIntent intent) {
  return {g::SetupScreenIntent::microphone{intent}};
}
g::SetupScreenIntent screen_intent(g::SetupAccessibilityIntent intent) {
  return {g::SetupScreenIntent::accessibility{intent}};
}
g::SetupScreenIntent screen_intent(g::SetupShortcutIntent intent) {
  return {g::SetupScreenIntent::shortcut{std::move(intent)}};
}
g::SetupScreenIntent screen_intent(g::SetupFirstDictationIntent intent) {
  return {g::SetupScreenIntent::firstDictation{intent}};
}
g::SetupScreenIntent screen_intent(g::SetupPrivacyIntent intent) {
  return {g::SetupScreenIntent::privacy{std::move(intent)}};
}
g::SetupScreenIntent screen_intent(g::SetupDoneIntent intent) { return {g::SetupScreenIntent::done{intent}}; }
g::SetupScreenIntent screen_intent(g::SetupKeyboardIntent intent) { return {g::SetupScreenIntent::keyboard{intent}}; }

bool offers(std::span<const g::SetupScreenControl> controls, const g::SetupScreenIntent& intent) {
  return std::ranges::any_of(controls, [&](const g::SetupScreenControl& c) { return c.enabled && c.intent == intent; });
}

bool offers(const std::optional<g::SetupScreenControl>& control, const g::SetupScreenIntent& intent) {
  return control && control->enabled && control->intent == intent;
}

}  // namespace velunor::features::setup::state

namespace velunor::features::generated {

namespace {

constexpr const char* kIntentNames[] = {
    "signIn",
    "profession",
    "microphone",
    "accessibility",
    "shortcut",
    "firstDictation",
    "privacy",
    "done",
    "keyboard",
    "practice",
    "keyboardPresence",
    "address",
    "submitAddress",
    "code",
    "activated",
    "resigned",
    "windowOpened",
    "windowClosed",
    "windowBecameKey",
    "windowResignedKey",
    "signOut",
    "requireEnrollment",
    "requireReauthentication",
    "accountDeletionPending",
    "registrationChanged",
};

static_assert(std::size(kIntentNames) == std::variant_size_v<decltype(SetupScreenIntent::value)>);

}  // namespace

std::ostream& operator<<(std::ostream& out, const SetupScreenIntent& intent) {
  out << kIntentNames[intent.value.index()];
  std::visit(
      [&](const auto& i) {
        using T = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<T, SetupScreenIntent::address> || std::is_same_v<T, SetupScreenIntent::code>) {
          out << "([REDACTED])";
        } else if constexpr (requires { i.intent.value.index(); }) {
          out << "(" << i.intent.value.index() << ")";
        } else if constexpr (requires { i.intent; }) {
          out << "(" << static_cast<int>(i.intent) << ")";
        }
      },
      intent.value);
  return out;
}

std::ostream& operator<<(std::ostream& out, const ThisDevice& device) {
  return out << "ThisDevice { name: [REDACTED], chip: " << (device.chip ? "[REDACTED]" : "none")
             << ", system: " << (device.system ? "[REDACTED]" : "none") << " }";
}

}  // namespace velunor::features::generated

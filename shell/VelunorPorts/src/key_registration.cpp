#include "VelunorPorts/key_registration.hpp"

#include <string>
#include <type_traits>
#include <variant>

#include "VelunorCore/generated/values_objects.hpp"

namespace VelunorPorts {

using VelunorAgent::RegistrationStatus;
using VelunorCore::KeyRegistration;

std::optional<VelunorCore::HoldKey> coreKey(VelunorAgent::HoldToTalkKey key) {
  return VelunorCore::holdKeyFromRaw(std::string(key.rawValue()));
}

std::optional<VelunorAgent::HoldToTalkKey> shellKey(VelunorCore::HoldKey key) {
  return VelunorAgent::HoldToTalkKey::fromRawValue(VelunorCore::holdKeyRaw(key));
}

KeyRegistration keyRegistration(const RegistrationStatus& status) {
  return std::visit(
      [](const auto& known) -> KeyRegistration {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, RegistrationStatus::signedOut>) {
          return {KeyRegistration::signedOut{}};
        } else if constexpr (std::is_same_v<Case, RegistrationStatus::paused>) {
          return {KeyRegistration::paused{}};
        } else if constexpr (std::is_same_v<Case, RegistrationStatus::suspended>) {
          return {KeyRegistration::suspended{}};
        } else if constexpr (std::is_same_v<Case, RegistrationStatus::noKey>) {
          return {KeyRegistration::noKey{}};
        } else {
          const auto key = coreKey(known.key);
          if (!key) return {KeyRegistration::noKey{}};
          if constexpr (std::is_same_v<Case, RegistrationStatus::rejected>) {
            return {KeyRegistration::rejected{*key, known.conflict}};
          } else if constexpr (std::is_same_v<Case, RegistrationStatus::untrusted>) {
            return {KeyRegistration::untrusted{*key}};
          } else if constexpr (std::is_same_v<Case, RegistrationStatus::failed>) {
            return {KeyRegistration::failed{*key}};
          } else {
            static_assert(std::is_same_v<Case, RegistrationStatus::registered>);
            return {KeyRegistration::registered{*key}};
          }
        }
      },
      status.value);
}

VelunorCore::ReplacementShortcut replacementShortcut(const VelunorAgent::ReplacementShortcutStatus& status) {
  using VelunorAgent::ReplacementShortcutStatus;
  using VelunorCore::ReplacementShortcut;
  return std::visit(
      [](const auto& known) -> ReplacementShortcut {
        using Case = std::decay_t<decltype(known)>;
        if constexpr (std::is_same_v<Case, ReplacementShortcutStatus::unavailable>) {
          return {ReplacementShortcut::unavailable{}};
        } else {
          const auto key = coreKey(known.shortcut.key);
          if (!key) return {ReplacementShortcut::unavailable{}};
          if constexpr (std::is_same_v<Case, ReplacementShortcutStatus::rejected>) {
            return {ReplacementShortcut::rejected{*key, known.conflict}};
          } else {
            return {ReplacementShortcut::registered{*key}};
          }
        }
      },
      status.value);
}

}  // namespace VelunorPorts

#include "VelunorPorts/desktop_local_prefs.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

std::optional<std::string> DesktopLocalPrefs::microphoneInput() {
  return onMain(*queue_, [&]() -> std::optional<std::string> {
    const auto input = preferences_->microphoneInput();
    if (!input) return std::nullopt;
    return input->rawValue();
  });
}

bool DesktopLocalPrefs::microphoneFallback() {
  return onMain(*queue_, [&] { return preferences_->microphoneFallback(); });
}

bool DesktopLocalPrefs::clipboardFallbackConsent() {
  return onMain(*queue_, [&] { return preferences_->clipboardFallbackConsent(); });
}

}  // namespace VelunorPorts

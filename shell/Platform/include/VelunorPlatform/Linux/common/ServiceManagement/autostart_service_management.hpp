#pragma once

#include <filesystem>

#include "VelunorPlatform/ServiceManagement/service_management.hpp"

namespace VelunorPlatform::Linux {

// The application's own login item on a freedesktop desktop: an autostart
// entry, `autostart/org.velunor.Velunor.desktop` under the user's
// configuration folder, that starts the executable. Registering writes the
// entry whole (a temporary file renamed over it, so a session starting
// meanwhile sees the old entry or the new one, never half of one);
// unregistering removes it. An entry the user's desktop switched off
// (Hidden) counts as not registered, and registering again replaces it. The
// entry earlier versions wrote, `autostart/velunor.desktop`, is the login
// item still: reading the status moves it to the new name, and registering
// and unregistering remove it. Linux asks nobody to approve an autostart
// entry, so the status is never "requires approval". A failure answers the
// errno of the file call that failed. Main thread.
class AutostartServiceManagement final : public ServiceManagement {
 public:
  // `configHome` is $XDG_CONFIG_HOME, or ~/.config when that is unset.
  AutostartServiceManagement(std::filesystem::path executable, std::filesystem::path configHome);
  // The user's configuration folder as the XDG rules find it.
  static std::filesystem::path userConfigHome();

  const std::filesystem::path& entryPath() const noexcept { return entry_; }

  std::int64_t mainAppStatus() override;
  std::expected<void, std::int64_t> registerMainApp() override;
  std::expected<void, std::int64_t> unregisterMainApp() override;
  // Opens the autostart folder, where the desktop keeps its login items.
  void openSystemSettingsLoginItems() override;

 private:
  std::filesystem::path executable_;
  std::filesystem::path entry_;
  // Where versions before the application had its reverse-domain id wrote
  // the entry.
  std::filesystem::path formerEntry_;
};

}  // namespace VelunorPlatform::Linux

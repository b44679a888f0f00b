#pragma once

#include <filesystem>

#include "VelunorPlatform/Autostart/autostart.hpp"

namespace VelunorPlatform::Linux {

// The application's own entry among the programs started at login on a
// freedesktop desktop: `autostart/org.velunor.Velunor.desktop` under the user's
// configuration folder, that starts the executable. Adding writes the
// entry whole (a temporary file renamed over it, so a session starting
// meanwhile sees the old entry or the new one, never half of one);
// removing it deletes it. An entry the user's desktop switched off (Hidden)
// does not start the application, and adding it again replaces it. The
// entry earlier versions wrote, `autostart/velunor.desktop`, is the login
// item still: reading whether it starts moves it to the new name, and adding
// and removing delete it. Main thread.
class XdgAutostart final : public Autostart {
 public:
  // `configHome` is $XDG_CONFIG_HOME, or ~/.config when that is unset.
  XdgAutostart(std::filesystem::path executable, std::filesystem::path configHome);
  // The user's configuration folder as the XDG rules find it.
  static std::filesystem::path userConfigHome();

  const std::filesystem::path& entryPath() const noexcept { return entry_; }

  bool startsAtLogin() override;
  std::expected<void, int> add() override;
  std::expected<void, int> remove() override;
  // Opens the autostart folder in the person's file manager.
  void showEntries() override;

 private:
  std::filesystem::path executable_;
  std::filesystem::path entry_;
  // Where versions before the application had its reverse-domain id wrote
  // the entry.
  std::filesystem::path formerEntry_;
};

}  // namespace VelunorPlatform::Linux

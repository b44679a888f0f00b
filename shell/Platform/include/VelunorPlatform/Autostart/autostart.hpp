#pragma once

#include <expected>

namespace VelunorPlatform {

// The application's entry among the programs the person's session starts
// when they log in: the freedesktop autostart folder, which the desktop
// reads (or systemd, which makes a user unit of each entry). Nobody is asked
// to approve an entry. A change that fails answers the errno of the file
// call that failed. Main thread.
class Autostart {
 public:
  virtual ~Autostart() = default;

  // Whether the session starts the application at login: its entry is
  // there and not switched off.
  virtual bool startsAtLogin() = 0;
  // Writes the entry; removes it (no entry is no failure).
  virtual std::expected<void, int> add() = 0;
  virtual std::expected<void, int> remove() = 0;
  // Shows the person where their desktop keeps the programs it starts at
  // login.
  virtual void showEntries() = 0;
};

}  // namespace VelunorPlatform

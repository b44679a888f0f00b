#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Symbols/system_symbols.hpp"
#include "VelunorPlatform/Windows/window.hpp"
#include "VelunorPlatform/Windows/windows.hpp"

namespace VelunorPlatform::Views::Gtk {

class ViewHost;

// The window server of the X11 desktop as the application's windows see
// it: the screen and its work area (_NET_WORKAREA) in the windows' own
// coordinates (origin at the lower left, y upwards), and each window whose
// content is a window of views shown by a GTK host while it is visible:
// titled windows get the title bar and close button, borderless ones none;
// a window above the normal level stays above the others, and one that may
// never become active never takes the keyboard. Closing from the title bar
// closes the window; the pointer entering and leaving the window reaches
// its content view. Main thread.
class GtkWindows final : public Windows {
 public:
  // The windows draw the symbols' images; without symbols they draw none.
  explicit GtkWindows(const SystemSymbols* symbols = nullptr);
  ~GtkWindows() override;
  GtkWindows(const GtkWindows&) = delete;
  GtkWindows& operator=(const GtkWindows&) = delete;

  std::vector<Screen> screens() const override;
  Window* activeWindow() const override { return key_; }
  // The token this launch of the program may hand another process so that
  // the desktop lets that process take the keyboard focus: the startup
  // notification id or activation token the desktop started it with; on
  // X11 without one, the X server's time now (a window manager lets a
  // window take the focus for a request no older than the person's last
  // input). Read once, at construction: the toolkit takes the id out of
  // the environment.
  const std::string& activationToken() const noexcept { return activationToken_; }
  // The next window shown is presented with this token (a token of
  // another launch of the program, handed over); once.
  void presentNextWith(std::string token) { pendingActivation_ = std::move(token); }

  // The host showing the window; null while it shows none.
  ViewHost* hostOf(const Window& window) const;
  // The windows it has made hosts for, in no order.
  std::vector<const Window*> hostedWindows() const;

 protected:
  void ordered(Window& window) override;
  void framed(Window& window, bool display, bool animate) override;
  void closed(Window& window) override;
  void removed(Window& window) override;
  bool activationRequested(Window& window) override;

 private:
  void place(Window& window, ViewHost& host) const;

  std::map<const Window*, std::unique_ptr<ViewHost>> hosts_;
  std::string activationToken_;
  std::string pendingActivation_;
  Window* key_ = nullptr;
  const SystemSymbols* symbols_ = nullptr;
};

}  // namespace VelunorPlatform::Views::Gtk

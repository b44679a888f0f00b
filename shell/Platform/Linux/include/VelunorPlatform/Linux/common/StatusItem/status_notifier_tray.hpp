#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "VelunorPlatform/StatusItem/status_item.hpp"
#include "VelunorPlatform/Symbols/system_symbols.hpp"

namespace VelunorPlatform::Linux {

// The tray of a freedesktop desktop: each status item is a
// StatusNotifierItem on the session bus (a name of its own, registered with
// the desktop's org.kde.StatusNotifierWatcher) and its menu a
// com.canonical.dbusmenu object the tray draws. The button's image is drawn
// from the symbols' glyphs into ARGB32 pixmaps; the menu's titled items,
// separators, section headers, check states, enabled flags and submenus
// become the tray's rows, and a click on a row runs the item's action when
// the menu would let it be chosen. The tray reads the menu just before it
// opens, after the menu's delegate was told. Changes to a button or a menu
// reach the tray when the main loop next waits, as a desktop redraws after
// the loop's work. A tray that comes later, or comes back, gets the items
// registered again. The buttons take the desktop's colour scheme as their
// appearance (from the settings portal, light without one), so that a
// template glyph is drawn light while the desktop prefers dark, and is
// drawn again when the scheme changes. Main thread, on the GLib main context of the main loop.
class StatusNotifierTray final : public Tray {
 public:
  // The bar keeps a reference to the symbols.
  explicit StatusNotifierTray(const SystemSymbols& symbols);
  ~StatusNotifierTray() override;
  StatusNotifierTray(const StatusNotifierTray&) = delete;
  StatusNotifierTray& operator=(const StatusNotifierTray&) = delete;

  std::shared_ptr<StatusItem> statusItem(double length) override;
  void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;
  // No: a tray's menu row has one label.
  bool showsItemSubtitles() const override { return false; }

  // Whether a tray took this process's items: false on a desktop without
  // one (no watcher on the bus), or while the watcher has not answered yet.
  bool isShownInTray() const noexcept;
  bool showsItems() const override { return isShownInTray(); }
  // Told on the main thread each time the tray takes the items or the
  // desktop turns out to have none (once at start either way; a handler set
  // after that hears the current answer at once), so that the application
  // can offer its window where there is no tray to open.
  void setTrayHandler(std::function<void(bool shownInTray)> handler);
  // Sends what changed now instead of when the loop waits.
  void flush();
  // How many times a menu was walked to see whether it changed.
  std::size_t menuReads() const noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace VelunorPlatform::Linux

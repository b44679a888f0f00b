#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bus_peer.hpp"

namespace VelunorPlatform::Linux::tests {

// One size of the icon as the tray got it.
struct TrayPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
  friend bool operator==(const TrayPixmap&, const TrayPixmap&) = default;
};

// One row of a menu as the tray reads it.
struct TrayRow {
  std::int32_t id = 0;
  std::map<std::string, std::string> properties;  // each value printed
  std::vector<TrayRow> children;

  // A property's printed value; empty when the row does not have it.
  std::string property(const std::string& name) const;
  // The direct child row with that label, or none.
  const TrayRow* labelled(const std::string& label) const;
};

// The desktop's tray as the tests play it: the status-notifier watcher that
// items register with, reading what the tray draws and sending the clicks a
// person makes. Its calls are answered while the main context runs (the
// item answers on this same thread).
class TestTray {
 public:
  TestTray();
  ~TestTray();
  TestTray(const TestTray&) = delete;
  TestTray& operator=(const TestTray&) = delete;

  bool start();
  void leave();

  // A property of the item's (a new reference), or null.
  GVariant* itemProperty(const std::string& service, const char* name);
  std::vector<TrayPixmap> icon(const std::string& service);
  GVariant* menuCall(const std::string& service, const char* method, GVariant* parameters);
  // Opens the menu as a tray does: tells the item, then reads the rows.
  std::optional<TrayRow> open(const std::string& service, bool* changed = nullptr);
  void click(const std::string& service, std::int32_t id);

  std::vector<std::string> registered;
  int newIcons = 0;
  int layoutUpdates = 0;

 private:
  guint subscribe(const char* interface, const char* name, int* count);

  BusPeer peer_;
  std::vector<guint> subscriptions_;
};

}  // namespace VelunorPlatform::Linux::tests

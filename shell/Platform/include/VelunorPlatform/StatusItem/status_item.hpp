#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/StatusItem/image.hpp"
#include "VelunorPlatform/StatusItem/menu.hpp"

namespace VelunorPlatform {

// The lengths a status item can ask for besides a number of points.
namespace StatusItemLength {
inline constexpr double variable = -1;
// As wide as the panel is high.
inline constexpr double square = -2;
}  // namespace StatusItemLength

// The button a status item shows in the tray. Main thread.
class StatusItemButton {
 public:
  explicit StatusItemButton(Appearance appearance = {}) : appearance_(std::move(appearance)) {}
  StatusItemButton(const StatusItemButton&) = delete;
  StatusItemButton& operator=(const StatusItemButton&) = delete;

  // The appearance the panel draws the button in.
  const Appearance& effectiveAppearance() const noexcept { return appearance_; }

  std::optional<Image> image;
  std::string accessibilityLabel;

 private:
  friend class Tray;
  Appearance appearance_;
};

// One item of this process in the tray: its button and the menu a click
// on it opens. Main thread.
class StatusItem {
 public:
  StatusItem(double length, std::shared_ptr<StatusItemButton> button) : length_(length), button_(std::move(button)) {}
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  double length() const noexcept { return length_; }
  // Absent for an item that has no button of its own.
  StatusItemButton* button() const noexcept { return button_.get(); }

  std::shared_ptr<Menu> menu;

 private:
  double length_;
  std::shared_ptr<StatusItemButton> button_;
};

// The desktop's tray (the host of StatusNotifierItems), where status items live. Main thread.
class Tray {
 public:
  virtual ~Tray() = default;
  // A new item at the end of this process's items, shown at once.
  virtual std::shared_ptr<StatusItem> statusItem(double length) = 0;
  virtual void removeStatusItem(const std::shared_ptr<StatusItem>& item) = 0;
  // Whether the bar's menus show an entry's subtitle under its title.
  virtual bool showsItemSubtitles() const = 0;
  // Whether the desktop shows the items where a person can open them: not
  // where it has nowhere to show them (a Linux desktop without a tray).
  virtual bool showsItems() const { return true; }

 protected:
  // Lets a tray draw a button in the appearance of the panel.
  static void setAppearance(StatusItemButton& button, Appearance appearance) {
    button.appearance_ = std::move(appearance);
  }
};

}  // namespace VelunorPlatform

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "VelunorPlatform/StatusBar/image.hpp"
#include "VelunorPlatform/StatusBar/menu.hpp"

namespace VelunorPlatform {

// The lengths a status item can ask for besides a number of points.
namespace StatusItemLength {
inline constexpr double variable = -1;
// As wide as the menu bar is high.
inline constexpr double square = -2;
}  // namespace StatusItemLength

// The button a status item shows in the menu bar. Main thread.
class StatusBarButton {
 public:
  explicit StatusBarButton(Appearance appearance = {}) : appearance_(std::move(appearance)) {}
  StatusBarButton(const StatusBarButton&) = delete;
  StatusBarButton& operator=(const StatusBarButton&) = delete;

  // The appearance the menu bar draws the button in.
  const Appearance& effectiveAppearance() const noexcept { return appearance_; }

  std::optional<Image> image;
  std::string accessibilityLabel;

 private:
  friend class StatusBar;
  Appearance appearance_;
};

// One item of this process in the menu bar: its button and the menu a click
// on it opens. Main thread.
class StatusItem {
 public:
  StatusItem(double length, std::shared_ptr<StatusBarButton> button) : length_(length), button_(std::move(button)) {}
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  double length() const noexcept { return length_; }
  // Absent for an item that has no button of its own.
  StatusBarButton* button() const noexcept { return button_.get(); }

  std::shared_ptr<Menu> menu;

 private:
  double length_;
  std::shared_ptr<StatusBarButton> button_;
};

// The system status bar, where status items live. Main thread.
class StatusBar {
 public:
  virtual ~StatusBar() = default;
  // A new item at the end of this process's items, shown at once.
  virtual std::shared_ptr<StatusItem> statusItem(double length) = 0;
  virtual void removeStatusItem(const std::shared_ptr<StatusItem>& item) = 0;
  // Whether the bar's menus show an entry's subtitle under its title.
  virtual bool showsItemSubtitles() const = 0;
  // Whether the desktop shows the items where a person can open them: not
  // where it has nowhere to show them (a Linux desktop without a tray).
  virtual bool showsItems() const { return true; }

 protected:
  // Lets a status bar draw a button in the appearance of the menu bar.
  static void setAppearance(StatusBarButton& button, Appearance appearance) {
    button.appearance_ = std::move(appearance);
  }
};

}  // namespace VelunorPlatform

#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "VelunorPlatform/StatusItem/status_item.hpp"

namespace VelunorPlatform::Simulated {

// The simulated desktop's tray: the items of this process, the
// appearance the panel is drawn in (light unless the test sets another),
// whether its menus show subtitles and whether it shows the items at all
// (yes unless the test says otherwise),
// and the person's clicks: opening an item's menu, opening a submenu of the
// open menu, choosing an entry. A menu's delegate hears of each opening
// before anything of the menu is read. Main thread.
class TrayServer final : public Tray {
 public:
  std::shared_ptr<StatusItem> statusItem(double length) override;
  void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;
  bool showsItemSubtitles() const override { return subtitles_; }
  void setShowsItemSubtitles(bool shows) { subtitles_ = shows; }
  // Whether a person can see and open the items (yes unless the test says
  // the desktop has nowhere to show them).
  bool showsItems() const override { return shown_; }
  void setShowsItems(bool shown) { shown_ = shown; }

  // The items in the tray, oldest first.
  std::vector<std::shared_ptr<StatusItem>> items() const;
  const Appearance& appearance() const noexcept { return appearance_; }
  // Every button is drawn in the new appearance from now on.
  void setAppearance(Appearance appearance);

  // A click on the item: its menu, told first, opens; none when the item
  // has no menu. Any menu open before closes.
  std::shared_ptr<Menu> open(const StatusItem& item);
  // Opens the submenu of the entry with that identifier in the innermost
  // open menu, when the entry is enabled and has one.
  std::shared_ptr<Menu> openSubmenu(std::string_view identifier);
  // Chooses the entry with that identifier in the innermost open menu: when
  // it can be chosen, the menus close and its action runs. Answers whether
  // it ran; a disabled entry or one without an action leaves the menu open.
  bool choose(std::string_view identifier);
  void close();

  // The open menus, the item's menu first, then each open submenu.
  const std::vector<std::shared_ptr<Menu>>& openMenus() const noexcept { return open_; }
  // The item whose menu is open, while one is.
  std::shared_ptr<StatusItem> openItem() const { return openItem_.lock(); }
  // How many times a menu was opened, submenus included.
  std::size_t openings() const noexcept { return openings_; }

 private:
  void tell(const std::shared_ptr<Menu>& menu);

  Appearance appearance_;
  bool subtitles_ = true;
  bool shown_ = true;
  std::vector<std::weak_ptr<StatusItem>> items_;
  std::vector<std::shared_ptr<Menu>> open_;
  std::weak_ptr<StatusItem> openItem_;
  std::size_t openings_ = 0;
};

}  // namespace VelunorPlatform::Simulated

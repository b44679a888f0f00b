#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/StatusItem/image.hpp"

namespace VelunorPlatform {

class Menu;
class MenuItem;

// The modifier keys of a key equivalent (a mask).
namespace KeyModifier {
inline constexpr std::uint64_t shift = 1ULL << 17;
inline constexpr std::uint64_t control = 1ULL << 18;
inline constexpr std::uint64_t option = 1ULL << 19;
inline constexpr std::uint64_t command = 1ULL << 20;
}  // namespace KeyModifier

// The check state an item shows beside its title.
enum class ControlState { off, on, mixed };

// What an item carries for its action to find: the owner's own kind of
// object, recovered by a cast.
class RepresentedObject {
 public:
  virtual ~RepresentedObject() = default;
};

// Told about a menu before it is shown, on the main thread.
class MenuDelegate {
 public:
  virtual ~MenuDelegate() = default;
  // The menu is about to be drawn: the last moment to change its items.
  virtual void menuNeedsUpdate(Menu& menu) = 0;
};

// One entry of a menu: a titled item, a section header or a separator, and
// the submenu it opens, if any. Main thread.
class MenuItem {
 public:
  using Action = std::function<void(MenuItem& sender)>;

  MenuItem() = default;
  MenuItem(std::string title, Action action, std::string keyEquivalent);
  static std::shared_ptr<MenuItem> separator();
  static std::shared_ptr<MenuItem> sectionHeader(std::string title);
  MenuItem(const MenuItem&) = delete;
  MenuItem& operator=(const MenuItem&) = delete;

  bool isSeparatorItem() const noexcept { return separator_; }
  bool isSectionHeader() const noexcept { return sectionHeader_; }
  // The menu that holds the item, while one does.
  Menu* menu() const noexcept { return menu_; }

  std::string title;
  // A second line under the title; absent shows none.
  std::optional<std::string> subtitle;
  // Empty for none.
  std::string keyEquivalent;
  std::uint64_t keyEquivalentModifierMask = KeyModifier::command;
  // Empty for an item that does nothing when chosen.
  Action action;
  std::shared_ptr<RepresentedObject> representedObject;
  // Read only when the menu does not enable its items itself.
  bool enabled = true;
  ControlState state = ControlState::off;
  std::optional<std::string> identifier;
  std::optional<Image> image;
  std::shared_ptr<Menu> submenu;

 private:
  friend class Menu;
  bool separator_ = false;
  bool sectionHeader_ = false;
  Menu* menu_ = nullptr;
};

// A menu: its items in order, and whether it enables them itself (an item
// with an action is then enabled whatever its flag says, one without is
// not). Main thread.
class Menu {
 public:
  explicit Menu(std::string title = {}) : title_(std::move(title)) {}
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  const std::string& title() const noexcept { return title_; }
  const std::vector<std::shared_ptr<MenuItem>>& items() const noexcept { return items_; }
  std::size_t numberOfItems() const noexcept { return items_.size(); }
  // An item of this menu by its identifier, or none.
  std::shared_ptr<MenuItem> item(std::string_view identifier) const;

  void addItem(std::shared_ptr<MenuItem> item);
  void removeAllItems();

  // Whether the item can be chosen now.
  bool isEnabled(const MenuItem& item) const;

  bool autoenablesItems = true;
  // Held weakly: the delegate owns its menu, not the other way round.
  std::weak_ptr<MenuDelegate> delegate;

 private:
  std::string title_;
  std::vector<std::shared_ptr<MenuItem>> items_;
};

}  // namespace VelunorPlatform

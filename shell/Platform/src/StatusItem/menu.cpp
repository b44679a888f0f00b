#include "VelunorPlatform/StatusItem/menu.hpp"

#include <utility>

namespace VelunorPlatform {

MenuItem::MenuItem(std::string title_, Action action_, std::string keyEquivalent_)
    : title(std::move(title_)), keyEquivalent(std::move(keyEquivalent_)), action(std::move(action_)) {}

std::shared_ptr<MenuItem> MenuItem::separator() {
  auto item = std::make_shared<MenuItem>();
  item->separator_ = true;
  item->enabled = false;
  return item;
}

std::shared_ptr<MenuItem> MenuItem::sectionHeader(std::string title) {
  auto item = std::make_shared<MenuItem>();
  item->sectionHeader_ = true;
  item->title = std::move(title);
  item->enabled = false;
  return item;
}

Menu::~Menu() { removeAllItems(); }

std::shared_ptr<MenuItem> Menu::item(std::string_view identifier) const {
  for (const auto& item : items_) {
    if (item->identifier == identifier) return item;
  }
  return nullptr;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
  if (!item) return;
  // An item belongs to one menu at a time.
  if (item->menu_ && item->menu_ != this) {
    auto& others = item->menu_->items_;
    std::erase(others, item);
  }
  item->menu_ = this;
  items_.push_back(std::move(item));
}

void Menu::removeAllItems() {
  for (const auto& item : items_) item->menu_ = nullptr;
  items_.clear();
}

bool Menu::isEnabled(const MenuItem& item) const {
  if (item.isSeparatorItem() || item.isSectionHeader()) return false;
  if (autoenablesItems) return static_cast<bool>(item.action) || item.submenu != nullptr;
  return item.enabled;
}

}  // namespace VelunorPlatform

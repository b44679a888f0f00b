#include "VelunorPlatform/Simulated/tray_server.hpp"

#include <algorithm>
#include <utility>

namespace VelunorPlatform::Simulated {

std::shared_ptr<StatusItem> TrayServer::statusItem(double length) {
  auto item = std::make_shared<StatusItem>(length, std::make_shared<StatusItemButton>(appearance_));
  std::erase_if(items_, [](const auto& weak) { return weak.expired(); });
  items_.push_back(item);
  return item;
}

void TrayServer::removeStatusItem(const std::shared_ptr<StatusItem>& item) {
  std::erase_if(items_, [&](const auto& weak) { return weak.expired() || weak.lock() == item; });
  if (openItem_.lock() == item) close();
}

std::vector<std::shared_ptr<StatusItem>> TrayServer::items() const {
  std::vector<std::shared_ptr<StatusItem>> shown;
  for (const auto& weak : items_) {
    if (auto item = weak.lock()) shown.push_back(std::move(item));
  }
  return shown;
}

void TrayServer::setAppearance(Appearance appearance) {
  appearance_ = std::move(appearance);
  for (const auto& item : items()) {
    if (auto* button = item->button()) Tray::setAppearance(*button, appearance_);
  }
}

void TrayServer::tell(const std::shared_ptr<Menu>& menu) {
  ++openings_;
  if (const auto delegate = menu->delegate.lock()) delegate->menuNeedsUpdate(*menu);
}

std::shared_ptr<Menu> TrayServer::open(const StatusItem& item) {
  close();
  auto menu = item.menu;
  if (!menu) return nullptr;
  for (const auto& shown : items()) {
    if (shown.get() == &item) openItem_ = shown;
  }
  tell(menu);
  open_.push_back(menu);
  return menu;
}

std::shared_ptr<Menu> TrayServer::openSubmenu(std::string_view identifier) {
  if (open_.empty()) return nullptr;
  const auto& menu = open_.back();
  const auto entry = menu->item(identifier);
  if (!entry || !entry->submenu || !menu->isEnabled(*entry)) return nullptr;
  auto submenu = entry->submenu;
  tell(submenu);
  open_.push_back(submenu);
  return submenu;
}

bool TrayServer::choose(std::string_view identifier) {
  if (open_.empty()) return false;
  const auto menu = open_.back();
  const auto entry = menu->item(identifier);
  if (!entry || entry->submenu || !entry->action || !menu->isEnabled(*entry)) return false;
  close();
  entry->action(*entry);
  return true;
}

void TrayServer::close() {
  open_.clear();
  openItem_.reset();
}

}  // namespace VelunorPlatform::Simulated

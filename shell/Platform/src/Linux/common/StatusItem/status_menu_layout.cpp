#include "common/StatusItem/status_menu_layout.hpp"

#include <string>

namespace VelunorPlatform::Linux {

std::int32_t StatusMenuIds::idOf(const std::shared_ptr<MenuItem>& item) {
  if (const auto found = byItem_.find(item.get()); found != byItem_.end() && found->second.second.lock() == item)
    return found->second.first;
  // The numbers of items that are gone are dropped once they pile up.
  if (byId_.size() > 256) {
    std::erase_if(byId_, [](const auto& entry) { return entry.second.expired(); });
    std::erase_if(byItem_, [](const auto& entry) { return entry.second.second.expired(); });
  }
  const auto id = next_++;
  byItem_[item.get()] = {id, item};
  byId_[id] = item;
  return id;
}

std::shared_ptr<MenuItem> StatusMenuIds::item(std::int32_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second.lock();
}

namespace {

// A title as a tray label: an underscore marks the next letter as the
// row's mnemonic there, so a literal one is doubled.
std::string trayLabel(const std::string& title) {
  std::string label;
  for (const char c : title) {
    if (c == '_') label += '_';
    label += c;
  }
  return label;
}

}  // namespace

GVariant* statusMenuItemProperties(const MenuItem& item) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (item.isSeparatorItem()) {
    g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&builder);
  }
  g_variant_builder_add(&builder, "{sv}", "label", g_variant_new_string(trayLabel(item.title).c_str()));
  const bool enabled = !item.isSectionHeader() && item.menu() != nullptr && item.menu()->isEnabled(item);
  if (!enabled) g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(FALSE));
  if (item.state != ControlState::off) {
    g_variant_builder_add(&builder, "{sv}", "toggle-type", g_variant_new_string("checkmark"));
    g_variant_builder_add(&builder, "{sv}", "toggle-state",
                          g_variant_new_int32(item.state == ControlState::on ? 1 : -1));
  }
  if (item.submenu) g_variant_builder_add(&builder, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_builder_end(&builder);
}

namespace {

// The rows of a menu, `depth` levels deep (-1 for all), as a floating av.
GVariant* statusMenuRows(const Menu* menu, std::int32_t depth, StatusMenuIds& ids) {
  GVariantBuilder rows;
  g_variant_builder_init(&rows, G_VARIANT_TYPE("av"));
  if (menu != nullptr && depth != 0) {
    const auto deeper = depth < 0 ? -1 : depth - 1;
    for (const auto& item : menu->items()) {
      GVariant* below = statusMenuRows(item->submenu.get(), item->submenu ? deeper : 0, ids);
      g_variant_builder_add(&rows, "v",
                            g_variant_new("(i@a{sv}@av)", ids.idOf(item), statusMenuItemProperties(*item), below));
    }
  }
  return g_variant_builder_end(&rows);
}

}  // namespace

namespace {

// FNV-1a, 64 bits.
constexpr std::uint64_t fingerprintStart = 14695981039346656037ULL;
void mix(std::uint64_t& hash, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (std::size_t at = 0; at < size; ++at) hash = (hash ^ bytes[at]) * 1099511628211ULL;
}
template <typename Value>
void mixValue(std::uint64_t& hash, Value value) {
  mix(hash, &value, sizeof value);
}

void fingerprintRows(std::uint64_t& hash, const Menu* menu, StatusMenuIds& ids) {
  if (menu == nullptr) return mixValue(hash, std::uint8_t{0xff});
  mixValue(hash, menu->items().size());
  for (const auto& item : menu->items()) {
    mixValue(hash, ids.idOf(item));
    mixValue(hash, item->isSeparatorItem());
    mixValue(hash, item->title.size());
    mix(hash, item->title.data(), item->title.size());
    mixValue(hash, !item->isSectionHeader() && item->menu() != nullptr && item->menu()->isEnabled(*item));
    mixValue(hash, item->state);
    fingerprintRows(hash, item->submenu.get(), ids);
  }
}

}  // namespace

std::uint64_t statusMenuFingerprint(const Menu* menu, StatusMenuIds& ids) {
  std::uint64_t hash = fingerprintStart;
  fingerprintRows(hash, menu, ids);
  return hash;
}

GVariant* statusMenuLayout(const Menu* menu, std::int32_t id, std::int32_t depth, StatusMenuIds& ids) {
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  if (menu != nullptr) g_variant_builder_add(&properties, "{sv}", "children-display", g_variant_new_string("submenu"));
  return g_variant_new("(i@a{sv}@av)", id, g_variant_builder_end(&properties), statusMenuRows(menu, depth, ids));
}

}  // namespace VelunorPlatform::Linux

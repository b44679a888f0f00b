#pragma once

#include <glib.h>

#include <cstdint>
#include <map>
#include <memory>

#include "VelunorPlatform/StatusItem/menu.hpp"

namespace VelunorPlatform::Linux {

// The tray's numbers for a menu's items: one per item for as long as the
// item lives (0 is the menu itself), never reused for another item.
class StatusMenuIds {
 public:
  std::int32_t idOf(const std::shared_ptr<MenuItem>& item);
  // The living item of that number; none for 0, an unknown number or an
  // item that is gone.
  std::shared_ptr<MenuItem> item(std::int32_t id) const;

 private:
  std::map<const MenuItem*, std::pair<std::int32_t, std::weak_ptr<MenuItem>>> byItem_;
  std::map<std::int32_t, std::weak_ptr<MenuItem>> byId_;
  std::int32_t next_ = 1;
};

// A row's properties as the tray reads them (a floating a{sv}): its label
// (mnemonic marks escaped), separator type, whether it can be chosen now,
// its check mark and whether it opens a submenu.
GVariant* statusMenuItemProperties(const MenuItem& item);

// A number that changes whenever anything the layout shows of the menu's
// rows changes: a cheap look at the menu on every pass of the main loop,
// before the layout itself is built.
std::uint64_t statusMenuFingerprint(const Menu* menu, StatusMenuIds& ids);

// The rows of `menu` (none when null) as the floating (ia{sv}av) layout
// under `id`, `depth` levels deep (-1 for all).
GVariant* statusMenuLayout(const Menu* menu, std::int32_t id, std::int32_t depth, StatusMenuIds& ids);

}  // namespace VelunorPlatform::Linux

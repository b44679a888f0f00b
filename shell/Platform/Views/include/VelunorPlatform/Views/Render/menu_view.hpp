#pragma once

#include <memory>
#include <vector>

#include "VelunorPlatform/StatusItem/status_item.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform::Views {

// A status item's open menus as the view layer draws them, for a page: the
// panel's strip with the item's button, and under it the menu, each open
// submenu beside the one it opened from. Entries carry their identifiers as
// accessibility identifiers; disabled ones are drawn dimmed.
Node openMenuView(const StatusItem& item, const std::vector<std::shared_ptr<Menu>>& open, const Appearance& appearance);

// One image of a menu or a button, at its size, in its own colours or, for
// a template, in the text colour.
Node imageView(const Image& image, const Appearance& appearance);

}  // namespace VelunorPlatform::Views

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/generated/bar_and_menu.hpp"

// The menu bar item as a pure function of what the shell reports: the
// status, icon and label, and every row of the menu with whether it can be
// chosen and what choosing it asks for. Nothing is kept between calls.
namespace velunor::features::menu_bar::state {

// The whole menu bar record for these inputs.
generated::MenuBarState state(const generated::MenuBarInputs& inputs);

// The sentence that describes a status (the status row's title).
std::string line(const generated::MenuBarStatus& status);

// The text itself when it has at most 80 grapheme clusters; otherwise its
// first 80 clusters and an ellipsis.
std::string heading(std::string_view text);

// An enabled submenu row with its symbol and rows and no intent of its own.
generated::MenuItem submenu(std::string id, std::string title, generated::MenuSymbol symbol,
                            std::vector<generated::MenuItem> children);

// Whether the menu offers the intent on a row that can be chosen: a row
// that is not enabled hides its submenu's rows too.
bool allows(const generated::MenuBarState& menu, const generated::MenuIntent& intent);

}  // namespace velunor::features::menu_bar::state

#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Host/host.hpp"
#include "VelunorPlatform/StatusItem/status_item.hpp"
#include "VelunorPlatform/Symbols/system_symbols.hpp"
#include "VelunorPresentation/menu_bar_model.hpp"

namespace VelunorPresentation {

// The system symbol each menu symbol is drawn with.
std::string_view systemName(VelunorCore::MenuSymbol symbol);

// The status item's microphone: plain and tinted by the menu bar while
// idle, slashed while off, in the status tally colour while listening.
namespace StatusIcon {
VelunorPlatform::Image image(VelunorCore::MenuBarIcon icon, const std::string& label,
                             const VelunorPlatform::SystemSymbols& symbols);
// The tally's colour in the appearance the button is drawn in; made once.
const VelunorPlatform::Colour& tally();
}  // namespace StatusIcon

// An entry's intent, carried on its menu item for the action to find.
class MenuIntentBox final : public VelunorPlatform::RepresentedObject {
 public:
  explicit MenuIntentBox(VelunorCore::MenuIntent intent) : intent(std::move(intent)) {}
  const VelunorCore::MenuIntent intent;
};

// The status item's menu, a direct drawing of the core's menu: rebuilt from
// scratch on every menu the model publishes, refreshed through the model
// just before it opens, and handing a chosen entry's intent to the model.
// The menu holds the model; the model reaches the menu only weakly. Main
// thread.
class StatusMenu final : public VelunorPlatform::MenuDelegate, public std::enable_shared_from_this<StatusMenu> {
  struct Private {};

 public:
  // `subtitles` says whether the menu shows an entry's subtitle; without
  // them a status entry's subtitle becomes its title.
  static std::shared_ptr<StatusMenu> make(std::shared_ptr<MenuBarModel> model,
                                          VelunorPlatform::StatusItemButton* button,
                                          const VelunorPlatform::SystemSymbols& symbols, bool subtitles);
  StatusMenu(Private, std::shared_ptr<MenuBarModel> model, VelunorPlatform::StatusItemButton* button,
             const VelunorPlatform::SystemSymbols& symbols, bool subtitles);

  const std::shared_ptr<VelunorPlatform::Menu>& menu() const noexcept { return menu_; }
  const std::shared_ptr<MenuBarModel>& model() const noexcept { return model_; }

  void show(const VelunorCore::MenuBarState& state);
  std::shared_ptr<VelunorPlatform::MenuItem> item(const VelunorCore::MenuItem& entry, bool aligned);
  void choose(VelunorPlatform::MenuItem& sender);
  void menuNeedsUpdate(VelunorPlatform::Menu& menu) override;

  // A filled circle of point size 8 in the dot's system colour; none when
  // the system has no such symbol.
  static std::optional<VelunorPlatform::Image> dot(VelunorCore::MenuStatusDot dot,
                                                   const VelunorPlatform::SystemSymbols& symbols);
  // The blank image that keeps titles in line beside entries with symbols.
  static const VelunorPlatform::Image& spacer();

 private:
  std::shared_ptr<VelunorPlatform::Menu> menu_;
  std::shared_ptr<MenuBarModel> model_;
  VelunorPlatform::StatusItemButton* button_;
  const VelunorPlatform::SystemSymbols* symbols_;
  bool subtitles_;
};

// The one status item in the menu bar with its menu. Removed from the bar
// when released.
class VelunorStatusItem {
 public:
  // The menu shows subtitles when the bar's menus can.
  VelunorStatusItem(VelunorPlatform::Tray& bar, const VelunorPlatform::SystemSymbols& symbols,
                    std::shared_ptr<MenuBarModel> model);
  ~VelunorStatusItem();
  VelunorStatusItem(const VelunorStatusItem&) = delete;
  VelunorStatusItem& operator=(const VelunorStatusItem&) = delete;

  const std::shared_ptr<VelunorPlatform::StatusItem>& item() const noexcept { return item_; }
  const std::shared_ptr<StatusMenu>& menu() const noexcept { return menu_; }

 private:
  VelunorPlatform::Tray* bar_;
  std::shared_ptr<VelunorPlatform::StatusItem> item_;
  std::shared_ptr<StatusMenu> menu_;
};

}  // namespace VelunorPresentation

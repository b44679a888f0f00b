#include "VelunorPresentation/velunor_status_item.hpp"

#include <array>
#include <utility>

#include "VelunorDesignTokens/colour_tokens.hpp"

namespace VelunorPresentation {
namespace {

namespace Platform = VelunorPlatform;
using VelunorCore::MenuItemKind;

}  // namespace

std::string_view systemName(VelunorCore::MenuSymbol symbol) {
  using S = VelunorCore::MenuSymbol;
  switch (symbol) {
    case S::forward:
      return "arrow.forward.circle";
    case S::resume:
      return "play.circle";
    case S::pause:
      return "pause.circle";
    case S::copyLastDictation:
      return "doc.on.clipboard";
    case S::whatYouSaid:
      return "text.quote";
    case S::defaultTone:
      return "textformat";
    case S::dictionary:
      return "book";
    case S::settings:
      return "gearshape";
    case S::account:
      return "person.crop.circle";
    case S::help:
      return "questionmark.circle";
    case S::quit:
      return "power";
  }
  return {};
}

const Platform::Colour& StatusIcon::tally() {
  static const auto colour = Platform::Colour::dynamic([](const Platform::Appearance& appearance) {
    static constexpr std::array<std::string_view, 2> names{"aqua", "darkAqua"};
    const auto& token = VelunorDesignTokens::VelunorTokens::Status::tally;
    const auto& channels = appearance.bestMatch(names) == "darkAqua" ? token.dark : token.light;
    return Platform::WindowColour{channels.red, channels.green, channels.blue, 1};
  });
  return colour;
}

Platform::Image StatusIcon::image(VelunorCore::MenuBarIcon icon, const std::string& label,
                                  const Platform::SystemSymbols& symbols) {
  const bool off = icon == VelunorCore::MenuBarIcon::off;
  const bool listening = icon == VelunorCore::MenuBarIcon::listening;
  auto base =
      Platform::Image::systemSymbol(symbols, off ? "mic.slash" : "mic", label).value_or(Platform::Image::blank(18, 18));
  Platform::SymbolConfiguration configuration{15, Platform::SymbolWeight::regular, {}};
  if (listening) configuration.palette = {tally()};
  auto image = base.withSymbolConfiguration(std::move(configuration)).value_or(base);
  // A template is tinted by the menu bar like every other item; the
  // listening microphone keeps its colour.
  image.isTemplate = !listening;
  image.accessibilityDescription = label;
  return image;
}

std::shared_ptr<StatusMenu> StatusMenu::make(std::shared_ptr<MenuBarModel> model, Platform::StatusItemButton* button,
                                             const Platform::SystemSymbols& symbols, bool subtitles) {
  auto menu = std::make_shared<StatusMenu>(Private{}, std::move(model), button, symbols, subtitles);
  menu->menu_->delegate = menu;
  menu->model_->onState = [weak = menu->weak_from_this()](const VelunorCore::MenuBarState& state) {
    if (const auto shown = weak.lock()) shown->show(state);
  };
  menu->show(menu->model_->state());
  return menu;
}

StatusMenu::StatusMenu(Private, std::shared_ptr<MenuBarModel> model, Platform::StatusItemButton* button,
                       const Platform::SystemSymbols& symbols, bool subtitles)
    : menu_(std::make_shared<Platform::Menu>()),
      model_(std::move(model)),
      button_(button),
      symbols_(&symbols),
      subtitles_(subtitles) {
  menu_->autoenablesItems = false;
}

const Platform::Image& StatusMenu::spacer() {
  static const auto blank = Platform::Image::blank(15, 13);
  return blank;
}

std::optional<Platform::Image> StatusMenu::dot(VelunorCore::MenuStatusDot dot, const Platform::SystemSymbols& symbols) {
  using Dot = VelunorCore::MenuStatusDot;
  const auto colour = dot == Dot::on       ? Platform::SystemColour::green
                      : dot == Dot::paused ? Platform::SystemColour::grey
                                           : Platform::SystemColour::red;
  const auto circle = Platform::Image::systemSymbol(symbols, "circle.fill", std::nullopt);
  if (!circle) return std::nullopt;
  auto image = circle->withSymbolConfiguration({8, Platform::SymbolWeight::regular, {Platform::Colour(colour)}});
  if (image) image->isTemplate = false;
  return image;
}

void StatusMenu::show(const VelunorCore::MenuBarState& state) {
  menu_->removeAllItems();
  bool aligned = false;
  for (const auto& entry : state.items) aligned = aligned || entry.symbol.has_value();
  for (const auto& entry : state.items) menu_->addItem(item(entry, aligned));
  if (button_) {
    button_->image = StatusIcon::image(state.icon, state.label, *symbols_);
    button_->accessibilityLabel = state.label;
  }
}

std::shared_ptr<Platform::MenuItem> StatusMenu::item(const VelunorCore::MenuItem& entry, bool aligned) {
  switch (entry.kind) {
    case MenuItemKind::separator:
      return Platform::MenuItem::separator();
    case MenuItemKind::header: {
      auto header = Platform::MenuItem::sectionHeader(entry.title);
      header->identifier = entry.id;
      return header;
    }
    case MenuItemKind::status: {
      auto made = std::make_shared<Platform::MenuItem>(entry.title, nullptr, "");
      made->identifier = entry.id;
      made->enabled = false;
      if (entry.dot) made->image = dot(*entry.dot, *symbols_);
      if (subtitles_) {
        made->subtitle = entry.subtitle;
      } else if (entry.subtitle) {
        made->title = *entry.subtitle;
      }
      return made;
    }
    case MenuItemKind::submenu: {
      auto made = std::make_shared<Platform::MenuItem>(entry.title, nullptr, "");
      made->identifier = entry.id;
      made->enabled = entry.enabled;
      if (entry.symbol) made->image = Platform::Image::systemSymbol(*symbols_, systemName(*entry.symbol), std::nullopt);
      made->submenu = std::make_shared<Platform::Menu>(entry.title);
      made->submenu->autoenablesItems = false;
      bool childrenAligned = false;
      for (const auto& child : entry.children) childrenAligned = childrenAligned || child.symbol.has_value();
      for (const auto& child : entry.children) made->submenu->addItem(item(child, childrenAligned));
      return made;
    }
    case MenuItemKind::action:
      break;
  }
  auto made = std::make_shared<Platform::MenuItem>(
      entry.title,
      [weak = weak_from_this()](Platform::MenuItem& sender) {
        if (const auto menu = weak.lock()) menu->choose(sender);
      },
      entry.key.value_or(""));
  made->keyEquivalentModifierMask = entry.key ? Platform::KeyModifier::command : 0;
  if (entry.intent) made->representedObject = std::make_shared<MenuIntentBox>(*entry.intent);
  made->enabled = entry.enabled;
  made->state = entry.selected ? Platform::ControlState::on : Platform::ControlState::off;
  made->identifier = entry.id;
  std::optional<Platform::Image> symbol;
  if (entry.symbol) symbol = Platform::Image::systemSymbol(*symbols_, systemName(*entry.symbol), std::nullopt);
  if (symbol) {
    made->image = std::move(symbol);
  } else if (aligned) {
    made->image = spacer();
  }
  return made;
}

void StatusMenu::choose(Platform::MenuItem& sender) {
  if (const auto box = std::dynamic_pointer_cast<MenuIntentBox>(sender.representedObject)) model_->perform(box->intent);
}

void StatusMenu::menuNeedsUpdate(Platform::Menu&) { model_->menuWillOpen(); }

VelunorStatusItem::VelunorStatusItem(Platform::Tray& bar, const Platform::SystemSymbols& symbols,
                                     std::shared_ptr<MenuBarModel> model)
    : bar_(&bar), item_(bar.statusItem(Platform::StatusItemLength::square)) {
  menu_ = StatusMenu::make(std::move(model), item_->button(), symbols, bar.showsItemSubtitles());
  item_->menu = menu_->menu();
}

VelunorStatusItem::~VelunorStatusItem() {
  // The item leaves the menu bar with this object; the model, which may
  // live on, reaches the menu only weakly.
  bar_->removeStatusItem(item_);
}

}  // namespace VelunorPresentation

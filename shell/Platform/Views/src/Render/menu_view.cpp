#include "VelunorPlatform/Views/Render/menu_view.hpp"

#include <utility>

namespace VelunorPlatform::Views {
namespace {

constexpr double menuWidth = 280;
constexpr double rowHeight = 22;
const Color menuBackground{0.96, 0.96, 0.96, 1};
const Color menuBarBackground{0.88, 0.88, 0.9, 1};

Font font(double size, FontWeight weight = FontWeight::regular) {
  Font made;
  made.size = size;
  made.weight = weight;
  return made;
}

Modifiers::Frame rowFrame() {
  Modifiers::Frame frame;
  frame.minHeight = rowHeight;
  frame.alignment = Alignment::leading;
  return frame;
}

Color colour(const WindowColour& channels) { return {channels.red, channels.green, channels.blue, channels.alpha}; }

std::string keyText(const MenuItem& item) {
  if (item.keyEquivalent.empty()) return {};
  std::string text;
  if ((item.keyEquivalentModifierMask & KeyModifier::control) != 0) text += "\u2303";
  if ((item.keyEquivalentModifierMask & KeyModifier::option) != 0) text += "\u2325";
  if ((item.keyEquivalentModifierMask & KeyModifier::shift) != 0) text += "\u21E7";
  if ((item.keyEquivalentModifierMask & KeyModifier::command) != 0) text += "\u2318";
  for (const char c : item.keyEquivalent) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

Node row(const Menu& menu, const MenuItem& item, const Appearance& appearance) {
  if (item.isSeparatorItem()) return divider().padding(EdgeInsets{4, 0, 4, 0});
  if (item.isSectionHeader()) {
    auto header = text(item.title).font(font(11, FontWeight::semibold)).foreground(HierarchicalLevel::secondary);
    auto line = hstack({std::move(header), spacer()}).padding(EdgeInsets{6, 12, 2, 12});
    return item.identifier ? std::move(line).accessibilityIdentifier(*item.identifier) : std::move(line);
  }
  const bool enabled = menu.isEnabled(item);
  std::vector<Node> parts;
  parts.push_back(item.state == ControlState::on ? symbolImage("checkmark").frame(11, 11) : spacer().frame(11, 11));
  if (item.image) parts.push_back(imageView(*item.image, appearance));
  std::vector<Node> lines;
  lines.push_back(text(item.title).font(font(13)));
  if (item.subtitle) {
    lines.push_back(text(*item.subtitle).font(font(11)).foreground(HierarchicalLevel::secondary));
  }
  parts.push_back(vstack(std::move(lines), Alignment::leading, 1));
  parts.push_back(spacer());
  if (const auto key = keyText(item); !key.empty()) {
    parts.push_back(text(key).font(font(13)).foreground(HierarchicalLevel::secondary));
  }
  if (item.submenu) parts.push_back(text("\u203A").font(font(13)).foreground(HierarchicalLevel::secondary));
  auto line =
      hstack(std::move(parts), Alignment::center, 6)
          .padding(EdgeInsets{3, 8, 3, 12})
          .flexibleFrame(rowFrame())
          .foreground(enabled ? Foreground{HierarchicalLevel::primary} : Foreground{HierarchicalLevel::tertiary});
  if (item.identifier) line = std::move(line).accessibilityIdentifier(*item.identifier);
  return line;
}

Node menuPanel(const Menu& menu, const Appearance& appearance) {
  std::vector<Node> rows;
  for (const auto& item : menu.items()) rows.push_back(row(menu, *item, appearance));
  return vstack(std::move(rows), Alignment::leading, 0)
      .padding(EdgeInsets{5, 0, 5, 0})
      .frame(menuWidth, std::nullopt, Alignment::top)
      .background(colorFill(menuBackground).clipShape(roundedRectangle(8)))
      .shadow(Color{0, 0, 0, 0.25}, 8, 0, 3);
}

}  // namespace

Node imageView(const Image& image, const Appearance& appearance) {
  if (!image.isSymbol()) return spacer().frame(image.width, image.height);
  const double size = image.configuration ? image.configuration->pointSize : 13;
  auto drawn = symbolImage(image.symbolName).frame(size * 1.15, size);
  if (!image.isTemplate && image.configuration && !image.configuration->palette.empty()) {
    drawn = std::move(drawn).foreground(colour(image.configuration->palette.front().resolved(appearance)));
  }
  if (image.accessibilityDescription) drawn = std::move(drawn).accessibilityLabel(*image.accessibilityDescription);
  return drawn;
}

Node openMenuView(const StatusItem& item, const std::vector<std::shared_ptr<Menu>>& open,
                  const Appearance& appearance) {
  Node button = spacer().frame(22, 22);
  if (const auto* shown = item.button(); shown && shown->image) {
    button = imageView(*shown->image, appearance).frame(22, 22).accessibilityLabel(shown->accessibilityLabel);
  }
  auto bar = hstack({spacer(), std::move(button).padding(EdgeInsets{1, 8, 1, 8})})
                 .frame(std::nullopt, 24)
                 .background(colorFill(menuBarBackground));
  std::vector<Node> menus;
  for (const auto& menu : open) menus.push_back(menuPanel(*menu, appearance));
  auto column = hstack(std::move(menus), Alignment::top, 2).padding(EdgeInsets{2, 8, 12, 8});
  return vstack({std::move(bar), hstack({spacer(), std::move(column)}, Alignment::top), spacer()}, Alignment::trailing,
                0);
}

}  // namespace VelunorPlatform::Views

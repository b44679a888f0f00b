#include "VelunorPresentation/account_settings_views.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "off_chip.hpp"
#include "settings_parts.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using SettingsParts::below;
using VelunorCore::SettingsIntent;
using Views::Alignment;
using Views::EdgeInsets;

Views::Node OffChip::apply(Views::Node menu) const {
  if (!on) return std::move(menu).buttonStyle(Views::ButtonStyleKind::bordered);
  Views::Shape outline = Views::capsule();
  outline.cornerStyle = Views::CornerStyle::circular;
  return std::move(menu)
      .buttonStyle(Views::ButtonStyleKind::plain)
      .font(SetupStyle::footnote)
      .foreground(Tokens::Hierarchy::secondary)
      .padding(Views::EdgeInsets{3, 9, 3, 9})
      .background(Drawing::bordered(std::move(outline), SetupStyle::line, 1));
}

namespace {

// One entry of a group: a divider above every entry but the first, kept
// under its own identity when entries around it come or go.
Node entry(bool first, Node content, std::string identity) {
  std::vector<Node> parts;
  if (!first) parts.push_back(SetupRowDivider{}.body());
  parts.push_back(std::move(content));
  return Views::vstack(std::move(parts), Alignment::leading, 0).id(std::move(identity));
}

Node styleMenu(const VelunorCore::AppSettingsRow& row, const SettingsPerform& perform) {
  const auto& style = row.style;
  std::string selected;
  for (const auto& option : style.options) {
    if (option.selected) {
      selected = option.title;
      break;
    }
  }
  const auto sending = [&perform](SettingsIntent intent) {
    return [perform, intent = std::move(intent)] {
      if (perform) perform(intent);
    };
  };
  std::vector<Node> entries;
  for (const auto& option : style.options) {
    Node label = option.selected
                     ? Views::hstack({Views::symbolImage("checkmark"), Views::text(option.title)}, Alignment::center, 4)
                     : Views::text(option.title);
    // Picking the option already chosen still sends it.
    entries.push_back(Views::button(std::move(label), sending(option.intent)).id(option.title));
  }
  entries.push_back(Views::divider());
  entries.push_back(Views::button(row.removeTitle, sending(row.remove)));
  return OffChip{row.off}
      .apply(Views::menu(Views::text(selected), std::move(entries)))
      .fixedSize()
      .disabled(!style.enabled)
      .accessibilityIdentifier(style.id)
      .accessibilityLabel(style.label)
      .accessibilityValue(selected);
}

}  // namespace

Node AccountLoading::body() const {
  return Views::spinner()
      .controlSize(Views::ControlSize::small)
      .padding(EdgeInsets{10, 0, 10, 0})
      .accessibilityIdentifier(id);
}

Node WritingStylePane::body() const {
  std::vector<Node> pane;
  if (writing.loading) pane.push_back(AccountLoading{"settings.writingStyle.loading"}.body());
  if (!writing.toggles.empty() && writing.swearing) {
    std::vector<Node> rows;
    if (writing.defaultTone) {
      rows.push_back(SettingsChoiceRow{*writing.defaultTone, SettingsChoiceRow::Style::menu, perform}.body());
      rows.push_back(SetupRowDivider{}.body());
    }
    for (std::size_t at = 0; at < writing.toggles.size(); ++at) {
      const auto& toggle = writing.toggles[at];
      rows.push_back(entry(at == 0, SettingsToggleRow{toggle, perform, std::nullopt}.body(), toggle.id));
    }
    rows.push_back(SetupRowDivider{}.body());
    rows.push_back(SettingsChoiceRow{*writing.swearing, SettingsChoiceRow::Style::segmented, perform}.body());
    pane.push_back(SetupRows{std::move(rows)}.body());
  }
  if (writing.message) {
    pane.push_back(below(
        writing.toggles.empty() ? 0 : 10,
        SettingsParts::noticeLine(*writing.message, writing.noticeAction, "settings.writingStyle.notice", perform)));
  }
  return SettingsParts::announcing(Views::vstack(std::move(pane), Alignment::leading, 0), writing.message, announcer);
}

Node AppOverrideRow::body() const {
  std::vector<Node> controls;
  if (row.busy) controls.push_back(SettingsParts::spinner(row.name));
  controls.push_back(styleMenu(row, perform));
  // Only the row's own busy flag shows; the switch looks the same while its
  // change is under way.
  controls.push_back(SettingsParts::settingsSwitch(row.context, perform));
  return SettingsRow{row.name, row.status, std::move(controls)}.body();
}

Node AppsPane::body() const {
  std::vector<Node> pane;
  if (apps.loading) pane.push_back(AccountLoading{"settings.apps.loading"}.body());
  if (!apps.rows.empty()) {
    std::vector<Node> rows;
    for (std::size_t at = 0; at < apps.rows.size(); ++at) {
      rows.push_back(entry(at == 0, AppOverrideRow{apps.rows[at], perform}.body(), apps.rows[at].id));
    }
    pane.push_back(SetupRows{std::move(rows)}.body());
  }
  if (apps.contextOffLine) {
    pane.push_back(below(8, Views::text(*apps.contextOffLine)
                                .font(SetupStyle::footnote)
                                .foreground(Tokens::Hierarchy::secondary)
                                .accessibilityIdentifier("settings.apps.contextOff")));
  }
  if (apps.chooseApp) {
    pane.push_back(below(
        apps.rows.empty() ? 0 : 22,
        SetupRows{
            {SettingsRow{apps.addApp, apps.addAppHint, {SettingsParts::smallButton(*apps.chooseApp, perform)}}.body()}}
            .body()));
  }
  if (apps.message) {
    pane.push_back(below(apps.chooseApp ? 10 : 0,
                         SettingsParts::noticeLine(*apps.message, apps.noticeAction, "settings.apps.notice", perform)));
  }
  if (apps.compatibility) {
    pane.push_back(below(14, ControlButton<SettingsIntent>{setupControl(*apps.compatibility), false, perform}.body()));
  }
  return SettingsParts::announcing(Views::vstack(std::move(pane), Alignment::leading, 0), apps.message, announcer);
}

Node PrivacySettingsPane::body() const {
  const auto secondary = [](const std::string& text) {
    return Views::text(text).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary);
  };
  Node voice =
      Views::hstack(
          {Views::symbolImage("shield")
               .font(Tokens::Typography::system18)
               .foreground(Tokens::Hierarchy::secondary)
               .accessibilityHidden(),
           Views::vstack(
               {Views::text(privacy.voiceHeading).font(SetupStyle::rowLabel).foreground(Tokens::Hierarchy::primary),
                secondary(privacy.factWhere), secondary(privacy.factKept), secondary(privacy.factNotes)},
               Alignment::leading, 2)
               .fixedSize(false, true)
               .accessibilityChildren(Views::AccessibilityChildren::combine)
               .accessibilityIdentifier("settings.privacy.voice"),
           Views::spacer(0)},
          Alignment::top, 14)
          .padding(EdgeInsets{12, 14, 12, 14});

  std::vector<Node> switches;
  if (privacy.loading) {
    switches.push_back(
        SettingsParts::padded(AccountLoading{"settings.privacy.loading"}.body(), EdgeInsets{0, 14, 0, 14}));
  }
  const auto add = [&](const VelunorCore::SettingsToggle& toggle) {
    switches.push_back(SettingsToggleRow{toggle, perform, std::nullopt}.body());
    switches.push_back(SetupRowDivider{}.body());
  };
  if (privacy.context) add(*privacy.context);
  add(privacy.clipboard);
  add(privacy.preferClipboard);
  if (privacy.reliability) add(*privacy.reliability);

  std::vector<Node> pane{SetupRows{{std::move(voice)}}.body(), below(22, SetupRows{std::move(switches)}.body())};
  if (privacy.message) {
    pane.push_back(below(
        10, SettingsParts::noticeLine(*privacy.message, privacy.noticeAction, "settings.privacy.notice", perform)));
  }
  if (privacy.noticeLink) {
    pane.push_back(below(14, ControlButton<SettingsIntent>{setupControl(*privacy.noticeLink), false, perform}.body()));
  }
  return SettingsParts::announcing(Views::vstack(std::move(pane), Alignment::leading, 0), privacy.message, announcer);
}

}  // namespace VelunorPresentation

#include "VelunorPresentation/settings_views.hpp"

#include <string>
#include <utility>

#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPresentation/microphone_input_views.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "settings_parts.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using SettingsParts::smallButton;
using SettingsParts::spinner;
using VelunorCore::SettingsControl;
using VelunorCore::SettingsIntent;
using Views::Alignment;
using Views::EdgeInsets;

// The row's insets, and those of the lines that hang below a row.
constexpr EdgeInsets rowInsets{10, 14, 10, 14};
constexpr EdgeInsets hangingInsets{0, 14, 8, 14};

// Caps side by side, read as one element.
Node capRow(const std::vector<std::string>& caps, std::string identifier) {
  std::vector<Node> shown;
  for (std::size_t at = 0; at < caps.size(); ++at)
    shown.push_back(InlineKeyCap{caps[at], false}.body().id(std::to_string(at)));
  return Views::hstack(std::move(shown), Alignment::center, 6)
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier(std::move(identifier));
}

// A refusal as a bad chip with its action, when there is one.
Node refusalLine(const std::string& notice, const std::optional<SettingsControl>& action,
                 const SettingsPerform& perform, std::string identifier) {
  std::vector<Node> parts{ResultChip{notice, ResultChip::Tone::bad}.body()};
  if (action) parts.push_back(smallButton(*action, perform));
  return Views::hstack(std::move(parts), Alignment::center, 10)
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityIdentifier(std::move(identifier));
}

Node rowNotice(const VelunorCore::ShortcutRow& row, const SettingsPerform& perform, const std::string& name) {
  const std::string identifier = "settings.shortcuts.notice." + name;
  if (row.noticeRefuses) return refusalLine(*row.notice, row.action, perform, identifier).padding(hangingInsets);
  std::vector<Node> parts{Views::text(*row.notice).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary)};
  if (row.action) parts.push_back(smallButton(*row.action, perform));
  return Views::hstack(std::move(parts), Alignment::center, 10)
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityIdentifier(identifier)
      .padding(hangingInsets);
}

Node shortcutRow(const VelunorCore::ShortcutSettings& shortcuts, std::size_t position, const SettingsPerform& perform) {
  const auto& row = shortcuts.rows[position];
  const std::string name = VelunorCore::holdKeyRaw(row.key);
  const auto labelled = [&](const SettingsControl& control) {
    return smallButton(control, perform).accessibilityLabel(control.title + ", " + row.name);
  };
  std::vector<Node> parts{SettingsRow{
      shortcuts.holdToTalk,
      position == 0 ? std::optional(shortcuts.holdToTalkHint) : std::nullopt,
      {capRow(row.caps, position == 0 ? std::string("settings.shortcuts.key") : "settings.shortcuts.key." + name),
       labelled(row.change),
       labelled(row.remove)}}.body()};
  if (row.notice) parts.push_back(rowNotice(row, perform, name));
  parts.push_back(SetupRowDivider{}.body());
  // A row keeps its identity when the rows around it come or go.
  return Views::vstack(std::move(parts), Alignment::leading, 0).id(name);
}

}  // namespace

Node SettingsGroupTitle::body() const {
  return Views::text(text)
      .font(Tokens::Typography::system11semibold)
      .foreground(Tokens::Hierarchy::secondary)
      .padding(EdgeInsets{0, 0, 6, 0})
      .accessibilityTraits({Views::AccessibilityTrait::header});
}

Node SettingsRow::body() const {
  std::vector<Node> column{Views::text(label).font(SetupStyle::rowLabel).foreground(Tokens::Hierarchy::primary)};
  if (hint) column.push_back(Views::text(*hint).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary));
  std::vector<Node> parts{Views::vstack(std::move(column), Alignment::leading, 2)
                              .fixedSize(false, true)
                              .accessibilityChildren(Views::AccessibilityChildren::combine),
                          Views::spacer(8)};
  for (const Node& part : control) parts.push_back(part);
  return Views::hstack(std::move(parts), Alignment::center, 14).padding(rowInsets);
}

Node SettingsToggleRow::body() const {
  std::vector<Node> parts;
  if (extra) parts.push_back(*extra);
  if (toggle.busy) parts.push_back(spinner(toggle.label));
  parts.push_back(SettingsParts::settingsSwitch(toggle, perform));
  return SettingsRow{toggle.label, toggle.hint, std::move(parts)}.body();
}

Node SettingsChoiceRow::body() const {
  std::vector<Node> parts;
  if (choice.busy) parts.push_back(spinner(choice.label));
  if (!choice.options.empty()) {
    if (style == Style::menu && choice.placeholder) {
      std::vector<Node> entries;
      for (const auto& option : choice.options) {
        entries.push_back(Views::button(option.title, [perform = perform, intent = option.intent] {
          if (perform) perform(intent);
        }));
      }
      parts.push_back(Views::menu(Views::text(*choice.placeholder), std::move(entries))
                          .fixedSize()
                          .disabled(!choice.enabled)
                          .accessibilityIdentifier(choice.id)
                          .accessibilityLabel(choice.label)
                          .accessibilityValue(*choice.placeholder));
    } else {
      std::string selected;
      for (const auto& option : choice.options) {
        if (option.selected) {
          selected = option.title;
          break;
        }
      }
      std::vector<std::pair<std::string, Node>> entries;
      for (const auto& option : choice.options) entries.emplace_back(option.title, Views::text(option.title));
      // A title names the first option that carries it.
      auto pick = [perform = perform, options = choice.options](const std::string& title) {
        for (const auto& option : options) {
          if (option.title == title) {
            if (perform) perform(option.intent);
            return;
          }
        }
      };
      parts.push_back(
          Views::picker(Views::zstack({}), std::move(selected), std::move(entries), std::move(pick),
                        style == Style::segmented ? Views::PickerStyle::segmented : Views::PickerStyle::popUp)
              .disabled(!choice.enabled)
              .accessibilityIdentifier(choice.id)
              .accessibilityLabel(choice.label)
              .fixedSize());
    }
  }
  return SettingsRow{choice.label, choice.hint, std::move(parts)}.body();
}

Node ShortcutsPane::body() const {
  std::vector<Node> group;
  for (std::size_t position = 0; position < shortcuts.rows.size(); ++position) {
    group.push_back(shortcutRow(shortcuts, position, perform));
  }
  group.push_back(smallButton(shortcuts.add, perform).padding(EdgeInsets{8, 14, 8, 14}));
  group.push_back(SetupRowDivider{}.body());
  if (const auto& replacement = shortcuts.replaceSelected) {
    group.push_back(SettingsRow{
        replacement->label, replacement->hint, {capRow(replacement->caps, "settings.shortcuts.replacement")}}
                        .body());
    if (replacement->notice) {
      group.push_back(
          refusalLine(*replacement->notice, replacement->noticeAction, perform, "settings.shortcuts.replacement.notice")
              .padding(hangingInsets));
    }
    group.push_back(SetupRowDivider{}.body());
  }
  group.push_back(
      SettingsRow{shortcuts.stopAndThrowAway,
                  std::nullopt,
                  {InlineKeyCap{shortcuts.esc, false}.body().accessibilityIdentifier("settings.shortcuts.escape")}}
          .body());

  std::vector<Node> pane{SetupRows{std::move(group)}.body()};
  if (shortcuts.notice) {
    constexpr const char* identifier = "settings.shortcuts.notice";
    Node notice = shortcuts.noticeRefuses
                      ? refusalLine(*shortcuts.notice, shortcuts.noticeAction, perform, identifier)
                      : SettingsParts::noticeLine(*shortcuts.notice, shortcuts.noticeAction, identifier, perform);
    pane.push_back(std::move(notice).padding(EdgeInsets{10, 0, 0, 0}));
  }
  return SettingsParts::announcing(Views::vstack(std::move(pane), Alignment::leading, 0), shortcuts.announcement,
                                   announcer);
}

Node GeneralPane::body() const {
  using SettingsParts::below;
  std::optional<Node> loginButton;
  if (general.loginAction) loginButton = smallButton(*general.loginAction, perform);
  std::vector<Node> first{SettingsToggleRow{general.login, perform, std::move(loginButton)}.body()};
  if (general.locale) {
    first.push_back(SetupRowDivider{}.body());
    first.push_back(SettingsChoiceRow{*general.locale, SettingsChoiceRow::Style::menu, perform}.body());
  }
  first.push_back(SetupRowDivider{}.body());
  first.push_back(SettingsToggleRow{general.sounds, perform, std::nullopt}.body());

  std::vector<Node> pane{SetupRows{std::move(first)}.body()};
  if (general.localeMessage) {
    pane.push_back(below(10, SettingsParts::noticeLine(*general.localeMessage, general.localeAction,
                                                       "settings.general.locale.notice", perform)));
  }
  pane.push_back(below(22, SettingsGroupTitle{general.theBar}.body()));
  pane.push_back(
      SetupRows{{SettingsChoiceRow{general.position, SettingsChoiceRow::Style::segmented, perform}.body(),
                 SetupRowDivider{}.body(), SettingsToggleRow{general.showsWords, perform, std::nullopt}.body(),
                 SetupRowDivider{}.body(), SettingsToggleRow{general.hidesWhenIdle, perform, std::nullopt}.body()}}
          .body());
  if (general.updates)
    pane.push_back(below(22, SetupRows{{SettingsToggleRow{*general.updates, perform, std::nullopt}.body()}}.body()));
  return SettingsParts::announcing(Views::vstack(std::move(pane), Alignment::leading, 0), general.localeMessage,
                                   announcer);
}

Node MicrophoneSettingsPane::body() const {
  std::vector<Node> pane;
  if (input) pane.push_back(MicrophoneInputRows{input, std::nullopt, false}.body());
  pane.push_back(SetupRows{{SettingsToggleRow{microphone.switchBack, perform, std::nullopt}.body()}}.body());
  return Views::vstack(std::move(pane), Alignment::leading, 12);
}

}  // namespace VelunorPresentation

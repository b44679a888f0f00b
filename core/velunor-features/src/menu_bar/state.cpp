#include "velunor/features/menu_bar/state.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/settings/recording/conflict_sentence.hpp"
#include "velunor/protocol/copy/catalogue.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::features::menu_bar::state {

namespace {

using audio::microphone::MicrophoneAuthorization;
using generated::KeyRegistration;
using generated::MenuBarActivity;
using generated::MenuBarIcon;
using generated::MenuBarInputs;
using generated::MenuBarStatus;
using generated::MenuIntent;
using generated::MenuItem;
using generated::MenuItemKind;
using generated::MenuStatusDot;
using generated::MenuSymbol;

constexpr std::size_t heading_clusters = 80;
constexpr std::string_view cannot_dictate = "Velunor can't dictate right now";

MenuItem row(std::string id, MenuItemKind kind, std::string title, bool enabled) {
  return MenuItem{std::move(id), kind,         std::move(title), enabled,     std::nullopt, std::nullopt, {},
                  false,         std::nullopt, std::nullopt,     std::nullopt};
}

MenuItem separator(std::string id) { return row(std::move(id), MenuItemKind::separator, "", false); }

MenuItem header(std::string id, std::string title) {
  return row(std::move(id), MenuItemKind::header, std::move(title), false);
}

MenuItem action(std::string id, std::string title, MenuIntent intent, std::optional<MenuSymbol> symbol = std::nullopt,
                bool enabled = true) {
  MenuItem item = row(std::move(id), MenuItemKind::action, std::move(title), enabled);
  item.intent = std::move(intent);
  item.symbol = symbol;
  return item;
}

template <typename Case>
MenuIntent intent() {
  return MenuIntent{Case{}};
}

MenuBarStatus status_of(const MenuBarInputs& in) {
  if (in.activity == MenuBarActivity::listening) return {MenuBarStatus::listening{}};
  if (in.activity == MenuBarActivity::writing) return {MenuBarStatus::writing{}};
  if (!in.setup_completed) return {MenuBarStatus::setupIncomplete{}};
  const auto& registration = in.registration.value;
  if (std::holds_alternative<KeyRegistration::signedOut>(registration)) return {MenuBarStatus::signedOut{}};
  if (std::holds_alternative<KeyRegistration::noKey>(registration)) return {MenuBarStatus::setupIncomplete{}};
  if (in.update_required) return {MenuBarStatus::updateRequired{}};
  if (std::holds_alternative<KeyRegistration::suspended>(registration) || in.person_paused) {
    return {MenuBarStatus::paused{}};
  }
  if (!in.dictation_available) return {MenuBarStatus::unavailable{}};
  return std::visit(
      [&](const auto& held) -> MenuBarStatus {
        using Held = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<Held, KeyRegistration::rejected>) {
          return {MenuBarStatus::keyTaken{held.key, held.conflict}};
        } else if constexpr (std::is_same_v<Held, KeyRegistration::untrusted>) {
          return {MenuBarStatus::untrusted{held.key}};
        } else if constexpr (std::is_same_v<Held, KeyRegistration::failed>) {
          return {MenuBarStatus::listenFailed{held.key}};
        } else if constexpr (std::is_same_v<Held, KeyRegistration::registered>) {
          if (in.microphone == MicrophoneAuthorization::Denied ||
              in.microphone == MicrophoneAuthorization::Restricted) {
            return {MenuBarStatus::microphoneBlocked{}};
          }
          return {MenuBarStatus::ready{held.key}};
        } else {
          // Only the paused registration is left: the key is being chosen.
          return {MenuBarStatus::choosingKey{}};
        }
      },
      registration);
}

// What the status shows besides its sentence.
struct Look {
  MenuBarIcon icon;
  std::string_view label;
  MenuStatusDot dot;
  // The status action's title and intent, when the status has one.
  std::optional<std::pair<std::string, MenuIntent>> action;
};

Look look_of(const MenuBarStatus& status) {
  return std::visit(
      [](const auto& held) -> Look {
        using S = std::decay_t<decltype(held)>;
        using M = MenuBarStatus;
        const auto problem = [](std::optional<std::pair<std::string, MenuIntent>> action) {
          return Look{MenuBarIcon::off, cannot_dictate, MenuStatusDot::problem, std::move(action)};
        };
        if constexpr (std::is_same_v<S, M::listening>) {
          return {MenuBarIcon::listening, "Velunor is listening", MenuStatusDot::on, std::nullopt};
        } else if constexpr (std::is_same_v<S, M::writing>) {
          return {MenuBarIcon::idle, "Writing it up", MenuStatusDot::on, std::nullopt};
        } else if constexpr (std::is_same_v<S, M::setupIncomplete>) {
          return problem(std::pair{std::string("Finish setting up Velunor"), intent<MenuIntent::openSetup>()});
        } else if constexpr (std::is_same_v<S, M::signedOut>) {
          return problem(std::pair{std::string("Sign in"), intent<MenuIntent::openSetup>()});
        } else if constexpr (std::is_same_v<S, M::updateRequired>) {
          return problem(std::pair{std::string("How to update"), intent<MenuIntent::openUpdate>()});
        } else if constexpr (std::is_same_v<S, M::paused>) {
          return {MenuBarIcon::off, "Velunor is paused", MenuStatusDot::paused, std::nullopt};
        } else if constexpr (std::is_same_v<S, M::unavailable> || std::is_same_v<S, M::choosingKey>) {
          return problem(std::nullopt);
        } else if constexpr (std::is_same_v<S, M::keyTaken>) {
          return problem(std::pair{std::string("Choose another key"), intent<MenuIntent::openSetup>()});
        } else if constexpr (std::is_same_v<S, M::untrusted>) {
          // Where the settings app can't be opened, nothing is offered for it.
          if (!protocol::copy::words().opens_settings) return problem(std::nullopt);
          return problem(std::pair{protocol::copy::open_settings(), intent<MenuIntent::openAccessibilitySettings>()});
        } else if constexpr (std::is_same_v<S, M::listenFailed>) {
          // Trying again hears no key where the desktop lets none be heard.
          if (!context::talk_keys_heard()) return problem(std::nullopt);
          return problem(std::pair{std::string("Try again"), intent<MenuIntent::retryHotkey>()});
        } else if constexpr (std::is_same_v<S, M::microphoneBlocked>) {
          if (!protocol::copy::words().opens_settings) return problem(std::nullopt);
          return problem(std::pair{std::string("Open Settings"), intent<MenuIntent::openMicrophoneSettings>()});
        } else {
          static_assert(std::is_same_v<S, M::ready>);
          return {MenuBarIcon::idle, "Velunor is ready", MenuStatusDot::on, std::nullopt};
        }
      },
      status.value);
}

// The application's own row of the default-tone menu: the first entry of
// its key that is off, else the first of its key.
const generated::AppTone* app_tone(const generated::WritingStyleSettings& style, const generated::MenuApp& app) {
  auto platform = protocol::views::application::macos(protocol::runtime::NativeText::from_text(app.bundle_id));
  if (!platform) return nullptr;
  const std::string key = protocol::views::application::comparison_key(*platform);
  const generated::AppTone* first = nullptr;
  for (const auto& tone : style.app_tones) {
    if (tone.key != key) continue;
    if (tone.off) return &tone;
    if (!first) first = &tone;
  }
  return first;
}

std::vector<MenuItem> tone_menu(const generated::SettingsChoice& choice, const generated::WritingStyleSettings& style,
                                const std::optional<generated::MenuApp>& front_app) {
  std::vector<MenuItem> rows;
  for (const auto& option : choice.options) {
    const auto* tone = std::get_if<generated::SettingsIntent::defaultTone>(&option.intent.value);
    if (!tone) continue;
    MenuItem item = action("menu.defaultTone." + tone->tone.canonical_json().text().value_or(std::string()),
                           option.title, MenuIntent{MenuIntent::defaultTone{tone->tone}}, std::nullopt, choice.enabled);
    item.selected = option.selected;
    rows.push_back(std::move(item));
  }
  if (front_app) {
    if (const auto* entry = app_tone(style, *front_app)) {
      rows.push_back(separator("menu.separator.defaultTone.app"));
      rows.push_back(header("menu.defaultTone.appOverride",
                            protocol::copy::account_settings_app_tone_override(front_app->name, entry->title)));
      rows.push_back(
          action("menu.defaultTone.appsSettings", "Apps settings\u2026", intent<MenuIntent::appsSettings>()));
    }
  }
  if (style.message) {
    rows.push_back(separator("menu.separator.defaultTone.notice"));
    rows.push_back(header("menu.defaultTone.notice", *style.message));
    if (const auto& control = style.notice_action) {
      const bool try_again = std::holds_alternative<generated::SettingsIntent::accountTryAgain>(control->intent.value);
      rows.push_back(action("menu.defaultTone.noticeAction", control->title,
                            try_again ? intent<MenuIntent::toneTryAgain>() : intent<MenuIntent::toneSignIn>(),
                            std::nullopt, control->enabled));
    }
  }
  return rows;
}

bool offers(const std::vector<MenuItem>& items, const MenuIntent& asked) {
  for (const auto& item : items) {
    if (!item.enabled) continue;
    if (item.intent == asked) return true;
    if (offers(item.children, asked)) return true;
  }
  return false;
}

}  // namespace

std::string line(const MenuBarStatus& status) {
  return std::visit(
      [](const auto& held) -> std::string {
        using S = std::decay_t<decltype(held)>;
        using M = MenuBarStatus;
        if constexpr (std::is_same_v<S, M::listening>) {
          return "Velunor is listening";
        } else if constexpr (std::is_same_v<S, M::writing>) {
          return "Writing it up";
        } else if constexpr (std::is_same_v<S, M::setupIncomplete>) {
          return "Velunor isn't set up yet";
        } else if constexpr (std::is_same_v<S, M::signedOut>) {
          return "Sign in again to keep dictating";
        } else if constexpr (std::is_same_v<S, M::updateRequired>) {
          return "Update Velunor to carry on";
        } else if constexpr (std::is_same_v<S, M::paused>) {
          return "Velunor is paused";
        } else if constexpr (std::is_same_v<S, M::unavailable>) {
          return "This build of Velunor can't dictate";
        } else if constexpr (std::is_same_v<S, M::choosingKey>) {
          return "Velunor is waiting for a new talk key";
        } else if constexpr (std::is_same_v<S, M::keyTaken>) {
          return settings::recording::conflict_sentence(held.key, held.conflict);
        } else if constexpr (std::is_same_v<S, M::untrusted>) {
          return protocol::copy::completion_untrusted(context::name(held.key));
        } else if constexpr (std::is_same_v<S, M::listenFailed>) {
          if (!context::talk_keys_heard()) return protocol::copy::no_talk_key_here();
          return protocol::copy::completion_failed(context::name(held.key));
        } else if constexpr (std::is_same_v<S, M::microphoneBlocked>) {
          return protocol::copy::microphone_blocked();
        } else {
          static_assert(std::is_same_v<S, M::ready>);
          return "Velunor is on";
        }
      },
      status.value);
}

std::string heading(std::string_view text) {
  if (protocol::text::grapheme_count(text) <= heading_clusters) return std::string(text);
  std::string cut(protocol::text::grapheme_prefix(text, heading_clusters));
  cut += "\u2026";
  return cut;
}

MenuItem submenu(std::string id, std::string title, MenuSymbol symbol, std::vector<MenuItem> children) {
  MenuItem item = row(std::move(id), MenuItemKind::submenu, std::move(title), true);
  item.symbol = symbol;
  item.children = std::move(children);
  return item;
}

generated::MenuBarState state(const MenuBarInputs& in) {
  MenuBarStatus status = status_of(in);
  Look look = look_of(status);
  std::vector<MenuItem> items;

  MenuItem status_row = row("menu.status", MenuItemKind::status, line(status), false);
  status_row.dot = look.dot;
  if (const auto* ready = std::get_if<MenuBarStatus::ready>(&status.value)) {
    status_row.subtitle = protocol::copy::menu_bar_hold_to_talk(context::name(ready->key));
  } else if (std::holds_alternative<MenuBarStatus::listenFailed>(status.value) && !context::talk_keys_heard()) {
    // What the person can do: the desktop's, not the key's.
    status_row.subtitle = std::string(protocol::copy::words().no_global_keys_remedy);
  }
  items.push_back(std::move(status_row));
  if (look.action) {
    items.push_back(action("menu.status.action", std::move(look.action->first), std::move(look.action->second),
                           MenuSymbol::forward));
  }

  if (in.person_paused) {
    items.push_back(action("menu.resume", "Resume Velunor", intent<MenuIntent::resume>(), MenuSymbol::resume));
  } else {
    const bool registered = std::holds_alternative<KeyRegistration::registered>(in.registration.value);
    items.push_back(action("menu.pause", "Pause Velunor", intent<MenuIntent::pause>(), MenuSymbol::pause, registered));
  }
  const bool idle = in.activity == MenuBarActivity::idle;
  if (idle && in.recovery_available) {
    items.push_back(action("menu.copyLastDictation", "Copy last dictation", intent<MenuIntent::copyLastDictation>(),
                           MenuSymbol::copyLastDictation));
  }
  if (idle && in.last_heard) {
    std::vector<MenuItem> heard;
    heard.push_back(header("menu.whatYouSaid.heard", heading(*in.last_heard)));
    if (in.heard_copied) {
      heard.push_back(header("menu.whatYouSaid.copied", "Couldn't replace it safely, so it's copied"));
    }
    if (in.uses_heard_instead) {
      heard.push_back(action("menu.whatYouSaid.useInstead", "Use this instead", intent<MenuIntent::useHeardInstead>(),
                             std::nullopt, !in.heard_busy));
    }
    heard.push_back(action("menu.whatYouSaid.copy", "Copy what you said", intent<MenuIntent::copyWhatYouSaid>()));
    items.push_back(submenu("menu.whatYouSaid", "What you said", MenuSymbol::whatYouSaid, std::move(heard)));
  }
  items.push_back(separator("menu.separator.status"));
  if (in.writing_style && in.writing_style->default_tone) {
    const auto& choice = *in.writing_style->default_tone;
    items.push_back(submenu("menu.defaultTone", choice.label, MenuSymbol::defaultTone,
                            tone_menu(choice, *in.writing_style, in.front_app)));
  }
  items.push_back(action("menu.dictionary", "Dictionary", intent<MenuIntent::dictionary>(), MenuSymbol::dictionary));
  MenuItem settings = action("menu.settings", "Settings", intent<MenuIntent::settings>(), MenuSymbol::settings);
  settings.key = ",";
  items.push_back(std::move(settings));
  items.push_back(separator("menu.separator.destinations"));
  items.push_back(submenu("menu.account", in.account.value_or("Account"), MenuSymbol::account,
                          {action("menu.account.manage", "Manage Account\u2026", intent<MenuIntent::account>())}));
  std::vector<MenuItem> help{
      action("menu.reportProblem", "Report a problem\u2026", intent<MenuIntent::reportProblem>())};
  // Offered only where the install has an updater to ask.
  if (protocol::copy::words().updates_itself) {
    help.push_back(action("menu.checkForUpdates", "Check for Updates\u2026", intent<MenuIntent::checkForUpdates>()));
  }
  help.push_back(separator("menu.separator.help"));
  help.push_back(action("menu.about", "About Velunor", intent<MenuIntent::about>()));
  items.push_back(submenu("menu.help", "Help", MenuSymbol::help, std::move(help)));
  items.push_back(separator("menu.separator.quit"));
  MenuItem quit = action("menu.quit", "Quit Velunor", intent<MenuIntent::quit>(), MenuSymbol::quit);
  quit.key = "q";
  items.push_back(std::move(quit));

  return generated::MenuBarState{std::move(status), look.icon, std::string(look.label), std::move(items)};
}

bool allows(const generated::MenuBarState& menu, const MenuIntent& intent) { return offers(menu.items, intent); }

}  // namespace velunor::features::menu_bar::state

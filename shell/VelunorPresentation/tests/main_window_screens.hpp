#pragma once

// Every screen of the main window held by the test, for the window's tests
// and pages: the stores over them, the settings section over the held
// settings screen (handing out the held sheet when the core records a
// shortcut), and the model over them all.

#include <memory>
#include <optional>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "content_panes.hpp"
#include "library_panes.hpp"
#include "service_screens.hpp"
#include "settings_screens.hpp"
#include "settings_sections.hpp"
#include "templates_screens.hpp"

namespace VelunorPresentation::Testing {

// What each screen first shows: a core's states with snippets offered and
// no service problem.
struct MainWindowFacts {
  VelunorCore::HomeState home = figuresHome();
  VelunorCore::DictionaryState dictionary = wordsState();
  VelunorCore::SnippetsState snippets = offeredSnippets();
  VelunorCore::TemplatesState templates = templatesListState();
  VelunorCore::AccountState account = accountState();
  VelunorCore::SettingsState settings = everyPane(VelunorCore::SettingsPane::general);
  VelunorCore::ServiceState service{};
  // The sheet the settings screen hands out once its state says it records.
  std::optional<VelunorCore::KeyRecordingState> sheet;

  static VelunorCore::SnippetsState offeredSnippets() {
    auto state = snippetRowsState();
    state.offered = true;
    return state;
  }
};

struct MainWindowScreens {
  MainWindowScreens(VelunorPlatform::MainQueue& main, MainWindowFacts facts)
      : home(main, std::move(facts.home)),
        dictionary(main, std::move(facts.dictionary)),
        snippets(main, std::move(facts.snippets)),
        templates(main, std::move(facts.templates)),
        account(main, std::move(facts.account)),
        service(main, std::move(facts.service)),
        settingsScreen(std::make_shared<HeldSettings>(std::move(facts.settings))) {
    if (facts.sheet) {
      sheet = std::make_shared<HeldSheet>(std::move(*facts.sheet));
      settingsScreen->answers.push_back(sheet);
    }
    settings = SettingsSection::make(main, settingsScreen, nullptr, nullptr);
  }

  MainWindowModel::Stores stores() const {
    return {home.store, dictionary.store, snippets.store, templates.store, account.store, settings, service.store};
  }

  HeldStore<VelunorCore::HomeState, VelunorCore::HomeIntent> home;
  HeldStore<VelunorCore::DictionaryState, VelunorCore::DictionaryIntent> dictionary;
  HeldStore<VelunorCore::SnippetsState, VelunorCore::SnippetsIntent> snippets;
  HeldStore<VelunorCore::TemplatesState, VelunorCore::TemplatesIntent> templates;
  HeldStore<VelunorCore::AccountState, VelunorCore::AccountIntent> account;
  HeldStore<VelunorCore::ServiceState, VelunorCore::ServiceIntent> service;
  std::shared_ptr<HeldSettings> settingsScreen;
  std::shared_ptr<HeldSheet> sheet;
  std::shared_ptr<SettingsSection> settings;
};

}  // namespace VelunorPresentation::Testing

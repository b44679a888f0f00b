#pragma once

#include <memory>

#include "VelunorCore/generated/home_and_account.hpp"
#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorCore/generated/navigation.hpp"
#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorScreenSupport/screen_store.hpp"

namespace VelunorScreenSupport {

// The stores of the main window's panes, each absent until its pane was
// made. A pane event of the window reaches them as the intents the core
// chooses for it. Main thread.
struct PaneScreens {
  std::shared_ptr<ScreenStore<VelunorCore::HomeState, VelunorCore::HomeIntent>> home;
  std::shared_ptr<ScreenStore<VelunorCore::DictionaryState, VelunorCore::DictionaryIntent>> dictionary;
  std::shared_ptr<ScreenStore<VelunorCore::SnippetsState, VelunorCore::SnippetsIntent>> snippets;
  std::shared_ptr<ScreenStore<VelunorCore::TemplatesState, VelunorCore::TemplatesIntent>> templates;
  std::shared_ptr<ScreenStore<VelunorCore::SettingsState, VelunorCore::SettingsIntent>> settings;
  std::shared_ptr<ScreenStore<VelunorCore::AccountState, VelunorCore::AccountIntent>> account;

  // Sends each of the event's signals, in order, to its pane's store; a
  // signal whose store is absent is skipped. Whether snippets are offered
  // is read from the snippets store (false without one), as a view's read.
  void send(const VelunorCore::PaneEvent& event, const VelunorCore::PaneLayout& layout) const;
};

}  // namespace VelunorScreenSupport

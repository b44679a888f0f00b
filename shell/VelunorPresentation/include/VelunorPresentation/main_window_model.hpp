#pragma once

#include <memory>
#include <optional>

#include "VelunorCore/generated/home_and_account.hpp"
#include "VelunorCore/generated/navigation.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/settings_store.hpp"

namespace VelunorPresentation {

// What the main window shows and does, for the one main window of the
// process: which pane is selected, the stores of the panes, the settings
// section and the service banner's store. The core decides what the window
// chrome is and what each of the window's pane events means for the
// screens; the model only asks and reports. Every store is absent when the
// application runs without a core. Main thread.
class MainWindowModel {
 public:
  struct Stores {
    std::shared_ptr<HomeStore> home;
    std::shared_ptr<DictionaryStore> dictionary;
    std::shared_ptr<SnippetsStore> snippets;
    std::shared_ptr<TemplatesStore> templates;
    std::shared_ptr<AccountStore> account;
    std::shared_ptr<SettingsSection> settings;
    std::shared_ptr<ServiceStore> service;
  };

  // Selects home without telling anyone of that first selection, then
  // reports the window opened on home: the only event of the creation.
  explicit MainWindowModel(Stores stores);
  MainWindowModel(const MainWindowModel&) = delete;
  MainWindowModel& operator=(const MainWindowModel&) = delete;

  // The selected pane; none while the sidebar has no selection. The read is
  // recorded for the view that makes it.
  const std::optional<VelunorCore::MainPane>& selection() const { return selection_.get(); }
  // Every assignment is reported to the screens, an equal one too (the
  // sidebar writes back what the user clicked again); observers hear only
  // of a real change. Snippets the account is not offered give way to the
  // dictionary, and that move is reported on its own first.
  void setSelection(std::optional<VelunorCore::MainPane> pane);
  // Whether assignments are reported; false only while the first selection
  // is made.
  bool asks() const noexcept { return asks_; }

  // The window's chrome as the core composes it for the selection and the
  // stores' current states, read so that the view follows each of them.
  VelunorCore::ChromeState chrome() const;

  // Shows that settings pane; selecting it again on the settings pane
  // reports no pane event.
  void show(VelunorCore::SettingsPane pane);
  // Reports the event to the pane screens, as the sidebar lays them out; the
  // core's signals for an absent store are dropped.
  void send(const VelunorCore::PaneEvent& event) const;
  // Leaves the snippets pane for the dictionary once snippets are no longer
  // offered.
  void followSnippetsSwitch();

  const std::shared_ptr<HomeStore> home;
  const std::shared_ptr<DictionaryStore> dictionary;
  const std::shared_ptr<SnippetsStore> snippets;
  const std::shared_ptr<TemplatesStore> templates;
  const std::shared_ptr<AccountStore> account;
  const std::shared_ptr<SettingsSection> settings;
  const std::shared_ptr<ServiceStore> service;

 private:
  bool snippetsOffered() const;

  VelunorPlatform::Views::Observable<std::optional<VelunorCore::MainPane>> selection_{VelunorCore::MainPane::home};
  bool asks_ = true;
};

}  // namespace VelunorPresentation

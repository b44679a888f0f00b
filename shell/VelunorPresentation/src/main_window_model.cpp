#include "VelunorPresentation/main_window_model.hpp"

#include <utility>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorScreenSupport/pane_screens.hpp"

namespace VelunorPresentation {

using VelunorCore::MainPane;
using VelunorCore::PaneEvent;

MainWindowModel::MainWindowModel(Stores stores)
    : home(std::move(stores.home)),
      dictionary(std::move(stores.dictionary)),
      snippets(std::move(stores.snippets)),
      templates(std::move(stores.templates)),
      account(std::move(stores.account)),
      settings(std::move(stores.settings)),
      service(std::move(stores.service)) {
  asks_ = false;
  setSelection(MainPane::home);
  asks_ = true;
  send(PaneEvent{PaneEvent::opened{MainPane::home}});
}

bool MainWindowModel::snippetsOffered() const { return snippets && snippets->state().offered; }

void MainWindowModel::setSelection(std::optional<MainPane> pane) {
  const auto before = selection_.peek();
  selection_.set(pane);
  if (pane == MainPane::snippets && !snippetsOffered()) setSelection(MainPane::dictionary);
  if (asks_) send(PaneEvent{PaneEvent::selected{before, selection_.peek()}});
}

VelunorCore::ChromeState MainWindowModel::chrome() const {
  VelunorCore::ChromeInputs inputs{};
  inputs.selection = selection();
  inputs.settingsPane = settings ? settings->state().selection : VelunorCore::SettingsPane::general;
  inputs.snippetsOffered = snippetsOffered();
  if (dictionary) inputs.dictionaryBadge = dictionary->state().badge;
  if (snippets) inputs.snippetsBadge = snippets->state().badge;
  if (service) inputs.email = service->state().email;
  return VelunorCore::chromeState(inputs);
}

void MainWindowModel::show(VelunorCore::SettingsPane pane) {
  if (settings) settings->send(VelunorCore::SettingsIntent{VelunorCore::SettingsIntent::select{pane}});
  if (selection_.peek() != MainPane::settings) setSelection(MainPane::settings);
}

void MainWindowModel::send(const PaneEvent& event) const {
  const VelunorScreenSupport::PaneScreens panes{
      home, dictionary, snippets, templates, settings ? settings->store : nullptr, account};
  panes.send(event, VelunorCore::PaneLayout{VelunorCore::PaneLayout::sidebar{}});
}

void MainWindowModel::followSnippetsSwitch() {
  if (selection_.peek() == MainPane::snippets && !snippetsOffered()) setSelection(MainPane::dictionary);
}

}  // namespace VelunorPresentation

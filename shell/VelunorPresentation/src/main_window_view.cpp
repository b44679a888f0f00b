#include "VelunorPresentation/main_window_view.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "VelunorPresentation/account_views.hpp"
#include "VelunorPresentation/dictionary_views.hpp"
#include "VelunorPresentation/home_views.hpp"
#include "VelunorPresentation/key_recording_views.hpp"
#include "VelunorPresentation/main_window_model.hpp"
#include "VelunorPresentation/pane_heading.hpp"
#include "VelunorPresentation/service_views.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "VelunorPresentation/snippets_views.hpp"
#include "VelunorPresentation/templates_views.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
using VelunorCore::MainPane;
using VelunorCore::SettingsPane;
using Views::Alignment;

constexpr double sidebarWidth = 200;

// A pane's name in the sidebar's tags and its row's symbol.
template <typename Pane>
struct PaneName {
  Pane pane;
  const char* name;
  const char* symbol;
};
using MainName = PaneName<MainPane>;
using SettingsName = PaneName<SettingsPane>;

// The settings pane has no row of its own: its panes are the rows.
constexpr std::array mainNames{
    MainName{MainPane::home, "home", "chart.bar"},          MainName{MainPane::dictionary, "dictionary", "book"},
    MainName{MainPane::snippets, "snippets", "text.quote"}, MainName{MainPane::templates, "templates", "doc.text"},
    MainName{MainPane::account, "account", "person"},       MainName{MainPane::settings, "settings", ""}};
constexpr std::array settingsNames{SettingsName{SettingsPane::general, "general", "gearshape"},
                                   SettingsName{SettingsPane::profession, "profession", "briefcase"},
                                   SettingsName{SettingsPane::shortcuts, "shortcuts", "key"},
                                   SettingsName{SettingsPane::microphone, "microphone", "mic"},
                                   SettingsName{SettingsPane::writingStyle, "writingStyle", "bolt"},
                                   SettingsName{SettingsPane::apps, "apps", "laptopcomputer"},
                                   SettingsName{SettingsPane::privacy, "privacy", "shield"}};

constexpr const char* mainPrefix = "main.";
constexpr const char* settingsPrefix = "settings.";

// Every pane of both enums is in its table; a value of neither would take
// the table's first name.
template <typename Pane, std::size_t count>
const PaneName<Pane>& named(const std::array<PaneName<Pane>, count>& names, Pane pane) {
  const auto found = std::ranges::find(names, pane, &PaneName<Pane>::pane);
  return found == names.end() ? names.front() : *found;
}
const MainName& named(MainPane pane) { return named(mainNames, pane); }
const SettingsName& named(SettingsPane pane) { return named(settingsNames, pane); }

// The pane the detail column shows; nothing where the application has no
// store for it, except the account pane, which keeps its heading.
Node shownPane(const MainWindowModel& model, const VelunorCore::ChromeState& chrome, VelunorPlatform::MainQueue& main,
               VelunorPlatform::AccessibilityAnnouncer* announcer) {
  // Each pane under an identity of its own, so that a pane coming in starts
  // afresh rather than taking over what the one before it watched.
  switch (chrome.shown) {
    case MainPane::home:
      if (model.home) return HomePane{model.home, main, announcer}.body().id("home");
      break;
    case MainPane::dictionary:
      if (model.dictionary) return DictionaryPane{model.dictionary, main, announcer}.body().id("dictionary");
      break;
    case MainPane::snippets:
      if (model.snippets) return SnippetsPane{model.snippets, main, announcer}.body().id("snippets");
      break;
    case MainPane::templates:
      if (model.templates) return TemplatesPane{model.templates, main, announcer}.body().id("templates");
      break;
    case MainPane::account:
      if (model.account) return AccountPane{model.account, main, announcer}.body().id("account");
      return PaneHeading{chrome.heading}.body().id("account");
    case MainPane::settings:
      if (model.settings) return SettingsPaneView{model.settings, chrome.heading, announcer}.body().id("settings");
      break;
  }
  return Views::vstack({});
}

std::optional<MainWindowView::Row> highlighted(const MainWindowModel& model, const VelunorCore::ChromeState& chrome) {
  const auto& selection = model.selection();
  if (!selection) return std::nullopt;
  if (*selection == MainPane::settings) {
    return MainWindowView::Row{model.settings ? model.settings->state().selection : SettingsPane::general};
  }
  return MainWindowView::Row{chrome.shown};
}

}  // namespace

std::string MainWindowView::tag(const Row& row) {
  if (const auto* pane = std::get_if<MainPane>(&row)) return std::string(mainPrefix) + named(*pane).name;
  return std::string(settingsPrefix) + named(std::get<SettingsPane>(row)).name;
}

std::optional<MainWindowView::Row> MainWindowView::row(const std::string& tag) {
  for (const auto& entry : mainNames) {
    if (tag == std::string(mainPrefix) + entry.name) return Row{entry.pane};
  }
  for (const auto& entry : settingsNames) {
    if (tag == std::string(settingsPrefix) + entry.name) return Row{entry.pane};
  }
  return std::nullopt;
}

std::vector<Views::SidebarSection> MainWindowView::sidebar(const VelunorCore::ChromeState& chrome) {
  Views::SidebarSection panes;
  for (const auto& pane : chrome.panes) {
    panes.items.push_back(Views::SidebarItem{tag(Row{pane.pane}), pane.title, named(pane.pane).symbol, pane.badge});
  }
  Views::SidebarSection settings{chrome.settingsHeading, {}};
  for (const auto& row : chrome.settingsRows) {
    settings.items.push_back(Views::SidebarItem{tag(Row{row.pane}), row.title, named(row.pane).symbol, std::nullopt});
  }
  // Whatever the core puts in the account's badge, its row shows none.
  Views::SidebarSection account{chrome.accountHeading,
                                {Views::SidebarItem{tag(Row{MainPane::account}), chrome.account.title,
                                                    named(MainPane::account).symbol, std::nullopt}}};
  return {std::move(panes), std::move(settings), std::move(account)};
}

std::optional<MainWindowView::Row> MainWindowView::selectedRow() const { return highlighted(*model, model->chrome()); }

void MainWindowView::select(const std::optional<Row>& row) const {
  if (!row) {
    model->setSelection(std::nullopt);
  } else if (const auto* pane = std::get_if<SettingsPane>(&*row)) {
    model->show(*pane);
  } else {
    model->setSelection(std::get<MainPane>(*row));
  }
}

Node MainWindowView::body() const {
  const VelunorCore::ChromeState chrome = model->chrome();
  const auto shownRow = highlighted(*model, chrome);

  Node list = Views::sidebarList(sidebar(chrome), shownRow ? tag(*shownRow) : std::string{},
                                 [view = *this](const std::string& chosen) { view.select(row(chosen)); })
                  .accessibilityIdentifier(sidebarIdentifier);
  Views::Modifiers::Frame sidebarFrame;
  sidebarFrame.width = sidebarWidth;
  sidebarFrame.maxHeight = Drawing::infinity;
  sidebarFrame.alignment = Alignment::top;
  list = std::move(list).flexibleFrame(sidebarFrame);

  std::vector<Node> column;
  if (model->service) {
    const VelunorCore::ServiceState& service = model->service->state();
    if (service.banner) {
      column.push_back(ServiceBannerView{
          service, [store = model->service](VelunorCore::ServiceIntent intent) { store->send(intent); }, announcer}
                           .body()
                           .id("banner"));
    }
  }
  column.push_back(shownPane(*model, chrome, main, announcer));

  const bool offered = model->snippets && model->snippets->state().offered;
  const auto sheet = model->settings ? model->settings->sheet() : nullptr;
  const bool recording = sheet != nullptr;
  Node window =
      Views::hstack({std::move(list), Views::divider(), Views::vstack(std::move(column), Alignment::center, 0)},
                    Alignment::center, 0)
          .onChange<bool>(offered, [model = model](const bool&, const bool&) { model->followSnippetsSwitch(); });
  // The sheet sits outside the disabled, hidden window.
  window = Drawing::wrap(std::move(window).disabled(recording).accessibilityHidden(recording));
  if (sheet) window = std::move(window).overlay(KeyRecordingOverlay{sheet, false, announcer}.body(), Alignment::center);
  return std::move(window).preferredColorScheme(Views::ColorScheme::light);
}

}  // namespace VelunorPresentation

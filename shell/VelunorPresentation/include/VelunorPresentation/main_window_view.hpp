#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/home_and_account.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}  // namespace VelunorPlatform

namespace VelunorPresentation {

class MainWindowModel;

// The main window: a sidebar of the panes the core lists, the settings
// panes and the account row, beside a column that shows the service banner
// over the pane the core says is shown. Every text of the sidebar and every
// heading is the core's chrome; the selection lives in the model, so the
// view keeps nothing of its own. While a shortcut is being recorded the
// whole window takes no input and is hidden from assistive technology,
// with the recording sheet over it. Main thread only.
struct MainWindowView {
  // A row of the sidebar and the value of its selection: a main pane, or
  // one of the settings panes.
  using Row = std::variant<VelunorCore::MainPane, VelunorCore::SettingsPane>;

  // The sidebar list's accessibility identifier.
  static inline const std::string sidebarIdentifier = "main.sidebar";

  std::shared_ptr<MainWindowModel> model;
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;

  // The row the sidebar highlights: none without a selection; on settings,
  // the settings pane the settings screen shows (general without one);
  // otherwise the pane the core really shows, which may not be the one
  // selected.
  std::optional<Row> selectedRow() const;
  // What choosing a row does: a settings row shows that settings pane, a
  // main row selects its pane, and none clears the selection.
  void select(const std::optional<Row>& row) const;

  // The row's tag in the sidebar list, and the row a tag stands for (none
  // for a tag of no row).
  static std::string tag(const Row& row);
  static std::optional<Row> row(const std::string& tag);
  // The sidebar's sections for a chrome: the main panes with their badges,
  // the settings rows under their heading, and the account row under its
  // own, never with a badge.
  static std::vector<VelunorPlatform::Views::SidebarSection> sidebar(const VelunorCore::ChromeState& chrome);

  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/control_model.hpp"
#include "VelunorPresentation/setup_control.hpp"

// What the dictionary and snippets panes share: the search box and
// the add button of their top bar, their foot, a row's delete control and
// their confirmation dialog. Every text comes from the core; every action
// sends an intent. Main thread only.
namespace VelunorPresentation {

// The compact search box of a pane's top bar. What it shows and sends
// follows the echo of the typed text; disabled, it is dimmed, takes no
// input and forgets what was typed.
struct SearchField {
  std::string placeholder;
  std::string text;
  bool enabled = true;
  std::string identifier;
  std::function<void(const std::string&)> changed;
  VelunorPlatform::Views::Node body() const;
};

VelunorPlatform::Views::Node addButton(const ControlModel& control);

// The prominent add button; its control's role and busy flag are not shown.
template <SetupIntent Intent>
struct AddButton {
  SetupControl<Intent> control;
  std::function<void(const Intent&)> perform;
  VelunorPlatform::Views::Node body() const { return addButton(controlModel(control, perform)); }
};

template <CoreControlRecord Record>
auto setupControls(const std::vector<Record>& records) {
  std::vector<decltype(setupControl(records.front()))> out;
  for (const auto& record : records) out.push_back(setupControl(record));
  return out;
}

template <SetupIntent Intent>
std::vector<ControlModel> controlModels(const std::vector<SetupControl<Intent>>& controls,
                                        const std::function<void(const Intent&)>& perform) {
  std::vector<ControlModel> out;
  for (const auto& control : controls) out.push_back(controlModel(control, perform));
  return out;
}

// A pane's foot, one container for assistive technology: its notices, its
// buttons at the small size when there are any, and the refresh spinner.
// With none of them it is still there, empty.
struct LibraryFoot {
  std::vector<std::string> notices;
  std::vector<ControlModel> controls;
  bool refreshing = false;
  std::string readingLabel;
  VelunorPlatform::Views::Alignment alignment = VelunorPlatform::Views::Alignment::leading;
  VelunorPlatform::Views::Node body() const;
};

// A row's delete control: the trash button, or while the row is being
// deleted a spinner in its place, both read as `label`.
struct RowDelete {
  std::string id;
  bool enabled = true;
  bool deleting = false;
  std::string label;
  std::function<void()> activate;
  VelunorPlatform::Views::Node body() const;
};

// A list that scrolls to a row the core just added: only when `added`
// turns to one of `ids`, never for the value it is first shown with; an
// unknown id leaves it where it is.
VelunorPlatform::Views::Node scrollingToAdded(VelunorPlatform::Views::Node content, std::vector<std::string> ids,
                                              std::optional<std::string> added);

// A pane's question over `base`, its title always shown. `asking` is asked
// at each build, from the store's state of that moment. A control that
// cancels gets the cancel role and every other one the destructive role.
// When the platform closes the dialog, `dismissed` runs from a new job on
// the main queue, after the event that closed it.
struct LibraryConfirmation {
  std::string title;
  std::function<bool()> asking;
  std::vector<ControlModel> controls;
  std::string message;
  VelunorPlatform::MainQueue* main = nullptr;
  std::function<void()> dismissed;
  VelunorPlatform::Views::Node over(VelunorPlatform::Views::Node base) const;
};

}  // namespace VelunorPresentation

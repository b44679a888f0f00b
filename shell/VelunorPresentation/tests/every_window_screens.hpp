#pragma once

// Every window the owner makes, over held screens that give each its
// content: the settings screen offering the move and an update, the setup
// screen at its last page.

#include <string>
#include <vector>

#include "VelunorPresentation/about_views.hpp"
#include "VelunorPresentation/app_windows.hpp"
#include "completion_screens.hpp"
#include "move_screens.hpp"
#include "service_screens.hpp"

namespace VelunorPresentation::Testing {

inline VelunorCore::SettingsState everyWindowsSettings() {
  using VelunorCore::ControlRole;
  using VelunorCore::UpdateWindowIntent;
  auto settings = withMoveWindow(moveOffered());
  settings.update = updateWindow(
      "A new version is ready", {"Velunor 2.1 is available. You have 1.4.0."},
      {updateControl("update.notNow", "Not now", UpdateWindowIntent::notNow, ControlRole{ControlRole::quiet{}}),
       updateControl("update.update", "Update", UpdateWindowIntent::update, ControlRole{ControlRole::primary{}})});
  return settings;
}

// One window as the owner opens it, with a name for its pictures and the
// texts it must show.
struct EveryWindow {
  AppWindowKind kind;
  WindowDestination destination;
  std::string name;
  std::vector<std::string> texts;
};

inline std::vector<EveryWindow> everyWindow() {
  const auto about = AboutView({"1.4.0", "140"}).lines();
  return {
      {AppWindowKind::setup,
       {WindowDestination::setup{}},
       "setup",
       {"You're all set", "Find Velunor in the menu bar", "Start using Velunor"}},
      {AppWindowKind::main, {WindowDestination::main{VelunorCore::MainPane::home}}, "main", {}},
      {AppWindowKind::about, {WindowDestination::about{}}, "about", {about.name, about.version}},
      {AppWindowKind::update, {WindowDestination::update{}}, "update", {"A new version is ready", "Not now", "Update"}},
      {AppWindowKind::problemReport,
       {WindowDestination::problemReport{}},
       "problem-report",
       {"What happened?", "Preview report"}},
      {AppWindowKind::moveToApplications,
       {WindowDestination::moveToApplications{}},
       "move-to-applications",
       {"Move Velunor to Applications", "Not now", "Move to Applications"}},
  };
}

}  // namespace VelunorPresentation::Testing

#pragma once

#include <variant>

#include "VelunorCore/generated/screen_shared.hpp"

namespace VelunorPresentation {

// One of the application's windows, as its window owner opens it: the main
// window on a pane, the settings on a pane, or a window of its own.
struct WindowDestination {
  struct main {
    VelunorCore::MainPane pane;
    friend bool operator==(const main&, const main&) = default;
  };
  struct settingsPane {
    VelunorCore::SettingsPane pane;
    friend bool operator==(const settingsPane&, const settingsPane&) = default;
  };
  struct setup {
    friend bool operator==(const setup&, const setup&) = default;
  };
  struct settings {
    friend bool operator==(const settings&, const settings&) = default;
  };
  struct about {
    friend bool operator==(const about&, const about&) = default;
  };
  struct checkForUpdates {
    friend bool operator==(const checkForUpdates&, const checkForUpdates&) = default;
  };
  struct update {
    friend bool operator==(const update&, const update&) = default;
  };
  struct problemReport {
    friend bool operator==(const problemReport&, const problemReport&) = default;
  };
  struct moveToApplications {
    friend bool operator==(const moveToApplications&, const moveToApplications&) = default;
  };

  std::variant<main, settingsPane, setup, settings, about, checkForUpdates, update, problemReport, moveToApplications>
      value;
  friend bool operator==(const WindowDestination&, const WindowDestination&) = default;
};

}  // namespace VelunorPresentation

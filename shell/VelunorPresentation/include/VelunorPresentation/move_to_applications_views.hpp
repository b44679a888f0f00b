#pragma once

#include <functional>
#include <memory>

#include "VelunorCore/generated/settings_screen.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/settings_store.hpp"

namespace VelunorPresentation {

// The whole move-to-Applications window, drawn from the move record of the
// settings state whatever that record says about offering it; without a
// settings section it draws nothing at all. The core decides the words and
// the buttons and when they are busy; a button hands its intent to
// `perform`.
struct MoveToApplicationsView {
  std::shared_ptr<SettingsSection> settings;
  std::function<void(VelunorCore::MoveWindowIntent)> perform;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

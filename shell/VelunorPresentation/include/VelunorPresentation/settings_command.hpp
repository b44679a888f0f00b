#pragma once

#include <functional>

#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The application menu's settings command, Command-comma, titled as the
// core titles it; choosing it runs `action` on the main thread, which opens
// the main window on settings.
struct SettingsCommand {
  VelunorPlatform::MainQueue* main = nullptr;
  std::function<void()> action;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

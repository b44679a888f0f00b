#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>

#include "VelunorAgent/Preferences/local_preferences.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPresentation/microphone_input_store.hpp"

namespace VelunorApp {

// What the microphone rows of a window are made over: the main thread, the
// desktop's microphones, the pool that answers permission requests and the
// screen reader that hears the rows' notices. All outlive the rows.
struct MicrophoneRowsParts {
  VelunorPlatform::MainQueue& main;
  const VelunorAgent::DesktopBackends& backends;
  boost::asio::any_io_executor pool;
  VelunorPlatform::AccessibilityAnnouncer& announcer;
};

// The microphone rows of the settings or the setup window, over the core's
// microphone inputs screen for that window, the shell's inputs, meter and
// permission, and the choice kept in this device's preferences; none
// without a core, or when the core makes no such screen. Main thread.
std::shared_ptr<VelunorPresentation::MicrophoneInputStore> microphoneRows(
    const VelunorCore::CoreProtocol* core, VelunorCore::MicrophoneInputsHost host,
    std::shared_ptr<VelunorAgent::LocalPreferences> preferences, const MicrophoneRowsParts& parts);

}  // namespace VelunorApp

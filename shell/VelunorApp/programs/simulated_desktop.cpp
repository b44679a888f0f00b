// The application on the simulated desktop: every facility but this
// machine's own (its folders and bundle facts, the clock, standard error as
// the log, the defaults file) is the simulated desktop's. It opens no
// window, reads no key or microphone and writes into no other application.

#include <filesystem>
#include <memory>
#include <span>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/System/package_installation.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorApp/app_delegate.hpp"
#include "VelunorApp/velunor_application.hpp"
#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Locale/user_locale.hpp"
#include "VelunorPlatform/Log/standard_error_log.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Simulated/scripted_autostart.hpp"
#include "VelunorPlatform/Simulated/tray_server.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPlatform/Sounds/host_system_sounds.hpp"
#include "VelunorPlatform/Simulated/authentication_service.hpp"
#include "VelunorPlatform/Simulated/memory_secret_store.hpp"
#include "VelunorPlatform/Simulated/memory_notification_center.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/settable_locale.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "desktops.hpp"

namespace VelunorApp::Programs {

// The configuration's keys whose texts name files of the user's. Defined
// here, where the delegate's keys are known, so that the entry's own unit
// stays light.
namespace {
constexpr std::string_view kPathKeys[] = {AppDelegate::serviceAuthorityKey};
}  // namespace

std::span<const std::string_view> informationPathKeys() { return kPathKeys; }

int runOnSimulatedDesktop() {
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::SystemApplication application(queue, informationPathKeys());
  VelunorPlatform::FileUserDefaults defaults(defaultsFile(application));
  VelunorPlatform::StandardErrorLog log;
  VelunorPlatform::RealTimeHostClock clock;

  VelunorPlatform::Simulated::World desktop(queue);
  VelunorPlatform::Simulated::ScriptedHost host;
  VelunorPlatform::Simulated::MemoryNotificationCenter notifications(queue);
  VelunorPlatform::Simulated::AuthenticationService service;
  VelunorPlatform::Simulated::MemorySecretStore secrets;
  VelunorPlatform::Simulated::AuthenticationClient authentication(service, secrets);
  VelunorPlatform::Simulated::RecordingURLLoading urlLoading;
  VelunorPlatform::Simulated::RealFiles files;
  // One screen of the common size, the menu bar's 25 points off its top.
  VelunorPlatform::Simulated::WindowServer windows(
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}});
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  VelunorPlatform::HostSystemSounds sounds;
  VelunorPlatform::Simulated::ScriptedAutostart autostart;
  VelunorPlatform::ProcessFontManager fonts;
  VelunorPlatform::Simulated::TrayServer statusTray;
  VelunorPlatform::DrawnSymbols symbols;

  auto delegate = std::make_shared<VelunorApp::AppDelegate>(VelunorApp::AppPlatform{
      application,
      defaults,
      notifications,
      log,
      std::make_shared<VelunorPlatform::Simulated::SettableLocale>(VelunorPlatform::environmentLocale()),
      authentication,
      urlLoading,
      // Updates come as on Linux: from the package manager, not the program.
      std::make_shared<VelunorShellSupport::DisabledUpdates>(),
      VelunorPorts::DictationDesktop{VelunorAgent::Simulated::desktopBackends(desktop), desktop.workspace(),
                                     desktop.pasteboard(), clock, host, queue},
      {secrets, files, queue},
      windows,
      desktop.ownAccessibility(),
      announcer,
      sounds,
      autostart,
      statusTray,
      symbols,
      // Installed as the Linux program's package installs it: it never moves.
      [] { return std::make_shared<VelunorAgent::PackageInstallation>(); }});
  std::optional<VelunorApp::VelunorApplication> app;
  app.emplace(application, std::move(delegate), fonts,
              VelunorDesignTokens::ResourceCandidates{std::nullopt, std::nullopt, programFolder()});
  const int status = application.run();
  // As on the X11 desktop: the core's threads have ended once the app is
  // gone, and the last work they and the app's parts queued runs before the
  // simulated desktop and the queue go.
  app.reset();
  while (queue.poll() > 0) {
  }
  return status;
}

}  // namespace VelunorApp::Programs

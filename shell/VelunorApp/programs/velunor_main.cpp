// The application: this process's application over the main thread, the
// delegate that composes the shell, and the main loop until a terminate
// request (SIGTERM or SIGINT among them) ends it. The facilities this
// machine offers are its own (the application's bundle facts and folders,
// the clock, standard error as the log, the defaults file); the desktop's
// other facilities are the simulated desktop's until real backends replace
// them.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "VelunorApp/app_delegate.hpp"
#include "VelunorApp/velunor_application.hpp"
#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Locale/user_locale.hpp"
#include "VelunorPlatform/Log/standard_error_log.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Simulated/scripted_service_management.hpp"
#include "VelunorPlatform/Simulated/status_bar_server.hpp"
#include "VelunorPlatform/Simulated/symbol_set.hpp"
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPlatform/Sounds/host_system_sounds.hpp"
#include "VelunorPlatform/Simulated/authentication_service.hpp"
#include "VelunorPlatform/Simulated/digest_code_signing.hpp"
#include "VelunorPlatform/Simulated/memory_keychain.hpp"
#include "VelunorPlatform/Simulated/memory_notification_center.hpp"
#include "VelunorPlatform/Simulated/real_files.hpp"
#include "VelunorPlatform/Simulated/scripted_host.hpp"
#include "VelunorPlatform/Simulated/scripted_updates.hpp"
#include "VelunorPlatform/Simulated/settable_locale.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Simulated/wrapped_key_enclave.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "velunor/program/arguments.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velunor [--help]\n"
    "Runs the Velunor application until SIGTERM or SIGINT (Ctrl-C) ends it. Its desktop is\n"
    "still the simulated one: it opens no window, reads no key or microphone of this\n"
    "computer and writes into no other application. It logs to standard error and keeps\n"
    "its settings in $XDG_CONFIG_HOME/velunor/defaults (~/.config/velunor/defaults).\n"
    "Its configuration, velunor.info in the same format, is the first found of\n"
    "$XDG_CONFIG_HOME/velunor/velunor.info, the installation's share/velunor/velunor.info\n"
    "and velunor.info beside the program.\n";

// The configuration's keys whose texts name files of the user's.
constexpr std::string_view kPathKeys[] = {VelunorApp::AppDelegate::serviceAuthorityKey};

// The folder this program runs from, where its resources lie beside it.
std::optional<std::filesystem::path> programFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return program.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = velunor::program::answer_arguments(argc, argv, kUsage)) return *answered;
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::SystemApplication application(queue, kPathKeys);
  // The settings lived in the data folder, named after the bundle, before.
  const auto bundle = application.bundleIdentifier().value_or("velunor");
  const std::string_view formerFolders[] = {bundle, "velunor"};
  VelunorPlatform::FileUserDefaults defaults(
      VelunorPlatform::userDefaultsFile(VelunorPlatform::SystemApplication::processEnvironment(), formerFolders));
  VelunorPlatform::StandardErrorLog log;
  VelunorPlatform::RealTimeHostClock clock;

  VelunorPlatform::Simulated::World desktop(queue);
  VelunorPlatform::Simulated::ScriptedHost host;
  VelunorPlatform::Simulated::MemoryNotificationCenter notifications(queue);
  VelunorPlatform::Simulated::AuthenticationService service;
  VelunorPlatform::Simulated::MemoryKeychain keychain;
  VelunorPlatform::Simulated::AuthenticationClient authentication(service, keychain);
  VelunorPlatform::Simulated::RecordingURLLoading urlLoading;
  VelunorPlatform::Simulated::ScriptedUpdateFramework updates;
  VelunorPlatform::Simulated::WrappedKeyEnclave enclave;
  VelunorPlatform::Simulated::RealFiles files;
  VelunorPlatform::Simulated::DigestCodeSigning signing(files);
  // One screen of the common size, the menu bar's 25 points off its top.
  VelunorPlatform::Simulated::WindowServer windows(std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}});
  VelunorPlatform::Simulated::RecordingAnnouncer announcer;
  VelunorPlatform::HostSystemSounds sounds;
  VelunorPlatform::Simulated::ScriptedServiceManagement services;
  VelunorPlatform::ProcessFontManager fonts;
  VelunorPlatform::Simulated::StatusBarServer statusBar;
  VelunorPlatform::Simulated::SymbolSet symbols;

  auto delegate = std::make_shared<VelunorApp::AppDelegate>(VelunorApp::AppPlatform{
      application,
      defaults,
      notifications,
      log,
      std::make_shared<VelunorPlatform::Simulated::SettableLocale>(VelunorPlatform::environmentLocale()),
      authentication,
      urlLoading,
      updates,
      desktop.own().setup().bundleLocation,
      {desktop.accessibility(), desktop.workspace(), desktop.keyboard(), desktop.pasteboard(), clock, host,
       desktop.audio().hardware(), desktop.audio().capture(), queue},
      {enclave, keychain, files, queue},
      windows,
      desktop.ownAccessibility(),
      announcer,
      sounds,
      services,
      statusBar,
      symbols,
      signing});
  const VelunorApp::VelunorApplication app(application, std::move(delegate), fonts, {std::nullopt, std::nullopt, programFolder()});
  return application.run();
}

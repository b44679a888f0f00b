// The application: this process's application over the main thread, the
// delegate that composes the shell, and the main loop until a terminate
// request (SIGTERM or SIGINT among them) ends it, on the X11 or Wayland
// session it finds or, when asked, on the simulated desktop.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>

#include "VelunorPlatform/Application/application.hpp"
#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Application/xdg_folders.hpp"
#include "desktops.hpp"

namespace {

constexpr std::string_view kUsage =
    "usage: velunor [--platform=x11|wayland] [--simulated] [--help]\n"
    "Runs the Velunor application on this X11 or Wayland session until SIGTERM or SIGINT (Ctrl-C)\n"
    "ends it, or until Quit in its status menu. While it runs, a launch of it brings its window forward.\n"
    "  --platform=x11|wayland  run on that windowing system rather than the session's own\n"
    "               (XDG_SESSION_TYPE, else WAYLAND_DISPLAY before DISPLAY); x11 in a Wayland\n"
    "               session runs among its X11 programs (XWayland): the hold key is heard, and\n"
    "               the paste keystroke typed, only while an X11 program's window is in front\n"
    "  --simulated  run on a simulated desktop instead: no window, no key or microphone of this\n"
    "               computer is read and no other application is written into\n"
    "  --help       show this and exit\n"
    "It logs to standard error and keeps its settings in $XDG_CONFIG_HOME/velunor/defaults\n"
    "(~/.config/velunor/defaults). Its configuration, velunor.info in the same format, is the\n"
    "first found of $XDG_CONFIG_HOME/velunor/velunor.info, the installation's\n"
    "share/velunor/velunor.info and velunor.info beside the program.\n";

}  // namespace

namespace VelunorApp::Programs {

std::filesystem::path defaultsFile(const VelunorPlatform::Application& application) {
  // The settings lived in the data folder, named after the bundle, before.
  const auto bundle = application.bundleIdentifier().value_or("velunor");
  const std::string_view formerFolders[] = {bundle, "velunor"};
  auto file =
      VelunorPlatform::userDefaultsFile(VelunorPlatform::SystemApplication::processEnvironment(), formerFolders);
  std::error_code ignored;
  std::filesystem::create_directories(file.parent_path(), ignored);
  return file;
}

std::optional<std::filesystem::path> programFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return program.parent_path();
}

}  // namespace VelunorApp::Programs

int main(int argc, char** argv) {
  bool simulated = false;
  std::optional<std::string_view> platform;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (argument == "--simulated") {
      simulated = true;
      continue;
    }
    if (constexpr std::string_view option = "--platform="; argument.starts_with(option)) {
      platform = argument.substr(option.size());
      if (*platform != "x11" && *platform != "wayland") {
        std::cerr << "velunor: --platform takes x11 or wayland, not " << *platform << "\n" << kUsage;
        return 2;
      }
      continue;
    }
    std::cerr << "velunor: unknown argument " << argument << "\n" << kUsage;
    return 2;
  }
  if (simulated) return VelunorApp::Programs::runOnSimulatedDesktop();
  const auto session = VelunorPlatform::Linux::SessionVariables::ofThisProcess();
  const auto system = VelunorPlatform::Linux::chooseWindowingSystem(platform, session);
  if (!system) {
    std::cerr << "velunor: " << system.error() << "; velunor --simulated runs without one\n";
    return 2;
  }
  // X11 asked for in a session that is Wayland's: the X server there serves
  // only X11 programs' windows, so the person learns at once where the key
  // is heard.
  const bool amongX11Programs = *system == VelunorPlatform::Linux::WindowingSystem::x11 &&
                                VelunorPlatform::Linux::chooseWindowingSystem(std::nullopt, session) ==
                                    VelunorPlatform::Linux::WindowingSystem::wayland;
  if (amongX11Programs)
    std::cerr << "velunor: on X11 in this Wayland session (XWayland), the hold key is heard and the paste "
                 "keystroke typed only while an X11 program's window is in front; velunor --platform=wayland "
                 "runs on the session's own\n";
  return VelunorApp::Programs::runOnLinuxDesktop(*system, amongX11Programs);
}

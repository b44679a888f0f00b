#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <utility>

#include "VelunorPlatform/Application/application_information.hpp"
#include "VelunorPlatform/Linux/common/Workspace/application_identity.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_settings.hpp"
#include "VelunorPlatform/Linux/common/Workspace/open_url.hpp"
#include "x11/Workspace/active_window_watch.hpp"
#include "common/Workspace/desktop_bus_signals.hpp"
#include "common/Workspace/desktop_entries.hpp"
#include "common/Workspace/gtk_open_panel.hpp"
#include "common/Workspace/process_application.hpp"

namespace VelunorPlatform::Linux {

namespace {

// The process identifier a /proc entry names, none for the others.
std::optional<std::int32_t> pidNamed(std::string_view name) {
  std::int32_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (error != std::errc() || end != name.data() + name.size() || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

struct DesktopWorkspace::State {
  DesktopEventHub events;
  std::shared_ptr<ActiveWindow> activeWindow;
  // The same, where it is the X server's, which also names the window.
  ActiveWindowWatch* x11ActiveWindow = nullptr;
  std::unique_ptr<DesktopBusSignals> busSignals;
  // The applications handed out: the same object for the same process
  // while any is held.
  std::map<std::int32_t, std::weak_ptr<ProcessApplication>> applications;
};

DesktopWorkspace::DesktopWorkspace(const std::string& display) : state_(std::make_unique<State>()) {
  auto* events = &state_->events;
  auto watch = ActiveWindowWatch::open(display, [events] { events->tell(DesktopEvent::applicationActivated); });
  state_->x11ActiveWindow = watch.get();
  state_->activeWindow = std::move(watch);
  state_->busSignals = std::make_unique<DesktopBusSignals>(state_->events);
}

DesktopWorkspace::DesktopWorkspace(const ActiveWindowOpener& open) : state_(std::make_unique<State>()) {
  auto* events = &state_->events;
  state_->activeWindow = open([events] { events->tell(DesktopEvent::applicationActivated); });
  state_->busSignals = std::make_unique<DesktopBusSignals>(state_->events);
}

DesktopWorkspace::DesktopWorkspace(NoActiveWindow) : state_(std::make_unique<State>()) {
  state_->busSignals = std::make_unique<DesktopBusSignals>(state_->events);
}

DesktopWorkspace::~DesktopWorkspace() = default;

std::shared_ptr<RunningApplication> DesktopWorkspace::runningApplication(std::int32_t pid) {
  auto& known = state_->applications;
  if (const auto found = known.find(pid); found != known.end()) {
    if (auto application = found->second.lock(); application && !application->isTerminated()) return application;
  }
  auto application = ProcessApplication::open(pid, state_->activeWindow);
  std::erase_if(known, [](const auto& entry) { return entry.second.expired(); });
  if (application) known[pid] = application;
  return application;
}

std::vector<std::shared_ptr<RunningApplication>> DesktopWorkspace::runningApplications() {
  std::vector<std::shared_ptr<RunningApplication>> list;
  const auto user = ::getuid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto pid = pidNamed(entry.path().filename().native());
    struct stat status {};
    if (!pid || ::stat(entry.path().c_str(), &status) != 0 || status.st_uid != user) continue;
    // Kernel threads and processes whose program cannot be read run no
    // application.
    if (auto application = runningApplication(*pid); application && application->bundleIdentifier())
      list.push_back(std::move(application));
  }
  return list;
}

std::shared_ptr<RunningApplication> DesktopWorkspace::frontmostApplication() {
  if (!state_->activeWindow) return nullptr;
  const auto pid = state_->activeWindow->activePid();
  return pid ? runningApplication(*pid) : nullptr;
}

std::optional<ProcessWindow> DesktopWorkspace::activeWindow() {
  if (state_->x11ActiveWindow == nullptr) return std::nullopt;
  return state_->x11ActiveWindow->active();
}

std::int32_t DesktopWorkspace::ownProcessIdentifier() { return static_cast<std::int32_t>(::getpid()); }

DesktopEvents& DesktopWorkspace::events() { return state_->events; }

bool DesktopWorkspace::openURL(std::string_view url) {
  // A settings link opens the desktop's own settings app at the panel that
  // holds the setting; where there is none, nothing opens.
  if (isSettingsLink(url)) {
    const auto command = settingsPanelCommand(sessionSettingsApp(), url);
    return command && startDetached(*command);
  }
  return Linux::openURL(url);
}

std::optional<std::string> DesktopWorkspace::urlForApplication(std::string_view bundleIdentifier) {
  for (const auto& id : applicationIdsOf(bundleIdentifier))
    if (auto file = installedDesktopFile(id)) return file;
  return std::nullopt;
}

std::optional<ApplicationEntry> DesktopWorkspace::applicationEntry(std::string_view location) {
  const auto entry = readDesktopEntry(location);
  if (!entry) return std::nullopt;
  const auto identifier = bundleIdentifierOf(entry->id);
  if (!identifier) return std::nullopt;
  return ApplicationEntry{*identifier, entry->name};
}

void DesktopWorkspace::runFileChooser(const FileChooserRequest& request,
                                      std::function<void(std::optional<std::string> chosen)> handler) {
  runGtkOpenPanel(request, std::move(handler));
}

}  // namespace VelunorPlatform::Linux

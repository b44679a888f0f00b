#include "run_session.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "shown_controls.hpp"

namespace VelunorApp::LinuxRun {
namespace {

std::string percentEncoded(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

// The command line a desktop file gives under `key` (a menu entry's Exec, a
// systemd unit's ExecStart), its words split at spaces as both formats
// split a line without quotes; a menu entry's field codes (%U, %f) stand
// for files the launcher would pass and are left out.
std::expected<std::vector<std::string>, std::string> commandLineOf(const std::filesystem::path& file,
                                                                   std::string_view key) {
  std::ifstream in(file);
  if (!in) return std::unexpected("cannot read " + file.string());
  const std::string prefix = std::string(key) + "=";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix)) continue;
    std::istringstream words(line.substr(prefix.size()));
    std::vector<std::string> command;
    for (std::string word; words >> word;)
      if (!word.starts_with('%')) command.push_back(word);
    if (command.empty()) break;
    return command;
  }
  return std::unexpected(file.string() + " has no " + std::string(key) + " line");
}

}  // namespace

RunSession::RunSession(const RunSetup& setup, const std::function<void(const std::string&)>& progress)
    : setup(setup), progress(progress), talkKey(wayland() ? kWaylandTalkKey : kX11TalkKey) {}

RunSession::~RunSession() {
  if (app) app->stop(deadlineIn(std::chrono::seconds(30)));
  if (service) service->stop();
}

std::expected<void, std::string> RunSession::watch() {
  auto watched = AccessibleWindows::watch();
  if (!watched) return std::unexpected(watched.error());
  windows = std::move(*watched);
  auto connected = testing::SessionUser::connect(setup.session);
  if (!connected) return std::unexpected(connected.error());
  user = std::move(*connected);
  auto statusMenu = StatusMenu::connect(setup.session.busAddress());
  if (!statusMenu) return std::unexpected(statusMenu.error());
  menu = std::move(*statusMenu);
  // The desktop's notification server, where the person reads the code
  // the service sends them.
  auto served = testing::NotificationServer::serve(setup.session.busAddress());
  if (!served) return std::unexpected(served.error());
  notices = std::move(*served);
  return {};
}

std::map<std::string, std::string> RunSession::environment() const {
  auto environment = setup.session.childEnvironment();
  if (setup.installed) {
    // The person's own home, where an installed velunor and its service
    // keep their files and the installed configuration looks for the
    // service's authority.
    if (const auto* person = ::getpwuid(::getuid()); person != nullptr && person->pw_dir != nullptr)
      environment["HOME"] = person->pw_dir;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      environment.erase(name);
    return environment;
  }
  environment["HOME"] = setup.folder.string();
  environment["XDG_CONFIG_HOME"] = (setup.folder / "config").string();
  environment["XDG_DATA_HOME"] = (setup.folder / "data").string();
  environment["XDG_STATE_HOME"] = (setup.folder / "state").string();
  environment["XDG_CACHE_HOME"] = (setup.folder / "cache").string();
  return environment;
}

// The person is new to velunor, as the service's fresh data folder is:
// the session's keyring keeps nothing velunor kept there in an earlier
// run on the same session (its sign-in would be taken up again, against
// a service that never made it).
void RunSession::forgetEarlierSignIns() {
  VelunorPlatform::Linux::SecretServiceStore secrets;
  for (const bool shared : {false, true})
    for (const bool protectedStore : {false, true})
      (void)secrets.erase({{std::nullopt, std::nullopt, shared, protectedStore}, std::nullopt},
                          VelunorShellSupport::MayAsk::no);
}

bool RunSession::waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
  return windows->waitUntil(condition, deadlineIn(limit));
}

std::expected<void, std::string> RunSession::startService() {
  if (setup.installed) {
    auto command = commandLineOf(setup.installed->userUnit, "ExecStart");
    if (!command) return std::unexpected(command.error());
    auto started = ServiceProcess::startCommand(*command, environment());
    if (!started) return std::unexpected(started.error());
    service = std::move(*started);
    if (!waitUntil([&] { return service->origin() || service->hasExited(); }) || !service->origin())
      return std::unexpected("velunor-service never answered");
    progress("service     " + (*command)[0] + " as its user unit starts it, answering on " + *service->origin());
    return {};
  }
  // The speech model is the person's, fetched once into their own cache
  // and found there by every later run; the rest is the run's own.
  auto serviceEnvironment = environment();
  if (const auto cache = personsCache()) serviceEnvironment["XDG_CACHE_HOME"] = cache->string();
  auto started =
      ServiceProcess::start(setup.service, setup.folder / "service", serviceEnvironment, setup.serviceArguments);
  if (!started) return std::unexpected(started.error());
  service = std::move(*started);
  if (!waitUntil([&] { return service->origin() || service->hasExited(); }) || !service->origin())
    return std::unexpected("velunor-service never answered");
  progress("service     velunor-service answering on " + *service->origin() + ", a fresh data folder");
  return {};
}

// velunor as the menu entry starts it, or this build's, logging to `log`.
std::expected<ChildProcess, std::string> RunSession::launchApp(const std::string& log) const {
  std::vector<std::string> command{setup.velunor.string()};
  if (setup.installed) {
    auto entry = commandLineOf(setup.installed->menuEntry, "Exec");
    if (!entry) return std::unexpected(entry.error());
    command = std::move(*entry);
  }
  return ChildProcess::start({"velunor", std::move(command), environment(), setup.folder / log, {}});
}

std::expected<void, std::string> RunSession::startApp() {
  if (!setup.installed) writeConfiguration();
  auto launched = launchApp("velunor.log");
  if (!launched) return std::unexpected(launched.error());
  app = std::make_unique<ChildProcess>(std::move(*launched));
  const AccessibleControl* first = nullptr;
  std::vector<AccessibleControl> controls;
  if (!waitUntil([&] {
        controls = windows->controls(app->pid());
        first = named(controls, kContinueWithEmail);
        return first != nullptr || app->hasExited();
      }) ||
      app->hasExited())
    return std::unexpected(app->failure("its setup window") + "; its windows show" + shownAsText(controls));
  setupWindow = first->window;
  progress(setup.installed ? "velunor     started as its menu entry starts it; its setup window is open"
                           : std::string("velunor     started on this ") + (wayland() ? "Wayland" : "X11") +
                                 " session; its setup window is open");
  return {};
}

void RunSession::writeConfiguration() const {
  // The user's own configuration: the service above, and its authority.
  std::ofstream info(setup.folder / "config" / "velunor" / "velunor.info");
  info << "velunor-defaults 1\n"
       << "s\tCFBundleIdentifier\tcom.velunor.app\n"
       << "s\tCFBundleShortVersionString\t1.0.0\n"
       << "s\tCFBundleVersion\t1\n"
       << "s\tVelunorAPIOrigin\t" << percentEncoded(*service->origin()) << "\n"
       << "s\tVelunorClerkPublishableKey\tpk_live_MTI3LjAuMC4xJA\n"
       << "s\tVelunorServiceAuthority\t" << percentEncoded(service->authority()->string()) << "\n";
  info.close();
  // The person's own preference, as Settings stores it: paste is not
  // preferred in text fields, so a field that takes a direct write gets
  // one (velunor's default pastes into every text field; a field that
  // takes only a paste still gets the paste).
  std::ofstream defaults(setup.folder / "config" / "velunor" / "defaults");
  defaults << "velunor-defaults 1\n"
           << "b\tvelunor.v1.preferClipboardInsertion\t0\n";
  defaults.close();
}

// The desktop ends velunor (a logout) and starts it again with the same
// folders, on the same keyring and service; whether it had ended with
// status 0.
std::expected<bool, std::string> RunSession::restartApp() {
  const int status = app->stop(deadlineIn(std::chrono::seconds(30)));
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!clean) progress("velunor     ended with " + app->failure("its end before the restart"));
  auto launched = launchApp("velunor-restarted.log");
  if (!launched) return std::unexpected(launched.error());
  app = std::make_unique<ChildProcess>(std::move(*launched));
  // The person goes on once velunor shows it is back: its status item
  // says the hold key dictates. Until the new process has taken up its
  // sign-in again it says to sign in, and a hold then is not heard.
  if (!waitUntil([&] { return readyShown() || app->hasExited(); }) || app->hasExited())
    return std::unexpected(app->failure("its restart") + "; its status item never showed it ready, it says \"" +
                           statusLine() + "\"");
  progress("velunor     ended and started again with the same folders and keyring; its status item says \"" +
           statusLine() + "\"");
  return clean;
}

// Whether the session is a Wayland compositor's.
bool RunSession::wayland() const { return !setup.session.waylandDisplay().empty(); }

// A click at the middle of the control, in the window it is in: one of
// velunor's own unless another process is named. On Wayland no client is
// told where a window is: the person uses the control's own action, as
// assistive technology does.
bool RunSession::click(const AccessibleControl& control, std::optional<pid_t> of) {
  const pid_t pid = of.value_or(app->pid());
  if (wayland()) return windows->press(pid, control.role, control.name);
  // The window takes the keyboard first, as a window manager gives it at
  // a click, and has it before the click lands. The manager makes it the
  // desktop's active window even when its toolkit already calls it
  // active: a Qt program takes the keyboard of a session with no manager
  // as soon as it shows, while the desktop still names the window before
  // it active, and velunor follows the desktop.
  const auto activeWindow = [&] {
    for (const auto& one : windows->controls(pid))
      if (one.role == "frame" && one.name == control.window && one.active) return true;
    return false;
  };
  user->activate(pid, control.window);
  if (!waitUntil(activeWindow)) return false;
  return user->click(pid, control.window, control.centerX(), control.centerY());
}

// How long a person takes over something, the bus's events handled
// meanwhile: a person's pace, never a wait for the system.
void RunSession::pause(std::chrono::milliseconds length) {
  const auto until = std::chrono::steady_clock::now() + length;
  waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
}

std::string RunSession::focusedControl() const {
  for (const auto& control : windows->controls(app->pid()))
    if (control.focused) return control.role + " '" + control.name + "'";
  return {};
}

// Read as velunor tells it now: a focus the library's copy still shows
// may have moved since (a field is left as it is disabled).
bool RunSession::isFocused(std::string_view name) const {
  const auto controls = windows->controls(app->pid(), AccessibleWindows::Reading::afresh);
  const auto* found = field(controls, name);
  return found != nullptr && found->focused;
}

// The showing control with that name as velunor tells it now: the
// library's copy of a state can lag behind the change a press waits on.
std::optional<AccessibleControl> RunSession::shownNow(std::string_view name) const {
  const auto afresh = windows->controls(app->pid(), AccessibleWindows::Reading::afresh);
  const auto* found = named(afresh, name);
  return found != nullptr ? std::optional(*found) : std::nullopt;
}

// The first text velunor's windows show that holds `part`; empty when none
// does.
std::string RunSession::labelSaying(std::string_view part) const {
  for (const auto& control : windows->controls(app->pid()))
    if (control.showing && control.role == "label" && control.name.find(part) != std::string::npos) return control.name;
  return {};
}

// The texts velunor's windows show, each in quotes.
std::string RunSession::shownLabels() const {
  std::string shown;
  for (const auto& control : windows->controls(app->pid()))
    if (control.showing && control.role == "label") shown += " \"" + control.name + "\"";
  return shown;
}

// The first row of velunor's status item's menu, as a tray shows it:
// what velunor says of its state; empty while it shows no menu.
std::string RunSession::statusLine() const {
  const auto opened = menu->open(app->pid());
  return opened && !opened->children.empty() ? opened->children.front().label : std::string();
}

// Whether velunor says that holding its key dictates: its status row then
// reads "Hold <key> to talk".
bool RunSession::readyShown() const {
  const auto line = statusLine();
  return line.starts_with("Hold ") && line.ends_with(" to talk");
}

// Whether velunor's windows show a label with this text.
bool RunSession::showsLabel(std::string_view text) const {
  return std::ranges::any_of(windows->controls(app->pid()), [&](const AccessibleControl& control) {
    return control.showing && control.role == "label" && control.name == text;
  });
}

// What the service heard, as velunor shows it once the dictation has
// ended: the first row of "What you said" in its status item's menu,
// which the person opens as a tray does.
std::string RunSession::heard() {
  std::string shown;
  waitUntil(
      [&] {
        const auto opened = menu->open(app->pid());
        const auto* said = opened ? opened->labelled(kWhatYouSaid) : nullptr;
        if (said != nullptr && !said->children.empty()) shown = said->children.front().label;
        return !shown.empty() || app->hasExited();
      },
      std::chrono::seconds(10));
  return shown;
}

// What velunor's bar shows it has heard while the key is held.
std::string RunSession::wordsOnTheBar() const {
  for (const auto& control : windows->controls(app->pid(), AccessibleWindows::Reading::afresh))
    if (control.showing && control.role == "label" && control.name == kListening) return control.text;
  return {};
}

}  // namespace VelunorApp::LinuxRun

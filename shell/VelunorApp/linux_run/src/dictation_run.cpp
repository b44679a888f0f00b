#include "VelunorApp/LinuxRun/dictation_run.hpp"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ranges>
#include <cstdlib>
#include <cctype>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "VelunorApp/LinuxRun/microphone_feed.hpp"
#include "VelunorApp/LinuxRun/service_process.hpp"
#include "VelunorApp/LinuxRun/status_menu.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Linux/testing/accessible_windows.hpp"
#include "VelunorPlatform/Linux/testing/notification_server.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"

namespace VelunorApp::LinuxRun {
namespace {

// The person's cache folder ($XDG_CACHE_HOME, else ~/.cache), read before
// main runs.
std::optional<std::filesystem::path> cacheOfThisProcess() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') return cache;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".cache";
  return std::nullopt;
}
const std::optional<std::filesystem::path> personsCacheAtStart = cacheOfThisProcess();

namespace testing = VelunorPlatform::Linux::testing;
using testing::AccessibleControl;
using testing::AccessibleWindows;
using testing::ChildProcess;
using testing::Deadline;
using testing::deadlineIn;
using testing::EditorField;

// A failure limit for each step, wide enough for a sanitizer build on a
// loaded machine; every wait ends at what it waits for.
constexpr std::chrono::seconds kStepLimit{60};
// The address the person signs in with.
constexpr std::string_view kAddress = "person@example.com";

// What the setup's controls say, as a person (and a screen reader) reads
// them: the run finds each by its role and name, as a person looks for it.
constexpr std::string_view kContinueWithEmail = "Continue with email";
constexpr std::string_view kAddressField = "Email address";
constexpr std::string_view kSendCode = "Send code";
constexpr std::string_view kCodeField = "Verification code";
constexpr std::string_view kSetYourOwn = "Set your own";
// What the key page says where no key pressed can be recorded.
constexpr std::string_view kNoKeyRecorded = "can't record a key";
constexpr std::string_view kUseThisKey = "Use this key";
constexpr std::string_view kKeyPageHeading = "Choose your talk key";
constexpr std::string_view kRightAlt = "right Alt";
constexpr std::string_view kStartUsing = "Start using Velunor";
// What velunor's bar says after a hold in a password field.
constexpr std::string_view kCannotAccess = "Velunor couldn't access this password field";
// What velunor's bar says once the key is let go, and once the service's
// words are late and still waited for.
constexpr std::string_view kWritingItUp = "Writing it up";
constexpr std::string_view kStillComing = "Still writing it up";
// The name of the bar's line of words while velunor listens: its text is
// what velunor has heard so far.
constexpr std::string_view kListening = "Velunor is listening";
// What velunor's bar says once the microphone is gone mid-hold.
constexpr std::string_view kMicrophoneStopped = "The microphone stopped";
// Where velunor keeps what it heard of a dictation, and its copy, in its
// status item's menu.
constexpr std::string_view kWhatYouSaid = "What you said";
constexpr std::string_view kCopyWhatYouSaid = "Copy what you said";
// What the person has on the clipboard before the dictation: a text and a
// private type with every byte value.
constexpr std::string_view kClipboardText = "the person's own clipboard";
constexpr std::string_view kClipboardPrivateType = "application/x-velunor-run-bytes";
// What the person selected last, which xterm's paste takes: an X11
// session's primary selection.
constexpr std::string_view kSelectedText = "the words the person selected";
// What the field that shows its text holds before the dictation, the caret
// after it.
constexpr std::string_view kEarlierSentence = "I wrote to my sister.";
// The title of the terminal's window.
constexpr std::string_view kTerminalTitle = "Velunor's terminal";
// What another program's editor holds before a dictation over a selection:
// three lines, the middle one selected.
constexpr std::string_view kFirstLine = "Dear Sam,";
constexpr std::string_view kSelectedLine = "the words to replace";
constexpr std::string_view kLastLine = "See you soon.";

// The key the person talks with, as the setup's key page names it, and the
// keys they hold for it.
struct TalkKey {
  std::string_view shown;
  std::string_view keysym;
  // Recorded with "Set your own" when the page does not offer it.
  bool recorded = false;
};
// On X11, right Alt: fn is not heard on a PC keyboard.
constexpr TalkKey kX11TalkKey{kRightAlt, "Alt_R", true};
// On Wayland the desktop hears the talk key as one of its shortcuts, which
// a modifier alone is not: one of the function keys the page offers.
constexpr TalkKey kWaylandTalkKey{"F8", "F8", false};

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

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::vector<std::uint8_t> everyByte() {
  std::vector<std::uint8_t> bytes;
  for (int round = 0; round < 3; ++round)
    for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// Each type the clipboard offers with its bytes; empty when unreadable.
// The run waits for each answer (the clipboard's thread gives it within its
// answer limit): it reads the clipboard once, after the dictation.
using ClipboardHolding = std::map<std::string, std::vector<std::uint8_t>>;
ClipboardHolding clipboardHolding(VelunorPlatform::Pasteboard& clipboard) {
  const auto waited = [](auto start, auto* value) {
    using T = std::remove_pointer_t<decltype(value)>;
    std::promise<T> promise;
    auto answered = promise.get_future();
    start([&promise](T given) { promise.set_value(std::move(given)); });
    *value = answered.get();
  };
  ClipboardHolding holding;
  VelunorPlatform::Pasteboard::Items items;
  waited([&](auto answer) { clipboard.readItems(std::move(answer)); }, &items);
  if (!items) return holding;
  for (const auto& item : *items)
    for (const auto& type : item->types()) {
      std::optional<VelunorPlatform::PasteboardBytes> bytes;
      waited([&](auto answer) { item->readData(type, std::move(answer)); }, &bytes);
      if (bytes) holding.emplace(type, std::move(*bytes));
    }
  return holding;
}

// Whether a person can act on the control: a button, a switch or a field,
// as a screen reader announces it.
bool actionable(const AccessibleControl& control) {
  static constexpr std::string_view roles[] = {"push button",  "toggle button", "check box", "switch",
                                               "radio button", "text",          "entry",     "combo box"};
  return control.showing && !control.name.empty() && std::ranges::find(roles, control.role) != std::end(roles);
}

// The showing controls a person can use, by role and name, in order: what
// tells one page of the setup window from the next.
std::vector<std::string> page(const std::vector<AccessibleControl>& controls) {
  std::vector<std::string> names;
  for (const auto& control : controls)
    if (actionable(control)) names.push_back(control.role + " '" + control.name + "'");
  return names;
}

// What a person sees of the page: each showing control's role and name,
// and its state.
std::vector<std::string> look(const std::vector<AccessibleControl>& controls) {
  std::vector<std::string> seen;
  for (const auto& control : controls)
    if (control.showing && control.role != "filler")
      seen.push_back(control.role + " '" + control.name + "'" + (control.enabled ? "" : " disabled") +
                     (control.chosen ? " chosen" : ""));
  return seen;
}

std::string shownAsText(const std::vector<AccessibleControl>& controls) {
  std::string text;
  for (const auto& one : look(controls)) text += " [" + one + "]";
  return text;
}

// The showing control a person can use with that visible name.
const AccessibleControl* named(const std::vector<AccessibleControl>& controls, std::string_view name) {
  for (const auto& control : controls)
    if (actionable(control) && control.name == name) return &control;
  return nullptr;
}

const AccessibleControl* field(const std::vector<AccessibleControl>& controls, std::string_view name) {
  for (const auto& control : controls)
    if (control.showing && control.name == name && (control.role == "text" || control.role == "entry")) return &control;
  return nullptr;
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

class Run {
 public:
  Run(const RunSetup& setup, const std::function<void(const std::string&)>& progress)
      : setup_(setup), progress_(progress), talkKey_(wayland() ? kWaylandTalkKey : kX11TalkKey) {}

  std::expected<RunReport, std::string> go() {
    std::error_code ignored;
    std::filesystem::remove_all(setup_.folder, ignored);
    std::filesystem::create_directories(setup_.folder / "config" / "velunor");
    auto watched = AccessibleWindows::watch();
    if (!watched) return std::unexpected(watched.error());
    windows_ = std::move(*watched);
    auto user = testing::SessionUser::connect(setup_.session);
    if (!user) return std::unexpected(user.error());
    user_ = std::move(*user);
    auto menu = StatusMenu::connect(setup_.session.busAddress());
    if (!menu) return std::unexpected(menu.error());
    menu_ = std::move(*menu);
    // The desktop's notification server, where the person reads the code
    // the service sends them.
    auto notices = testing::NotificationServer::serve(setup_.session.busAddress());
    if (!notices) return std::unexpected(notices.error());
    notices_ = std::move(*notices);

    if (auto started = startService(); !started) return std::unexpected(started.error());
    forgetEarlierSignIns();
    if (auto started = startApp(); !started) return std::unexpected(started.error());
    if (auto walked = walkSetup(); !walked) return std::unexpected(walked.error());
    RunReport report;
    report.said = setup_.said;
    bool cleanRestarts = true;
    for (const auto field : setup_.fields) {
      const bool refusedFirst = setup_.refusedFirst && report.dictations.empty();
      if (setup_.restartBetweenDictations && !report.dictations.empty()) {
        auto restarted = restartApp();
        if (!restarted) return std::unexpected(restarted.error());
        cleanRestarts = cleanRestarts && *restarted;
        ++report.restarts;
      }
      auto dictation = dictate(field, refusedFirst);
      if (!dictation) return std::unexpected(dictation.error());
      report.dictations.push_back(std::move(*dictation));
      // By the end of a dictation a process that had lost its sign-in or
      // its key would have asked to sign in again.
      if (report.restarts > 0 && named(windows_->controls(app_->pid()), kContinueWithEmail) != nullptr)
        return std::unexpected("velunor asked to sign in again after its restart");
    }
    // The person's end of the session: velunor asked to stop, as the
    // desktop asks at logout.
    const int status = app_->stop(deadlineIn(std::chrono::seconds(30)));
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // An unclean end at a restart was told as it happened.
    if (!clean) progress_("velunor     ended with " + app_->failure("its end"));
    report.endedCleanly = cleanRestarts && clean;
    return report;
  }

 private:
  std::map<std::string, std::string> environment() const {
    auto environment = setup_.session.childEnvironment();
    if (setup_.installed) {
      // The person's own home, where an installed velunor and its service
      // keep their files and the installed configuration looks for the
      // service's authority.
      if (const auto* person = ::getpwuid(::getuid()); person != nullptr && person->pw_dir != nullptr)
        environment["HOME"] = person->pw_dir;
      for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        environment.erase(name);
      return environment;
    }
    environment["HOME"] = setup_.folder.string();
    environment["XDG_CONFIG_HOME"] = (setup_.folder / "config").string();
    environment["XDG_DATA_HOME"] = (setup_.folder / "data").string();
    environment["XDG_STATE_HOME"] = (setup_.folder / "state").string();
    environment["XDG_CACHE_HOME"] = (setup_.folder / "cache").string();
    return environment;
  }

  // The person is new to velunor, as the service's fresh data folder is:
  // the session's keyring keeps nothing velunor kept there in an earlier
  // run on the same session (its sign-in would be taken up again, against
  // a service that never made it).
  static void forgetEarlierSignIns() {
    VelunorPlatform::Linux::SecretServiceStore secrets;
    for (const bool shared : {false, true})
      for (const bool protectedStore : {false, true})
        (void)secrets.erase({{std::nullopt, std::nullopt, shared, protectedStore}, std::nullopt},
                            VelunorShellSupport::MayAsk::no);
  }

  bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kStepLimit) {
    return windows_->waitUntil(condition, deadlineIn(limit));
  }

  std::expected<void, std::string> startService() {
    if (setup_.installed) {
      auto command = commandLineOf(setup_.installed->userUnit, "ExecStart");
      if (!command) return std::unexpected(command.error());
      auto service = ServiceProcess::startCommand(*command, environment());
      if (!service) return std::unexpected(service.error());
      service_ = std::move(*service);
      if (!waitUntil([&] { return service_->origin() || service_->hasExited(); }) || !service_->origin())
        return std::unexpected("velunor-service never answered");
      progress_("service     " + (*command)[0] + " as its user unit starts it, answering on " + *service_->origin());
      return {};
    }
    // The speech model is the person's, fetched once into their own cache
    // and found there by every later run; the rest is the run's own.
    auto serviceEnvironment = environment();
    if (const auto cache = personsCache()) serviceEnvironment["XDG_CACHE_HOME"] = cache->string();
    auto service =
        ServiceProcess::start(setup_.service, setup_.folder / "service", serviceEnvironment, setup_.serviceArguments);
    if (!service) return std::unexpected(service.error());
    service_ = std::move(*service);
    if (!waitUntil([&] { return service_->origin() || service_->hasExited(); }) || !service_->origin())
      return std::unexpected("velunor-service never answered");
    progress_("service     velunor-service answering on " + *service_->origin() + ", a fresh data folder");
    return {};
  }

  // velunor as the menu entry starts it, or this build's, logging to `log`.
  std::expected<ChildProcess, std::string> launchApp(const std::string& log) const {
    std::vector<std::string> command{setup_.velunor.string()};
    if (setup_.installed) {
      auto entry = commandLineOf(setup_.installed->menuEntry, "Exec");
      if (!entry) return std::unexpected(entry.error());
      command = std::move(*entry);
    }
    return ChildProcess::start({"velunor", std::move(command), environment(), setup_.folder / log, {}});
  }

  std::expected<void, std::string> startApp() {
    if (!setup_.installed) writeConfiguration();
    auto app = launchApp("velunor.log");
    if (!app) return std::unexpected(app.error());
    app_ = std::make_unique<ChildProcess>(std::move(*app));
    const AccessibleControl* first = nullptr;
    std::vector<AccessibleControl> controls;
    if (!waitUntil([&] {
          controls = windows_->controls(app_->pid());
          first = named(controls, kContinueWithEmail);
          return first != nullptr || app_->hasExited();
        }) ||
        app_->hasExited())
      return std::unexpected(app_->failure("its setup window") + "; its windows show" + shownAsText(controls));
    setupWindow_ = first->window;
    progress_(setup_.installed ? "velunor     started as its menu entry starts it; its setup window is open"
                               : std::string("velunor     started on this ") + (wayland() ? "Wayland" : "X11") +
                                     " session; its setup window is open");
    return {};
  }

  void writeConfiguration() const {
    // The user's own configuration: the service above, and its authority.
    std::ofstream info(setup_.folder / "config" / "velunor" / "velunor.info");
    info << "velunor-defaults 1\n"
         << "s\tCFBundleIdentifier\tcom.velunor.app\n"
         << "s\tCFBundleShortVersionString\t1.0.0\n"
         << "s\tCFBundleVersion\t1\n"
         << "s\tVelunorAPIOrigin\t" << percentEncoded(*service_->origin()) << "\n"
         << "s\tVelunorClerkPublishableKey\tpk_live_MTI3LjAuMC4xJA\n"
         << "s\tVelunorServiceAuthority\t" << percentEncoded(service_->authority()->string()) << "\n";
    info.close();
    // The person's own preference, as Settings stores it: paste is not
    // preferred in text fields, so a field that takes a direct write gets
    // one (velunor's default pastes into every text field; a field that
    // takes only a paste still gets the paste).
    std::ofstream defaults(setup_.folder / "config" / "velunor" / "defaults");
    defaults << "velunor-defaults 1\n"
             << "b\tvelunor.v1.preferClipboardInsertion\t0\n";
    defaults.close();
  }

  // The desktop ends velunor (a logout) and starts it again with the same
  // folders, on the same keyring and service; whether it had ended with
  // status 0.
  std::expected<bool, std::string> restartApp() {
    const int status = app_->stop(deadlineIn(std::chrono::seconds(30)));
    const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!clean) progress_("velunor     ended with " + app_->failure("its end before the restart"));
    auto app = launchApp("velunor-restarted.log");
    if (!app) return std::unexpected(app.error());
    app_ = std::make_unique<ChildProcess>(std::move(*app));
    // The person goes on once velunor shows it is back: its status item
    // says the hold key dictates. Until the new process has taken up its
    // sign-in again it says to sign in, and a hold then is not heard.
    if (!waitUntil([&] { return readyShown() || app_->hasExited(); }) || app_->hasExited())
      return std::unexpected(app_->failure("its restart") + "; its status item never showed it ready, it says \"" +
                             statusLine() + "\"");
    progress_("velunor     ended and started again with the same folders and keyring; its status item says \"" +
              statusLine() + "\"");
    return clean;
  }

  // Whether the session is a Wayland compositor's.
  bool wayland() const { return !setup_.session.waylandDisplay().empty(); }

  // A click at the middle of the control, in the window it is in: one of
  // velunor's own unless another process is named. On Wayland no client is
  // told where a window is: the person uses the control's own action, as
  // assistive technology does.
  bool click(const AccessibleControl& control, std::optional<pid_t> of = std::nullopt) {
    const pid_t pid = of.value_or(app_->pid());
    if (wayland()) return windows_->press(pid, control.role, control.name);
    // The window takes the keyboard first, as a window manager gives it at
    // a click, and has it before the click lands. The manager makes it the
    // desktop's active window even when its toolkit already calls it
    // active: a Qt program takes the keyboard of a session with no manager
    // as soon as it shows, while the desktop still names the window before
    // it active, and velunor follows the desktop.
    const auto activeWindow = [&] {
      for (const auto& one : windows_->controls(pid))
        if (one.role == "frame" && one.name == control.window && one.active) return true;
      return false;
    };
    user_->activate(pid, control.window);
    if (!waitUntil(activeWindow)) return false;
    return user_->click(pid, control.window, control.centerX(), control.centerY());
  }

  // How long a person takes over something, the bus's events handled
  // meanwhile: a person's pace, never a wait for the system.
  void pause(std::chrono::milliseconds length) {
    const auto until = std::chrono::steady_clock::now() + length;
    waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
  }

  // Clicks into the field and waits until it has the keyboard's focus, so
  // that no key typed next goes elsewhere.
  bool focusField(const AccessibleControl& clicked, std::string_view field) {
    // A field has no action of its own to use on Wayland: the person goes
    // there with Tab.
    if (!wayland() && !click(clicked)) return false;
    // Where the click lands on a control drawn over the field, the field
    // takes the keyboard only at the first key: it is given it as assistive
    // technology gives it.
    if (waitUntil([&] { return isFocused(field); }, std::chrono::seconds(0))) return true;
    // Else the person moves the keyboard's focus to it with Tab, as many
    // times as the window has controls to pass.
    for (int step = 0; step < 16; ++step) {
      const auto focusedBefore = focusedControl();
      user_->press("Tab");
      waitUntil([&] { return focusedControl() != focusedBefore; }, std::chrono::seconds(5));
      if (isFocused(field)) return true;
    }
    return false;
  }

  // Types the code a digit at a time, each once the field holds the digits
  // before it, as a screen reader reads it: a key is sent only to a field
  // that has taken the last one. The last digit has the code checked: the
  // field may then be disabled or its page gone.
  std::expected<void, std::string> typeCode(const std::string& digits) {
    for (std::size_t count = 1; count <= digits.size(); ++count) {
      user_->type(digits.substr(count - 1, 1));
      const auto shown = digits.substr(0, count);
      const bool last = count == digits.size();
      std::vector<AccessibleControl> controls;
      if (!waitUntil([&] {
            controls = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
            const auto* code = field(controls, kCodeField);
            if (code == nullptr) return last;
            return code->text == shown || (last && !code->enabled);
          })) {
        std::string seen;
        for (const auto& control : controls)
          if (control.showing && control.role != "filler")
            seen += " [" + control.role + " '" + control.name + "' text='" + control.text + "'" +
                    (control.focused ? " focused" : "") + (control.enabled ? "" : " disabled") + "]";
        return std::unexpected("the code's field never took digits: " + shown + " typed, the window shows" + seen);
      }
    }
    return {};
  }

  std::string focusedControl() const {
    for (const auto& control : windows_->controls(app_->pid()))
      if (control.focused) return control.role + " '" + control.name + "'";
    return {};
  }

  // Read as velunor tells it now: a focus the library's copy still shows
  // may have moved since (a field is left as it is disabled).
  bool isFocused(std::string_view name) const {
    const auto controls = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
    const auto* found = field(controls, name);
    return found != nullptr && found->focused;
  }

  // The showing control with that name as velunor tells it now: the
  // library's copy of a state can lag behind the change a press waits on.
  std::optional<AccessibleControl> shownNow(std::string_view name) const {
    const auto afresh = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
    const auto* found = named(afresh, name);
    return found != nullptr ? std::optional(*found) : std::nullopt;
  }

  // The first text velunor's windows show that holds `part`; empty when none
  // does.
  std::string labelSaying(std::string_view part) const {
    for (const auto& control : windows_->controls(app_->pid()))
      if (control.showing && control.role == "label" && control.name.find(part) != std::string::npos)
        return control.name;
    return {};
  }

  // The texts velunor's windows show, each in quotes.
  std::string shownLabels() const {
    std::string shown;
    for (const auto& control : windows_->controls(app_->pid()))
      if (control.showing && control.role == "label") shown += " \"" + control.name + "\"";
    return shown;
  }

  // The first row of velunor's status item's menu, as a tray shows it:
  // what velunor says of its state; empty while it shows no menu.
  std::string statusLine() const {
    const auto menu = menu_->open(app_->pid());
    return menu && !menu->children.empty() ? menu->children.front().label : std::string();
  }

  // Whether velunor says that holding its key dictates: its status row then
  // reads "Hold <key> to talk".
  bool readyShown() const {
    const auto line = statusLine();
    return line.starts_with("Hold ") && line.ends_with(" to talk");
  }

  // Waits until the page differs from the one the step acted on.
  bool turned(const std::vector<std::string>& before) {
    return waitUntil([&] { return page(windows_->controls(app_->pid())) != before || app_->hasExited(); });
  }

  std::expected<void, std::string> walkSetup() {
    std::set<std::string> told;
    std::map<std::string, int> retries;
    const auto deadline = deadlineIn(std::chrono::seconds(600));
    while (testing::millisecondsUntil(deadline) > 0) {
      if (app_->hasExited()) return std::unexpected(app_->failure("the setup"));
      // A page is read once the toolkit has laid it out: a control just
      // made has no place yet. It is read as velunor tells it now: the
      // library's copy can still hold the page before beside part of the
      // next (the key page's Continue without its keys), and a Continue
      // pressed there goes on with the choice the page had before.
      // A read made while the page is being replaced can hold part of it:
      // the page is taken once two reads in a row agree.
      std::vector<AccessibleControl> controls;
      std::vector<std::string> lastLook;
      waitUntil([&] {
        controls = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
        auto seen = look(controls);
        const bool settled = seen == lastLook && std::ranges::all_of(controls, [](const AccessibleControl& control) {
                               return !actionable(control) || control.width > 0;
                             });
        lastLook = std::move(seen);
        return settled || app_->hasExited();
      });
      const auto before = page(controls);
      if (std::getenv("VELUNOR_RUN_TRACE") != nullptr) {
        std::string seen;
        for (const auto& control : controls)
          if (control.showing && control.role != "filler")
            seen += " [" + control.role + " '" + control.name + "' @" + std::to_string(control.x) + "," +
                    std::to_string(control.y) + "]";
        progress_("trace      " + seen);
        for (const auto& line : service_->lines()) progress_("service says " + line);
      }
      // Setup ends with its last page's button; the window then closes.
      if (told.contains(std::string(kStartUsing)) && std::ranges::none_of(controls, [&](const AccessibleControl& one) {
            return one.showing && one.window == setupWindow_;
          })) {
        progress_("setup       complete");
        return {};
      }
      if (field(controls, kCodeField) != nullptr) {
        if (!waitUntil([&] { return !notices_->signInCodes().empty(); }))
          return std::unexpected("the service showed no code on the desktop");
        // The field takes digits once the code is on its way. Its state is
        // read as velunor tells it now: the accessibility library's copy of
        // it may never see the change.
        std::optional<AccessibleControl> now;
        if (!waitUntil([&] {
              const auto afresh = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
              const auto* found = field(afresh, kCodeField);
              now = found != nullptr ? std::optional(*found) : std::nullopt;
              return !now || (now->enabled && now->width > 0);
            }))
          return std::unexpected("the code's field never took digits: it stayed disabled");
        // Gone: the page went on (a code typed before is being checked).
        if (!now) continue;
        // The six boxes a person sees stand over the field itself.
        if (!focusField(*now, kCodeField)) return std::unexpected("the code's field never took the keyboard");
        if (auto typed = typeCode(notices_->signInCodes().back()); !typed) return typed;
        if (told.insert("code").second) {
          const auto shown = notices_->shown();
          const auto notice = std::ranges::find_if(shown.rbegin(), shown.rend(), [](const auto& one) {
            return one.summary.find("sign-in code: ") != std::string::npos;
          });
          progress_("sign-in     typed the code of the desktop's notification \"" + notice->summary + "\" (\"" +
                    notice->body + "\")");
        }
        if (!turned(before)) {
          if (std::getenv("VELUNOR_RUN_TRACE") != nullptr) {
            for (const auto& control : windows_->controls(app_->pid()))
              if (control.showing && control.role != "filler")
                progress_("after code [" + control.role + " '" + control.name + "' text='" + control.text +
                          "' focused=" + std::to_string(control.focused) + "]");
          }
          return std::unexpected("the code was never taken");
        }
        continue;
      }
      if (const auto* address = field(controls, kAddressField); address && named(controls, kSendCode)) {
        if (!focusField(*address, kAddressField)) return std::unexpected("the address field never took the keyboard");
        user_->type(kAddress);
        // On Wayland the keys come through the compositor and a button's
        // press through the accessibility bus, so the press could overtake
        // the last keys: the person sends the code with Return instead,
        // behind the address on the same road.
        if (wayland())
          user_->press("Return");
        else
          click(*named(controls, kSendCode));
        progress_("sign-in     " + std::string(kAddress) + ", code requested");
        if (!turned(before)) {
          const auto now = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
          const auto* typed = field(now, kAddressField);
          return std::unexpected("the code was never sent; the address field holds \"" +
                                 (typed != nullptr ? typed->text : std::string()) + "\" and the page shows" +
                                 shownAsText(now));
        }
        continue;
      }
      // The talk key: fn is not heard on a PC keyboard, so the person sets
      // their own, right Alt, in the key recorder when the page does not
      // offer it.
      if (const auto* own = named(controls, kSetYourOwn);
          talkKey_.recorded && own && !named(controls, talkKey_.shown) && !told.contains("recorded")) {
        const auto shown = look(controls);
        progress_("setup       " + own->role + " '" + own->name + "': " + std::string(talkKey_.shown) +
                  " pressed in the recorder");
        click(*own);
        if (!waitUntil([&] { return look(windows_->controls(app_->pid())) != shown; }))
          return std::unexpected("the key recorder never listened");
        // The recorder wants the key held a second, to tell it from a tap.
        user_->key(talkKey_.keysym, true);
        pause(std::chrono::milliseconds(1500));
        user_->key(talkKey_.keysym, false);
        told.insert("recorded");
        std::optional<AccessibleControl> use;
        if (!waitUntil([&] {
              const auto shownNow = windows_->controls(app_->pid());
              const auto* found = named(shownNow, kUseThisKey);
              use = found != nullptr ? std::optional(*found) : std::nullopt;
              return use && use->width > 0;
            }))
          return std::unexpected("the key recorder did not offer the key it heard; it shows" +
                                 shownAsText(windows_->controls(app_->pid())));
        click(*use);
        if (!waitUntil([&] { return named(windows_->controls(app_->pid()), talkKey_.shown) != nullptr; }))
          return std::unexpected("the key recorder never heard " + std::string(talkKey_.shown) + "; the page shows" +
                                 shownAsText(windows_->controls(app_->pid())));
        continue;
      }
      // Where no key pressed can be recorded (Wayland), "Set your own" says
      // so on the page and opens no recorder over it: the page's keys stay
      // usable, and the person chooses one of them.
      if (const auto* own = named(controls, kSetYourOwn);
          !talkKey_.recorded && own && named(controls, talkKey_.shown) && !told.contains("unrecorded")) {
        told.insert("unrecorded");
        click(*own);
        std::string said;
        if (!waitUntil([&] {
              said = labelSaying(kNoKeyRecorded);
              return !said.empty() || app_->hasExited();
            }) ||
            said.empty())
          return std::unexpected("'" + std::string(kSetYourOwn) + "' said nothing of recording; the page shows" +
                                 shownLabels());
        const auto after = windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh);
        for (const auto name : {kSetYourOwn, talkKey_.shown}) {
          const auto* still = named(after, name);
          if (still == nullptr || !still->enabled)
            return std::unexpected("the key page was covered after '" + std::string(kSetYourOwn) + "'; it shows" +
                                   shownAsText(after));
        }
        progress_("setup       " + own->role + " '" + own->name + "': \"" + said + "\"");
        continue;
      }
      // The person's choices, by what each control says, in the order a
      // person looks for them: a page's own choice before its Continue,
      // which every page but the first and last has. A choice stays on its
      // page once taken: the page's Continue comes next.
      const std::string_view choices[] = {
          kContinueWithEmail, "Add this computer", "Something else",
          "Allow microphone", talkKey_.shown,      "Send reliability diagnostics",
          "Finish setup",     "Skip for now",      kStartUsing,
          "Continue",
      };
      // The reliability diagnostics are turned on: the application then logs
      // each stage of a dictation, which the run shows when one fails.
      const std::string_view choseOnce[] = {"Something else", talkKey_.shown, "Send reliability diagnostics"};
      const AccessibleControl* chosen = nullptr;
      bool settling = false;
      for (const auto name : choices) {
        const auto* control = named(controls, name);
        if (control == nullptr) continue;
        const bool once = std::ranges::find(choseOnce, name) != std::end(choseOnce);
        if (once && told.contains(std::string(name))) continue;
        if (!control->enabled) {
          if (!once) continue;
          // A page's own choice is taken before its Continue: one shown
          // but not usable yet (a page still settling) is waited for, never
          // passed over for the Continue after it.
          if (!waitUntil([&] {
                const auto now = shownNow(name);
                return !now || now->enabled || app_->hasExited();
              }))
            return std::unexpected("'" + std::string(name) + "' never became usable:" +
                                   shownAsText(windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh)));
          settling = true;
          break;
        }
        chosen = control;
        break;
      }
      if (settling) continue;
      // The key page's Continue is usable all along: one read beside the
      // page's heading without its keys is not the page to go on from.
      if (chosen != nullptr && chosen->name == "Continue" && !told.contains(std::string(talkKey_.shown)) &&
          !told.contains("recorded") && !labelSaying(kKeyPageHeading).empty() &&
          named(controls, kSetYourOwn) == nullptr) {
        if (!waitUntil([&] {
              return named(windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh), kSetYourOwn) !=
                         nullptr ||
                     app_->hasExited();
            }))
          return std::unexpected("the key page never showed its keys:" +
                                 shownAsText(windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh)));
        continue;
      }
      if (chosen == nullptr) {
        // A choice taken that left its page with nothing to go on with was
        // lost (a click on a page still settling): the person chooses again.
        const auto retaken = std::ranges::find_if(choseOnce, [&](std::string_view name) {
          return told.contains(std::string(name)) && named(controls, name) != nullptr && retries[std::string(name)] < 3;
        });
        if (retaken != std::end(choseOnce)) {
          // A click that did not take twice is done the way an assistive
          // technology does it.
          if (++retries[std::string(*retaken)] >= 2) {
            const auto* again = named(controls, *retaken);
            progress_("setup       " + again->role + " '" + again->name + "' pressed through its accessible action");
            windows_->press(app_->pid(), again->role, again->name);
            waitUntil([&] { return look(windows_->controls(app_->pid())) != look(controls); },
                      std::chrono::seconds(10));
            continue;
          }
          told.erase(std::string(*retaken));
          continue;
        }
        if (!waitUntil([&] { return page(windows_->controls(app_->pid())) != before; }))
          return std::unexpected("the setup stopped at a page with nothing to do:" + shownAsText(controls));
        continue;
      }
      const std::string name = chosen->name;
      told.insert(name);
      const bool once = std::ranges::find(choseOnce, std::string_view(name)) != std::end(choseOnce);
      // A choice whose press never took is pressed again the way an
      // assistive technology does it.
      if (once && retries[name] > 0) {
        progress_("setup       " + chosen->role + " '" + name + "' pressed through its accessible action");
        windows_->press(app_->pid(), chosen->role, name);
      } else {
        progress_("setup       " + chosen->role + " '" + name + "'");
        click(*chosen);
      }
      // A choice changes what its page shows, not which controls it has.
      if (!once && !turned(before)) return std::unexpected("nothing changed after '" + name + "'");
      // The page's Continue is pressed only once the choice shows taken: a
      // Continue that is usable all along (the key page's) would otherwise
      // go on with the choice the page had before. A press that never took
      // is made again.
      if (once && !waitUntil([&] {
            const auto now = shownNow(name);
            return !now || now->chosen || app_->hasExited();
          })) {
        if (++retries[name] >= 3)
          return std::unexpected("'" + name + "' never showed chosen:" +
                                 shownAsText(windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh)));
        told.erase(name);
      }
    }
    return std::unexpected("the setup took longer than ten minutes");
  }

  // What the service heard, as velunor shows it once the dictation has
  // ended: the first row of "What you said" in its status item's menu,
  // which the person opens as a tray does.
  std::string heard() {
    std::string shown;
    waitUntil(
        [&] {
          const auto menu = menu_->open(app_->pid());
          const auto* said = menu ? menu->labelled(kWhatYouSaid) : nullptr;
          if (said != nullptr && !said->children.empty()) shown = said->children.front().label;
          return !shown.empty() || app_->hasExited();
        },
        std::chrono::seconds(10));
    return shown;
  }

  // What velunor's bar shows it has heard while the key is held.
  std::string wordsOnTheBar() const {
    for (const auto& control : windows_->controls(app_->pid(), AccessibleWindows::Reading::afresh))
      if (control.showing && control.role == "label" && control.name == kListening) return control.text;
    return {};
  }

  // The microphone pulled out while the person still holds the key, once
  // velunor's bar shows words it heard of the sentence: velunor says the
  // microphone stopped, writes nothing, and keeps what it heard under
  // "What you said" with its copy, one click away.
  std::expected<DictationReport, std::string> pulledMidHold(DictationReport report, MicrophoneFeed& feed,
                                                            VelunorPlatform::Pasteboard& clipboard,
                                                            const ClipboardHolding& offered,
                                                            testing::TestEditor* testEditor, EditorField target) {
    if (testEditor == nullptr) return std::unexpected("a microphone is pulled out only in the test editor's run");
    std::string onBar;
    if (!waitUntil([&] {
          onBar = wordsOnTheBar();
          return !words(onBar).empty() || app_->hasExited();
        }) ||
        words(onBar).empty())
      return std::unexpected("velunor's bar never showed what it heard; it shows" + shownLabels());
    progress_("bar         shows \"" + onBar + "\"");
    feed.stop();
    if (auto pulled = setup_.session.unplugMicrophone(); !pulled) return std::unexpected(pulled.error());
    progress_("microphone  pulled out, the key still held");
    std::string shown;
    const bool told = waitUntil([&] {
      shown = shownLabels();
      report.notice = labelSaying(kMicrophoneStopped);
      return !report.notice.empty() || app_->hasExited();
    });
    user_->key(talkKey_.keysym, false);
    progress_("key up");
    if (auto plugged = setup_.session.plugInMicrophone(); !plugged) return std::unexpected(plugged.error());
    if (!told) return std::unexpected("velunor never said the microphone stopped; it shows" + shown);
    report.heard = heard();
    bool copyOffered = false;
    if (const auto menu = menu_->open(app_->pid())) {
      const auto* said = menu->labelled(kWhatYouSaid);
      copyOffered = said != nullptr && said->labelled(kCopyWhatYouSaid) != nullptr;
    }
    auto state = testEditor->read(target);
    if (!state) return std::unexpected(state.error());
    report.readBack = state->text;
    report.road = "none: the microphone was pulled out";
    report.wordErrorRate = wordErrorRate(setup_.said, report.heard);
    // What was heard is the sentence's, word for word as far as it goes,
    // but for its last word, which the pull may have cut short (the audio
    // ended inside "home": "get it"); nothing reached the field.
    const auto sentence = words(setup_.said);
    const auto kept = words(report.heard);
    report.verified = copyOffered && report.readBack.empty() && !kept.empty() &&
                      std::ranges::all_of(kept | std::views::take(kept.size() - 1), [&](const std::string& word) {
                        return std::ranges::find(sentence, word) != sentence.end();
                      });
    if (!copyOffered) progress_("menu        offers no \"" + std::string(kCopyWhatYouSaid) + "\"");
    ClipboardHolding held;
    report.clipboardBack = waitUntil([&] { return (held = clipboardHolding(clipboard)) == offered; });
    (void)testEditor->quit();
    return report;
  }

  // The session's clipboard as a program without a window reads and sets
  // it: the X server's CLIPBOARD selection, or the compositor's data
  // control on Wayland.
  std::unique_ptr<VelunorPlatform::Pasteboard> connectClipboard() const {
    namespace Linux = VelunorPlatform::Linux;
    if (!wayland()) {
      auto board = Linux::X11Pasteboard::connect(setup_.session.display());
      return board ? std::unique_ptr<VelunorPlatform::Pasteboard>(std::move(board)) : nullptr;
    }
    const auto socket = Linux::waylandSocket(Linux::SessionVariables::ofThisProcess());
    if (!socket) return nullptr;
    return Linux::DataControlPasteboard::connect(*socket);
  }

  // The session's primary selection as a program without a window reads
  // and sets it; none on Wayland, where the run leaves it alone.
  std::unique_ptr<VelunorPlatform::Pasteboard> connectPrimarySelection() const {
    namespace Linux = VelunorPlatform::Linux;
    if (wayland()) return nullptr;
    return Linux::X11Pasteboard::connect(setup_.session.display(), Linux::X11Pasteboard::defaultAnswerLimit,
                                         Linux::X11Pasteboard::Selection::primary);
  }

  // A terminal the person dictates into (xterm, or KDE's Konsole), running
  // a shell command that sets its terminal raw (every byte arrives as it
  // comes, none is echoed or edited) and keeps every byte it is given in a
  // file, clicked into once its window shows.
  struct Terminal {
    std::unique_ptr<ChildProcess> process;
    std::filesystem::path typed;
  };

  std::expected<Terminal, std::string> openTerminal(RunField field) {
    const bool konsole = field == RunField::konsole;
    const std::string name = konsole ? "Konsole" : "xterm";
    Terminal terminal;
    terminal.typed = setup_.folder / (konsole ? "typed-into-konsole" : "typed-into-xterm");
    std::error_code ignored;
    std::filesystem::remove(terminal.typed, ignored);
    const std::string partial = terminal.typed.string() + ".opening";
    // The file appears under its name once the terminal is raw and the
    // program reads.
    const std::string command = "stty raw -echo && : > '" + partial + "' && mv '" + partial + "' '" +
                                terminal.typed.string() + "' && exec cat >> '" + terminal.typed.string() + "'";
    auto terminalEnvironment = environment();
    std::vector<std::string> arguments;
    if (konsole) {
      // A window of its own that ends with the command, on the session's
      // display server, and on the accessibility bus, where the run sees
      // when its window has the keyboard.
      arguments = {"/usr/bin/konsole", "--separate", "--nofork", "--hide-menubar", "--hide-tabbar", "-e",
                   "/bin/sh",          "-c",         command};
      terminalEnvironment["QT_QPA_PLATFORM"] = wayland() ? "wayland" : "xcb";
      terminalEnvironment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    } else {
      arguments = {"/usr/bin/xterm", "-T", std::string(kTerminalTitle), "-e", "/bin/sh", "-c", command};
    }
    auto started = ChildProcess::start({konsole ? "konsole" : "xterm",
                                        arguments,
                                        terminalEnvironment,
                                        setup_.folder / (konsole ? "konsole.log" : "xterm.log"),
                                        {}});
    if (!started) return std::unexpected(started.error());
    terminal.process = std::make_unique<ChildProcess>(std::move(*started));
    const pid_t pid = terminal.process->pid();
    if (!waitUntil([&] { return std::filesystem::exists(terminal.typed) || terminal.process->hasExited(); }) ||
        terminal.process->hasExited())
      return std::unexpected(terminal.process->failure(name + " running its command"));
    // A window maps in its own time: the person clicks into it once it
    // shows. kwin gives a new window the keyboard by itself, and tells no
    // client where one is.
    if (!(konsole && wayland()) && (!waitUntil([&] {
          return user_->activate(pid, konsole ? std::string_view{} : kTerminalTitle) || terminal.process->hasExited();
        }) || terminal.process->hasExited()))
      return std::unexpected(name + "'s window never showed");
    // Konsole is on the accessibility bus: its window says when it has the
    // keyboard.
    if (konsole && (!waitUntil([&] {
          return std::ranges::any_of(windows_->controls(pid, AccessibleWindows::Reading::afresh),
                                     [](const AccessibleControl& control) { return control.active; }) ||
                 terminal.process->hasExited();
        }) || terminal.process->hasExited()))
      return std::unexpected("Konsole's window never had the keyboard");
    progress_("terminal    " + name + ", a shell command in it keeping what it is given, its window active");
    return terminal;
  }

  // Another program's editor the person dictates into (a GTK 3 or a Qt 5
  // program of the distribution): started on a file of three lines, its
  // text view clicked into, and the middle line selected with the keyboard
  // as a person selects it.
  struct OtherEditor {
    std::unique_ptr<ChildProcess> process;
    std::string text;
    // Where the selected line starts and ends, in characters.
    int selectionStart = 0;
    int selectionEnd = 0;
  };

  // The text view of the program, as the desktop's accessibility tree
  // shows it now; none until it shows one.
  std::optional<AccessibleControl> textViewOf(
      pid_t pid, AccessibleWindows::Reading reading = AccessibleWindows::Reading::kept) const {
    for (auto& control : windows_->controls(pid, reading))
      if (control.showing && control.role == "text" && control.width > 0) return control;
    return std::nullopt;
  }

  std::expected<OtherEditor, std::string> openOtherEditor(RunField field) {
    OtherEditor editor;
    editor.text = std::string(kFirstLine) + "\n" + std::string(kSelectedLine) + "\n" + std::string(kLastLine);
    editor.selectionStart = static_cast<int>(kFirstLine.size()) + 1;
    editor.selectionEnd = editor.selectionStart + static_cast<int>(kSelectedLine.size());
    const auto file = setup_.folder / "letter.txt";
    std::ofstream(file, std::ios::binary) << editor.text;
    const bool qt = field == RunField::qtSelection;
    const std::string name = qt ? "featherpad" : "yad";
    const std::vector<std::string> arguments =
        qt ? std::vector<std::string>{"/usr/bin/featherpad", file.string()}
           : std::vector<std::string>{
                 "/usr/bin/yad",          "--text-info",  "--editable", "--filename=" + file.string(),
                 "--title=Letter to Sam", "--button=OK:0"};
    auto editorEnvironment = environment();
    if (qt) {
      // A Qt program joins the accessibility bus when told to always (else
      // only while a screen reader runs), on the X server.
      editorEnvironment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
      editorEnvironment["QT_QPA_PLATFORM"] = "xcb";
    }
    auto started = ChildProcess::start({name, arguments, editorEnvironment, setup_.folder / (name + ".log"), {}});
    if (!started) return std::unexpected(started.error());
    editor.process = std::make_unique<ChildProcess>(std::move(*started));
    const pid_t pid = editor.process->pid();
    std::optional<AccessibleControl> view;
    if (!waitUntil([&] {
          view = textViewOf(pid);
          return (view && view->text == editor.text) || editor.process->hasExited();
        }) ||
        editor.process->hasExited())
      return std::unexpected(editor.process->failure(name + " showing its text on the accessibility bus"));
    // The person clicks into the text and selects the middle line: to the
    // start of the text, a line down, to its start, then to its end with
    // Shift held.
    const auto hasKeyboard = [&] {
      const auto now = textViewOf(pid, AccessibleWindows::Reading::afresh);
      return now && now->focused;
    };
    if (!click(*view, pid) || !waitUntil(hasKeyboard))
      return std::unexpected(name + "'s text view never took the keyboard");
    user_->key("Control_L", true);
    user_->press("Home");
    user_->key("Control_L", false);
    user_->press("Down");
    user_->press("Home");
    user_->key("Shift_L", true);
    user_->press("End");
    user_->key("Shift_L", false);
    if (!waitUntil([&] {
          const auto now = textViewOf(pid, AccessibleWindows::Reading::afresh);
          return now && now->selectionStart == editor.selectionStart && now->selectionEnd == editor.selectionEnd;
        })) {
      const auto now = textViewOf(pid, AccessibleWindows::Reading::afresh);
      return std::unexpected(name + " never showed its middle line selected" +
                             (now ? "; it shows " + std::to_string(now->selectionStart) + " to " +
                                        std::to_string(now->selectionEnd) + " selected"
                                  : std::string()));
    }
    progress_("editor      " + name + ", its text view holding three lines, \"" + std::string(kSelectedLine) +
              "\" selected");
    return editor;
  }

  // Whether velunor's windows show a label with this text.
  bool showsLabel(std::string_view text) const {
    return std::ranges::any_of(windows_->controls(app_->pid()), [&](const AccessibleControl& control) {
      return control.showing && control.role == "label" && control.name == text;
    });
  }

  std::expected<DictationReport, std::string> dictate(RunField field, bool refusedFirst) {
    DictationReport report;
    report.field = field;
    const bool showsText = field == RunField::shownPaste;
    const bool paste = field == RunField::pasteOnly || showsText;
    const bool overSelection = field == RunField::gtk3Selection || field == RunField::qtSelection;
    std::unique_ptr<testing::TestEditor> testEditor;
    std::optional<OtherEditor> other;
    std::optional<Terminal> terminal;
    const EditorField target = showsText ? EditorField::shownPaste : paste ? EditorField::pasteOnly : EditorField::text;
    if (overSelection) {
      auto opened = openOtherEditor(field);
      if (!opened) return std::unexpected(opened.error());
      other = std::move(*opened);
    } else if (field == RunField::xterm || field == RunField::konsole) {
      auto opened = openTerminal(field);
      if (!opened) return std::unexpected(opened.error());
      terminal = std::move(*opened);
    } else {
      auto editor = testing::TestEditor::launch(setup_.session);
      if (!editor) return std::unexpected(editor.error());
      testEditor = std::move(*editor);
      if (auto active = testEditor->activate(); !active) return std::unexpected(active.error());
      user_->activate(testEditor->pid(), {});
      if (refusedFirst) {
        // The person holds the key in the editor's password field first:
        // velunor's bar says it cannot use the field.
        if (auto focused = testEditor->focus(EditorField::password); !focused) return std::unexpected(focused.error());
        // Once the desktop's accessibility tree says the password field has
        // the keyboard, and velunor says its key dictates.
        if (!waitUntil([&] {
              return std::ranges::any_of(windows_->controls(testEditor->pid(), AccessibleWindows::Reading::afresh),
                                         [](const AccessibleControl& control) {
                                           return control.focused &&
                                                  (control.role == "password text" || control.name == "Password");
                                         });
            }))
          return std::unexpected("the editor's password field never showed it had the keyboard");
        if (!waitUntil([&] { return readyShown() || app_->hasExited(); }) || app_->hasExited())
          return std::unexpected("velunor's status item never showed it ready; it says \"" + statusLine() + "\"");
        if (!user_->key(talkKey_.keysym, true))
          return std::unexpected("the keyboard has no " + std::string(talkKey_.shown));
        pause(std::chrono::milliseconds(1000));
        user_->key(talkKey_.keysym, false);
        report.earlierNotice = kCannotAccess;
        std::string shown;
        if (!waitUntil([&] {
              if (const auto now = shownLabels(); !now.empty()) shown = now;
              return showsLabel(kCannotAccess) || app_->hasExited();
            }) ||
            app_->hasExited())
          return std::unexpected("after a hold in the password field velunor showed" + shown);
        progress_("key held    " + std::string(talkKey_.shown) +
                  " in the editor's password field; velunor's bar says \"" + std::string(kCannotAccess) + "\"");
      }
      if (showsText) {
        const auto caret = static_cast<long>(kEarlierSentence.size());
        if (auto set = testEditor->set(target, kEarlierSentence); !set) return std::unexpected(set.error());
        if (auto placed = testEditor->select(target, caret, caret); !placed) return std::unexpected(placed.error());
      }
      if (auto focused = testEditor->focus(target); !focused) return std::unexpected(focused.error());
      // The field has the keyboard once the desktop's accessibility tree
      // says so, as a person sees its caret: the editor tells the tree
      // after its toolkit has moved the focus.
      if (!waitUntil([&] {
            return std::ranges::any_of(windows_->controls(testEditor->pid()),
                                       [](const AccessibleControl& control) { return control.focused; });
          }))
        return std::unexpected("the editor's field never showed it had the keyboard");
      progress_(std::string("editor      velunor-test-editor, its ") +
                (showsText ? "field that shows its text but takes only a paste, holding \"" +
                                 std::string(kEarlierSentence) + "\" with the caret after it,"
                 : paste ? "field that takes only a paste"
                         : "text view") +
                " focused");
    }
    const pid_t editorPid = other ? other->process->pid() : terminal ? terminal->process->pid() : testEditor->pid();

    // The person has something of their own on the clipboard, which a
    // paste borrows and gives back.
    auto clipboard = connectClipboard();
    if (!clipboard) return std::unexpected("no clipboard on the session");
    ClipboardHolding offered;
    if (setup_.personsDisplay) {
      // On the person's own desktop what they copied stays theirs: the run
      // only reads it, to see it is the same after the dictation.
      offered = clipboardHolding(*clipboard);
      progress_("clipboard   yours, left as it is (" + std::to_string(offered.size()) + " types offered)");
    } else {
      const auto privateBytes = everyByte();
      clipboard->clearContents();
      auto item = clipboard->makeItem();
      item->setData(VelunorPlatform::Linux::clipboardPlainTextType, {kClipboardText.begin(), kClipboardText.end()});
      item->setData(kClipboardPrivateType, privateBytes);
      if (!clipboard->writeItems({item})) return std::unexpected("the clipboard could not be set");
      // What the clipboard offers as the X server's clients see it.
      offered = clipboardHolding(*clipboard);
      if (offered.size() < 2) return std::unexpected("the clipboard does not offer what was set");
      progress_("clipboard   set to \"" + std::string(kClipboardText) + "\" and " +
                std::to_string(privateBytes.size()) + " bytes of its own type");
    }
    // So has the text they selected last (on X11), which a paste into
    // xterm borrows as well. Set only for xterm: a program whose text is
    // selected lets go of its selection when another takes the primary
    // selection.
    auto primary = field == RunField::xterm && !setup_.personsDisplay ? connectPrimarySelection() : nullptr;
    ClipboardHolding selected;
    if (primary) {
      primary->clearContents();
      auto item = primary->makeItem();
      item->setData(VelunorPlatform::Linux::clipboardPlainTextType, {kSelectedText.begin(), kSelectedText.end()});
      if (!primary->writeItems({item})) return std::unexpected("the primary selection could not be set");
      selected = clipboardHolding(*primary);
      if (selected.empty()) return std::unexpected("the primary selection does not offer what was set");
      progress_("selection   set to \"" + std::string(kSelectedText) + "\"");
    }

    const auto speech = speechAt(setup_.speech, testing::DesktopSession::microphoneRate);
    if (speech.empty()) return std::unexpected("the spoken sentence " + setup_.speech.string() + " is unreadable");
    MicrophoneFeed feed(setup_.session.microphonePipe(), testing::DesktopSession::microphoneRate, speech);
    if (testEditor) testEditor->takeReports();
    // A paste takes the clipboard: it changes hands before the paste
    // keystroke and again when it is given back.
    const auto clipboardChanges = clipboard->changeCount();
    // The person holds the key and speaks once velunor listens (its
    // recording takes from the microphone).
    if (!user_->key(talkKey_.keysym, true))
      return std::unexpected("the keyboard has no " + std::string(talkKey_.shown));
    progress_("key down    " + std::string(talkKey_.shown) + ", held while the microphone says \"" + setup_.said +
              "\" (" + std::to_string(feed.speechLength().count()) + " ms)");
    if (!waitUntil([&] { return feed.beingRead() || feed.failed() || app_->hasExited(); }) || !feed.beingRead()) {
      const auto status = statusLine();
      return std::unexpected("velunor never listened to the microphone while the key was down; it shows" +
                             shownLabels() + (status.empty() ? "" : "; its status item says \"" + status + "\""));
    }
    feed.speak();
    if (!waitUntil([&] { return feed.heard() || feed.failed(); }) || feed.failed())
      return std::unexpected(std::string("the microphone's pipe took no sound") +
                             (feed.failed() ? " (it could not be written)" : " (the sound server stopped reading it)"));
    if (setup_.microphonePulled)
      return pulledMidHold(std::move(report), feed, *clipboard, offered, testEditor.get(), target);
    pause(kHeldAfterSpeech);
    user_->key(talkKey_.keysym, false);
    const auto released = std::chrono::steady_clock::now();
    progress_("key up");
    if (setup_.lateService) {
      // As a computer too busy to run it holds it: the service answers
      // nothing until velunor has waited past its usual wait and its bar
      // says the words are still coming instead of writing them up; a
      // dictation that ended meanwhile shows something else there.
      service_->holdBack(true);
      progress_("service     held back from the release");
      std::string shown;
      // (A machine slow enough to pass the usual wait before the bar is
      // read shows the words still coming at once.)
      const bool writing = waitUntil([&] {
        shown = shownLabels();
        return showsLabel(kWritingItUp) || showsLabel(kStillComing) || app_->hasExited();
      });
      if (writing) {
        (void)waitUntil([&] {
          shown = shownLabels();
          return showsLabel(kStillComing) || !showsLabel(kWritingItUp) || app_->hasExited();
        });
      }
      const bool waiting = showsLabel(kStillComing);
      service_->holdBack(false);
      if (!waiting) {
        return std::unexpected(
            std::string("while the service was held back velunor never said the words were still coming; it ") +
            (writing ? "said it was writing them up, then showed" : "shows") + shown);
      }
      progress_("service     let go on once velunor's bar said \"" + std::string(kStillComing) + "\"");
    }

    // What the field holds once the dictation is in it: the test editor's
    // field was empty; over a selection, the lines around it are there
    // with something new between them (a replacement that deletes before
    // it inserts passes through an empty line).
    const std::string before = std::string(kFirstLine) + "\n";
    const std::string after = "\n" + std::string(kLastLine);
    const auto between = [&](const std::string& whole) -> std::string {
      if (whole.size() < before.size() + after.size() || !whole.starts_with(before) || !whole.ends_with(after))
        return {};
      return whole.substr(before.size(), whole.size() - before.size() - after.size());
    };
    const auto readWhole = [&]() -> std::expected<std::string, std::string> {
      if (terminal) {
        std::ifstream typed(terminal->typed, std::ios::binary);
        if (!typed) return std::unexpected("the terminal's command keeps nothing");
        return std::string(std::istreambuf_iterator<char>(typed), {});
      }
      if (other) {
        const auto view = textViewOf(editorPid, AccessibleWindows::Reading::afresh);
        if (!view) return std::unexpected("the editor shows no text view");
        return view->text;
      }
      auto state = testEditor->read(target);
      if (!state) return std::unexpected(state.error());
      return state->text;
    };
    std::string written;
    const bool wrote = waitUntil([&] {
      if (const auto whole = readWhole()) {
        if (showsText) {
          if (whole->starts_with(kEarlierSentence)) written = whole->substr(kEarlierSentence.size());
        } else if (!other) {
          written = *whole;
        } else if (*whole != other->text) {
          written = between(*whole);
        }
      }
      return !written.empty() || app_->hasExited();
    });
    report.releaseToWrite =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - released);
    if (!wrote || written.empty()) {
      std::string told;
      const auto& lines = service_->lines();
      for (std::size_t at = lines.size() > 8 ? lines.size() - 8 : 0; at < lines.size(); ++at) told += " | " + lines[at];
      const auto whole = readWhole();
      return std::unexpected("nothing was written; velunor shows" + shownLabels() +
                             (whole ? "; the field holds \"" + *whole + "\"" : std::string()) +
                             "; the service's log ends:" + told);
    }
    report.written = written;
    if (testEditor) {
      bool pasted = false;
      for (const auto& line : testEditor->takeReports())
        if (line.starts_with("key v ") && line.find("control") != std::string::npos) pasted = true;
      report.road = pasted ? "the paste" : "the accessibility write";
    } else {
      report.road = clipboard->changeCount() != clipboardChanges ? "the paste" : "the accessibility write";
    }
    auto readBack = readWhole();
    if (!readBack) return std::unexpected(readBack.error());
    report.readBack = *readBack;
    if (other) {
      report.replaced = std::string(kSelectedLine);
      report.verified =
          report.readBack == before + report.written + after && report.written.find(kSelectedLine) == std::string::npos;
    } else if (showsText) {
      // The dictation goes on from the sentence before it as typed: one
      // space, then a capital.
      report.verified = report.readBack == std::string(kEarlierSentence) + report.written &&
                        report.written.size() > 2 && report.written[0] == ' ' &&
                        std::isupper(static_cast<unsigned char>(report.written[1]));
    } else if (terminal) {
      // A keystroke the terminal does not paste with reaches the program
      // in it as a control character.
      report.verified =
          report.readBack == report.written && !words(report.written).empty() &&
          std::ranges::none_of(report.written, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    } else {
      report.verified = report.readBack == report.written;
    }
    report.wordErrorRate = wordErrorRate(setup_.said, report.written);
    // The earlier notice is gone once a dictation has written its text; it
    // never stays past its own time on screen either, so the wait ends.
    if (!report.earlierNotice.empty())
      report.earlierNoticeGone = waitUntil([&] { return !showsLabel(report.earlierNotice); });
    report.heard = heard();

    // The clipboard is the person's again once the write is done.
    ClipboardHolding held;
    report.clipboardBack = waitUntil([&] { return (held = clipboardHolding(*clipboard)) == offered; });
    if (!report.clipboardBack) {
      std::string seen;
      for (const auto& [type, bytes] : held) seen += " [" + type + " " + std::to_string(bytes.size()) + " bytes]";
      progress_("clipboard   holds" + (seen.empty() ? std::string(" nothing readable") : seen));
    }
    if (primary) {
      ClipboardHolding now;
      const bool back = waitUntil([&] { return (now = clipboardHolding(*primary)) == selected; });
      const auto text = now.find(std::string(VelunorPlatform::Linux::clipboardPlainTextType));
      progress_(back ? "selection   back as it was"
                     : "selection   holds \"" +
                           (text != now.end() ? std::string(text->second.begin(), text->second.end()) : std::string()) +
                           "\"");
      report.clipboardBack = report.clipboardBack && back;
    }
    if (testEditor) {
      (void)testEditor->quit();
    } else if (terminal) {
      terminal->process->stop(deadlineIn(std::chrono::seconds(30)));
    } else {
      other->process->stop(deadlineIn(std::chrono::seconds(30)));
    }
    return report;
  }

 public:
  ~Run() {
    if (app_) app_->stop(deadlineIn(std::chrono::seconds(30)));
    if (service_) service_->stop();
  }

 private:
  const RunSetup& setup_;
  const std::function<void(const std::string&)>& progress_;
  std::unique_ptr<AccessibleWindows> windows_;
  std::unique_ptr<testing::SessionUser> user_;
  std::unique_ptr<testing::NotificationServer> notices_;
  // The title of the setup window, whose controls are the walk's.
  std::string setupWindow_;
  std::unique_ptr<ServiceProcess> service_;
  std::unique_ptr<ChildProcess> app_;
  std::unique_ptr<StatusMenu> menu_;
  TalkKey talkKey_;
};

}  // namespace

std::string_view fieldName(RunField field) {
  switch (field) {
    case RunField::textView:
      return "the text view";
    case RunField::pasteOnly:
      return "the paste-only field";
    case RunField::gtk3Selection:
      return "a selection in a GTK 3 text view";
    case RunField::qtSelection:
      return "a selection in a Qt 5 text";
    case RunField::shownPaste:
      return "the paste-only field that shows its text";
    case RunField::xterm:
      return "xterm";
    case RunField::konsole:
      return "Konsole";
  }
  return "the field";
}

double wordErrorRate(std::string_view said, std::string_view heard) {
  const auto a = words(said), b = words(heard);
  if (a.empty()) return b.empty() ? 0 : 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

std::optional<std::filesystem::path> personsCache() { return personsCacheAtStart; }

RunSetup builtRun(const testing::DesktopSession& session, std::filesystem::path folder, std::vector<RunField> fields) {
  return RunSetup{
      session,           VELUNOR_APP_PROGRAM, VELUNOR_SERVICE_PROGRAM, VELUNOR_RUN_SPEECH, VELUNOR_RUN_SENTENCE,
      std::move(fields), std::move(folder)};
}

std::expected<RunReport, std::string> runDictation(const RunSetup& setup,
                                                   const std::function<void(const std::string&)>& progress) {
  Run run(setup, progress);
  return run.go();
}

}  // namespace VelunorApp::LinuxRun

#pragma once

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelunorApp/LinuxRun/dictation_run.hpp"
#include "VelunorApp/LinuxRun/service_process.hpp"
#include "VelunorApp/LinuxRun/status_menu.hpp"
#include "VelunorPlatform/Linux/testing/accessible_windows.hpp"
#include "VelunorPlatform/Linux/testing/notification_server.hpp"
#include "VelunorPlatform/Linux/testing/session_user.hpp"

namespace VelunorApp::LinuxRun {

namespace testing = VelunorPlatform::Linux::testing;
using testing::AccessibleControl;
using testing::AccessibleWindows;
using testing::ChildProcess;
using testing::deadlineIn;

// A failure limit for each step, wide enough for a sanitizer build on a
// loaded machine; every wait ends at what it waits for.
inline constexpr std::chrono::seconds kStepLimit{60};
// What the setup's first page offers a person who has not signed in: the
// run's sign that velunor asks for a sign-in.
inline constexpr std::string_view kContinueWithEmail = "Continue with email";
// The name of the bar's line of words while velunor listens: its text is
// what velunor has heard so far.
inline constexpr std::string_view kListening = "Velunor is listening";
// Where velunor keeps what it heard of a dictation in its status item's
// menu.
inline constexpr std::string_view kWhatYouSaid = "What you said";
inline constexpr std::string_view kRightAlt = "right Alt";

// The key the person talks with, as the setup's key page names it, and the
// keys they hold for it.
struct TalkKey {
  std::string_view shown;
  std::string_view keysym;
  // Recorded with "Set your own" when the page does not offer it.
  bool recorded = false;
};
// On X11, right Alt: fn is not heard on a PC keyboard.
inline constexpr TalkKey kX11TalkKey{kRightAlt, "Alt_R", true};
// On Wayland the desktop hears the talk key as one of its shortcuts, which
// a modifier alone is not: one of the function keys the page offers.
inline constexpr TalkKey kWaylandTalkKey{"F8", "F8", false};

// The desktop a run works on as a person does: the session's accessibility
// tree, keyboard and pointer, velunor's status item, the desktop's
// notifications, and the service and velunor processes the run started.
// The setup walk and each dictation act through it.
struct RunSession {
  RunSession(const RunSetup& setup, const std::function<void(const std::string&)>& progress);
  ~RunSession();
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // The watchers of the session: its accessibility tree, its user, the
  // status item's menu, its notification server.
  std::expected<void, std::string> watch();

  std::map<std::string, std::string> environment() const;
  static void forgetEarlierSignIns();
  bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = kStepLimit);
  std::expected<void, std::string> startService();
  std::expected<ChildProcess, std::string> launchApp(const std::string& log) const;
  std::expected<void, std::string> startApp();
  void writeConfiguration() const;
  std::expected<bool, std::string> restartApp();
  bool wayland() const;
  bool click(const AccessibleControl& control, std::optional<pid_t> of = std::nullopt);
  void pause(std::chrono::milliseconds length);
  std::string focusedControl() const;
  bool isFocused(std::string_view name) const;
  std::optional<AccessibleControl> shownNow(std::string_view name) const;
  std::string labelSaying(std::string_view part) const;
  std::string shownLabels() const;
  std::string statusLine() const;
  bool readyShown() const;
  bool showsLabel(std::string_view text) const;
  std::string heard();
  std::string wordsOnTheBar() const;

  const RunSetup& setup;
  const std::function<void(const std::string&)>& progress;
  TalkKey talkKey;
  std::unique_ptr<AccessibleWindows> windows;
  std::unique_ptr<testing::SessionUser> user;
  std::unique_ptr<testing::NotificationServer> notices;
  // The title of the setup window, whose controls are the walk's.
  std::string setupWindow;
  std::unique_ptr<ServiceProcess> service;
  std::unique_ptr<ChildProcess> app;
  std::unique_ptr<StatusMenu> menu;
};

}  // namespace VelunorApp::LinuxRun

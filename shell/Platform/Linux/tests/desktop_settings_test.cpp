#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Workspace/desktop_settings.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

constexpr std::string_view kMicrophone = "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone";
constexpr std::string_view kAccessibility =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr std::string_view kKeyboard = "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";

TEST(DesktopSettings, TheAppIsTheSessionsDesktopsOwnWhenItIsInstalled) {
  struct Case {
    std::string desktop;
    std::set<std::string> installed;
    DesktopSettingsApp app;
  };
  const std::set<std::string> both{"gnome-control-center", "systemsettings"};
  const Case cases[] = {
      {"GNOME", both, DesktopSettingsApp::gnome},
      {"ubuntu:GNOME", both, DesktopSettingsApp::gnome},
      {"KDE", both, DesktopSettingsApp::kde},
      // Named, but its settings app is not installed.
      {"GNOME", {"systemsettings"}, DesktopSettingsApp::none},
      {"KDE", {"gnome-control-center"}, DesktopSettingsApp::none},
      // Desktops with no settings app of those two, or none named at all;
      // a name is matched whole, never as a part.
      {"XFCE", both, DesktopSettingsApp::none},
      {"X-Cinnamon", both, DesktopSettingsApp::none},
      {"", both, DesktopSettingsApp::none},
      {"GNOME-Flashback", both, DesktopSettingsApp::none},
      {"NOTKDE:", both, DesktopSettingsApp::none},
  };
  for (const auto& c : cases) {
    const auto app = desktopSettingsApp(
        c.desktop, [&](std::string_view program) { return c.installed.contains(std::string(program)); });
    EXPECT_EQ(app, c.app) << c.desktop;
  }
}

TEST(DesktopSettings, EachSettingsLinkOpensThePanelThatHoldsTheSetting) {
  using Command = std::optional<std::vector<std::string>>;
  struct Case {
    DesktopSettingsApp app;
    std::string_view link;
    Command command;
  };
  const Case cases[] = {
      {DesktopSettingsApp::gnome, kMicrophone, std::vector<std::string>{"gnome-control-center", "microphone"}},
      {DesktopSettingsApp::gnome, kAccessibility, std::vector<std::string>{"gnome-control-center", "universal-access"}},
      {DesktopSettingsApp::gnome, kKeyboard, std::vector<std::string>{"gnome-control-center", "keyboard"}},
      {DesktopSettingsApp::kde, kMicrophone, std::vector<std::string>{"systemsettings", "kcm_pulseaudio"}},
      {DesktopSettingsApp::kde, kAccessibility, std::vector<std::string>{"systemsettings", "kcm_access"}},
      {DesktopSettingsApp::kde, kKeyboard, std::vector<std::string>{"systemsettings", "kcm_keys"}},
      // No app, or no settings link: nothing to start.
      {DesktopSettingsApp::none, kMicrophone, std::nullopt},
      {DesktopSettingsApp::gnome, "https://example.org/", std::nullopt},
      {DesktopSettingsApp::gnome, "x-apple.systempreferences:com.apple.preference.security", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(settingsPanelCommand(c.app, c.link), c.command) << c.link;
  EXPECT_TRUE(isSettingsLink(kKeyboard));
  EXPECT_FALSE(isSettingsLink("https://example.org/"));
}

// An environment variable set for one test, and put back after it.
class Setting {
 public:
  Setting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~Setting() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DesktopSettings, TheWorkspaceOpensTheDesktopsPanelAndNothingWhereThereIsNoApp) {
  // A settings app of the test's own, first on the PATH: it writes its
  // arguments, each ended by a bar, and a line's end into a pipe the test
  // reads.
  auto& session = desktop();
  const auto folder = session.directory() / "settings-app";
  std::filesystem::create_directories(folder);
  const auto pipe = folder / "arguments";
  ::mkfifo(pipe.c_str(), 0600);
  const int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto program = folder / "gnome-control-center";
  std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << pipe.string() << "\necho > " << pipe.string()
                         << "\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  const Setting on_path("PATH", folder.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin"));

  const auto next = [&] {
    std::string text;
    const auto deadline = testing::deadlineIn(testing::daemonStartLimit);
    while (text.find('\n') == std::string::npos) {
      pollfd entry{fd, POLLIN, 0};
      if (::poll(&entry, 1, testing::millisecondsUntil(deadline)) <= 0) return std::string("(nothing started)");
      char buffer[256];
      const auto got = ::read(fd, buffer, sizeof buffer);
      if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
  };

  DesktopWorkspace workspace;
  {
    const Setting gnome("XDG_CURRENT_DESKTOP", "GNOME");
    ASSERT_TRUE(workspace.openURL(kMicrophone));
    EXPECT_EQ(next(), "microphone|");
    ASSERT_TRUE(workspace.openURL(kAccessibility));
    EXPECT_EQ(next(), "universal-access|");
  }
  {
    // Where the desktop has no settings app Velunor knows, nothing opens:
    // no other program is asked to guess at the link.
    const Setting other("XDG_CURRENT_DESKTOP", "XFCE");
    EXPECT_FALSE(workspace.openURL(kMicrophone));
  }
  ::close(fd);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

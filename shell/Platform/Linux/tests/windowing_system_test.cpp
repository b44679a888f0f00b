#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

using Choice = std::optional<WindowingSystem>;

TEST(WindowingSystem, TheSessionChoosesUnlessTheOptionForcesOneThatCanBeFound) {
  struct Case {
    const char* what;
    std::optional<std::string> forced;
    SessionVariables session;
    Choice expected;
  };
  const std::string runtime = "/run/user/1000";
  const Case cases[] = {
      {"plain X11", {}, {std::nullopt, std::nullopt, ":0", runtime}, WindowingSystem::x11},
      {"plain Wayland, no X server at all",
       {},
       {std::nullopt, "wayland-1", std::nullopt, runtime},
       WindowingSystem::wayland},
      {"a compositor with an X server for X programs",
       {},
       {std::nullopt, "wayland-0", ":1", runtime},
       WindowingSystem::wayland},
      {"the login manager's Wayland session on the default socket",
       {},
       {"wayland", std::nullopt, ":1", runtime},
       WindowingSystem::wayland},
      {"the login manager's X11 session under a nested compositor",
       {},
       {"x11", "wayland-9", ":0", runtime},
       WindowingSystem::x11},
      {"an X11 session type inherited where only a compositor runs",
       {},
       {"x11", "wayland-0", std::nullopt, runtime},
       WindowingSystem::wayland},
      {"a console session's type", {}, {"tty", std::nullopt, ":0", runtime}, WindowingSystem::x11},
      {"empty variables count as unset", {}, {"", "", "", runtime}, std::nullopt},
      {"nothing to draw on", {}, {std::nullopt, std::nullopt, std::nullopt, runtime}, std::nullopt},
      {"forced X11 on a Wayland session with an X server",
       "x11",
       {"wayland", "wayland-0", ":1", runtime},
       WindowingSystem::x11},
      {"forced X11 without an X server", "x11", {"wayland", "wayland-0", std::nullopt, runtime}, std::nullopt},
      {"forced Wayland on an X11 session with a compositor",
       "wayland",
       {"x11", "wayland-0", ":0", runtime},
       WindowingSystem::wayland},
      {"forced Wayland with an absolute socket and no runtime folder",
       "wayland",
       {std::nullopt, "/tmp/wl/socket", ":0", std::nullopt},
       WindowingSystem::wayland},
      {"forced Wayland with nowhere to find its socket",
       "wayland",
       {std::nullopt, "wayland-0", ":0", std::nullopt},
       std::nullopt},
      {"an option of another system", "mir", {"wayland", "wayland-0", ":0", runtime}, std::nullopt},
      {"an option's case matters", "X11", {std::nullopt, std::nullopt, ":0", runtime}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto chosen = chooseWindowingSystem(c.forced, c.session);
    EXPECT_EQ(chosen ? Choice(*chosen) : std::nullopt, c.expected) << c.what;
    if (!chosen) {
      EXPECT_FALSE(chosen.error().empty()) << c.what;
    }
  }
}

TEST(WindowingSystem, TheSocketIsFoundWhereTheCompositorsClientsFindIt) {
  struct Case {
    SessionVariables session;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{std::nullopt, "wayland-1", std::nullopt, "/run/user/7"}, "/run/user/7/wayland-1"},
      {{std::nullopt, std::nullopt, std::nullopt, "/run/user/7"}, "/run/user/7/wayland-0"},
      {{std::nullopt, "/srv/compositor.sock", std::nullopt, "/run/user/7"}, "/srv/compositor.sock"},
      {{std::nullopt, "wayland-1", std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto socket = waylandSocket(c.session);
    EXPECT_EQ(socket ? std::optional<std::string>(socket->string()) : std::nullopt, c.expected)
        << c.session.waylandDisplay.value_or("(unset)");
  }
}

TEST(WindowingSystem, TheRefusalsSayWhatIsMissing) {
  const auto noX = chooseWindowingSystem("x11", {std::nullopt, "wayland-0", std::nullopt, "/run/user/7"});
  ASSERT_FALSE(noX);
  EXPECT_NE(noX.error().find("DISPLAY"), std::string::npos) << noX.error();
  const auto other = chooseWindowingSystem("mir", {});
  ASSERT_FALSE(other);
  EXPECT_NE(other.error().find("mir"), std::string::npos) << other.error();
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

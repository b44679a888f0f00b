#include <chrono>
#include <thread>

#include "VelunorPlatform/Pasteboard/desktop_types.hpp"
#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

using namespace std::chrono_literals;

// One dictation-like scenario on a fresh world: focus, reads, a write, a
// foreign copy in the middle of the reads, a paste, a quit and a relaunch.
std::vector<std::string> runScenario(std::string* dump) {
  MainQueue queue;
  queue.poll();
  World world(queue);
  auto& editor = world.addApplication({"com.example.editor", "Editor", {}, {}}).latency(10ms);
  auto& field = editor.window("Notes").addTextField("notes", u"abc");
  editor.menu("Edit").addMenuItem("Paste", u'V', 0, true).pastes();
  world.user().click(field);
  world.user().atAccessibilityMessage(3, [&] { world.user().copy(u"clip"); });
  const auto application = world.application(editor.pid());
  const auto focused =
      world.handle(*world.ask(application, Ask::focusedElement).value()->application().focusedElement());
  world.setTimeout(focused, 0.25f);
  (void)world.ask(focused, Ask::characterCount);
  (void)world.reach(focused).value()->writeSelectedText(u"-dictated");
  world.user().hold(49, 0, 300ms);
  world.user().press(9, ModifierFlag::command | ModifierFlag::leftCommand);
  const auto watch = world.workspace().runningApplication(editor.pid())->watchTermination([](bool) {});
  world.user().quit(editor);
  world.user().relaunch(editor, true);
  queue.poll();
  EXPECT_EQ(world.ask(focused, Ask::characterCount).error(), ElementReadFailure::invalidElement);
  if (dump) *dump = world.dump();
  return world.log();
}

TEST(SimulatedWorld, OneScenarioRunTwiceGivesOneLog) {
  std::string dump;
  const auto first = runScenario(&dump);
  EXPECT_EQ(runScenario(nullptr), first);
  EXPECT_GT(first.size(), 10u);
  EXPECT_NE(dump.find("text field \"notes\" [focused] text \"abc-dictated clip\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("pasteboard owner changes 1"), std::string::npos) << dump;
  EXPECT_NE(dump.find(std::string(pasteboardTextType) + " \"clip\""), std::string::npos) << dump;
}

TEST(SimulatedWorld, WorkspaceAnswersRunningApplicationsTerminationAndOpenings) {
  MainQueue queue;
  queue.poll();
  World world(queue);
  auto& editor = world.addApplication({"com.example.editor", "Editor", {}, {}});
  auto& workspace = world.workspace();
  const auto process = workspace.runningApplication(editor.pid());
  ASSERT_TRUE(process);
  EXPECT_EQ(process->bundleIdentifier(), "com.example.editor");
  EXPECT_EQ(process->desktopFile(), "/usr/share/applications/com.example.editor.desktop");
  EXPECT_EQ(workspace.ownProcessIdentifier(), world.own().pid());
  EXPECT_EQ(workspace.frontmostApplication()->processIdentifier(), world.own().pid());
  std::vector<bool> terminations;
  const auto watch = process->watchTermination([&](bool terminated) { terminations.push_back(terminated); });
  const auto oldPid = editor.pid();
  world.user().quit(editor);
  queue.poll();
  EXPECT_EQ(terminations, (std::vector<bool>{false, true}));
  EXPECT_TRUE(process->isTerminated());
  world.user().relaunch(editor);
  EXPECT_NE(editor.pid(), oldPid);
  EXPECT_FALSE(workspace.runningApplication(oldPid));
  EXPECT_NE(workspace.runningApplication(editor.pid()), process);

  EXPECT_EQ(workspace.urlForApplication("com.example.editor"), "/usr/share/applications/com.example.editor.desktop");
  EXPECT_EQ(workspace.applicationEntry("/usr/share/applications/com.example.editor.desktop")->name, "Editor");
  EXPECT_TRUE(workspace.openURL("https://example.com/help"));
  EXPECT_EQ(world.openedURLs(), std::vector<std::string>{"https://example.com/help"});

  std::vector<std::string> heard;
  auto& events = workspace.events();
  events.watch(DesktopEvent::willSleep, [&] { heard.emplace_back("sleep"); });
  events.watch(DesktopEvent::localeChanged, [&] { heard.emplace_back("locale"); });
  world.tellDesktopEvent(DesktopEvent::willSleep);
  world.tellDesktopEvent(DesktopEvent::localeChanged);
  world.answerOpenPanel("/usr/share/applications/com.example.editor.desktop");
  workspace.runFileChooser({"/usr/share/applications"},
                           [&](std::optional<std::string> chosen) { heard.push_back(chosen.value_or("none")); });
  queue.poll();
  EXPECT_EQ(heard, (std::vector<std::string>{"sleep", "locale", "/usr/share/applications/com.example.editor.desktop"}));
}

TEST(SimulatedWorldDeathTest, AnAccessibilityCallOffTheMainThreadStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MainQueue queue;
        queue.poll();
        World world(queue);
        std::thread([&] { world.systemWide(); }).join();
      },
      "accessibility call off the main thread");
  EXPECT_DEATH(
      {
        MainQueue queue;
        queue.poll();
        World world(queue);
        std::thread([&] { world.pasteboard().lastOwnerChange(); }).join();
      },
      "pasteboard call off the main thread");
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing

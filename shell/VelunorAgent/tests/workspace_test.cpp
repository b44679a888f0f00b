#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorAgent/Workspace/application_chooser.hpp"
#include "VelunorAgent/Workspace/chosen_application.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorAgent/Workspace/system_disruptions.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorAgent/Workspace/web_page.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorAgent::workspace_test {

using VelunorPlatform::ApplicationEntry;
using VelunorPlatform::DesktopEvent;

// The simulated desktop with this process and an editor beside it; the
// test's own thread is the main thread.
class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() : editor_(world_.addApplication({"com.example.editor", "Editor", 501, {}})) {
    editor_.window("Document").addTextField("body");
    queue_.poll();
  }
  VelunorPlatform::Workspace& workspace() { return world_.workspace(); }

  VelunorPlatform::MainQueue queue_;
  VelunorPlatform::Simulated::World world_{queue_};
  VelunorPlatform::Simulated::Application& editor_;
};

TEST(WebPages, OnlyPlainHttpsLinksToLowerCaseHostsPass) {
  const struct {
    std::optional<std::string> text;
    bool accepted;
    std::string path;
  } rows[] = {
      {"https://example.com", true, ""},
      {"https://example.com/", true, "/"},
      {"https://help.velunor.example/Legal/Terms_of-Use~2/", true, "/Legal/Terms_of-Use~2/"},
      {"https://a-1.b2.example", true, ""},
      {std::nullopt, false, ""},
      {"", false, ""},
      {"https", false, ""},
      {"https:", false, ""},
      {"https:/example.com", false, ""},
      {"https://", false, ""},
      {"http://example.com", false, ""},
      {"HTTPS://example.com", false, ""},
      {"https://Example.com", false, ""},
      {"https://example.com:443", false, ""},
      {"https://example.com:443/terms", false, ""},
      {"https://user@example.com", false, ""},
      {"https://example.com/terms?lang=en", false, ""},
      {"https://example.com/terms#top", false, ""},
      {"https://example.com/terms%20of%20use", false, ""},
      {"https://example.com/terms of use", false, ""},
      {"https://example..com", false, ""},
      {"https://.example.com", false, ""},
      {"https://example.com.", false, ""},
      {"https://localhost", false, ""},
      {"https://localhost/terms.example", false, ""},
      {"https://ex\xC3\xA4mple.com", false, ""},
  };
  for (const auto& row : rows) {
    const auto page = WebPage::make(row.text);
    EXPECT_EQ(page.has_value(), row.accepted) << row.text.value_or("(absent)");
    if (page) {
      EXPECT_EQ(page->url(), *row.text);
      EXPECT_EQ(page->path(), row.path);
    }
  }
}

TEST_F(WorkspaceTest, PagesAndSettingsPanesOpenThroughTheWorkspace) {
  WorkspaceWebPageOpener pages(workspace());
  WorkspaceSettingsOpener settings(workspace());
  EXPECT_TRUE(pages.open(*WebPage::make("https://velunor.example/privacy")));
  EXPECT_TRUE(settings.open(SystemSettingsPane::microphone));
  EXPECT_TRUE(settings.open(SystemSettingsPane::accessibility));
  EXPECT_TRUE(settings.open(SystemSettingsPane::keyboard));
  EXPECT_EQ(world_.openedURLs(), (std::vector<std::string>{
                                     "https://velunor.example/privacy",
                                     "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone",
                                     "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                                     "x-apple.systempreferences:com.apple.Keyboard-Settings.extension",
                                 }));
  world_.refuseOpeningURLs(true);
  EXPECT_FALSE(settings.open(SystemSettingsPane::keyboard));
  EXPECT_FALSE(pages.open(*WebPage::make("https://velunor.example/terms")));
  EXPECT_EQ(world_.openedURLs().size(), 4u);
}

TEST_F(WorkspaceTest, ActivationObserversNeverDoubleAndCopiesShareTheirToken) {
  WorkspaceActivations activations(workspace());
  int first = 0;
  int second = 0;
  activations.start([&] { ++first; });
  activations.start([&] { ++second; });
  world_.user().focus(editor_);
  queue_.poll();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  // A copy stops the original's observation, and one stop leaves none.
  auto copy = activations;
  copy.stop();
  world_.user().focus(world_.own());
  queue_.poll();
  EXPECT_EQ(first, 1);
  activations.start([&] { ++second; });
  activations.start([&] { ++second; });
  activations.stop();
  world_.user().focus(editor_);
  queue_.poll();
  EXPECT_EQ(second, 0);
}

TEST_F(WorkspaceTest, LocaleAndTimeZoneChangesAreTheirOwnEvents) {
  auto changes = WorkspaceActivations::localeAndTimeZoneChanges(workspace());
  ASSERT_EQ(changes.size(), 2u);
  std::vector<DesktopEvent> heard;
  for (auto& change : changes) change.start([&heard, event = change.event()] { heard.push_back(event); });
  world_.tellDesktopEvent(DesktopEvent::timeZoneChanged);
  world_.tellDesktopEvent(DesktopEvent::applicationActivated);  // another event
  world_.tellDesktopEvent(DesktopEvent::localeChanged);
  queue_.poll();
  EXPECT_EQ(heard, (std::vector{DesktopEvent::timeZoneChanged, DesktopEvent::localeChanged}));
  EXPECT_EQ(changes[0].event(), DesktopEvent::localeChanged);
}

TEST_F(WorkspaceTest, DisruptionsNameSleepAndASessionThatGaveWay) {
  WorkspaceDisruptions disruptions(workspace());
  std::vector<SystemDisruption> heard;
  disruptions.start([&](SystemDisruption disruption) { heard.push_back(disruption); });
  disruptions.start([&](SystemDisruption) { ADD_FAILURE() << "a second start replaced the handler"; });
  world_.tellDesktopEvent(DesktopEvent::screenLocked);
  world_.tellDesktopEvent(DesktopEvent::willSleep);
  queue_.poll();
  EXPECT_EQ(heard, (std::vector{SystemDisruption::sessionResigned, SystemDisruption::sleep}));
  const auto copy = disruptions;
  disruptions.stop();
  world_.tellDesktopEvent(DesktopEvent::willSleep);
  queue_.poll();
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(WorkspaceTest, RunningApplicationsAnswerForTheirProcesses) {
  WorkspaceRunningApplications apps(workspace(), queue_);
  const auto editor = apps.process(editor_.pid());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(apps.process(999), nullptr);
  EXPECT_EQ(apps.bundleIdentifier(editor), "com.example.editor");
  EXPECT_EQ(apps.applicationName(editor), "Editor");
  EXPECT_TRUE(apps.same(editor, apps.process(editor_.pid())));
  EXPECT_FALSE(apps.same(editor, apps.process(world_.own().pid())));
  world_.user().focus(editor_);
  EXPECT_EQ(apps.frontmostPid(), editor_.pid());
  EXPECT_FALSE(apps.isTerminated(editor));
  world_.user().quit(editor_);
  EXPECT_TRUE(apps.isTerminated(editor));
  EXPECT_EQ(apps.frontmostPid(), world_.own().pid());
}

TEST_F(WorkspaceTest, TerminationWatchesCallOnceInAMainQueueTaskWhileHeld) {
  WorkspaceRunningApplications apps(workspace(), queue_);
  auto& quitter = world_.addApplication({"com.example.quitter", "Quitter", 502, {}});
  auto& kept = world_.addApplication({"com.example.kept", "Kept", 503, {}});
  const auto editor = apps.process(editor_.pid());
  const auto quitterProcess = apps.process(quitter.pid());
  const auto keptProcess = apps.process(kept.pid());

  // Already quit: once, in a task right after the watch begins.
  world_.user().quit(editor_);
  queue_.poll();
  int editorCalls = 0;
  const auto editorWatch = apps.observeTermination(editor, [&] { ++editorCalls; });
  EXPECT_EQ(editorCalls, 0);
  queue_.poll();
  EXPECT_EQ(editorCalls, 1);

  // Quits while watched; a released watch hears nothing.
  int quitterCalls = 0;
  int keptCalls = 0;
  const auto quitterWatch = apps.observeTermination(quitterProcess, [&] { ++quitterCalls; });
  auto keptWatch = apps.observeTermination(keptProcess, [&] { ++keptCalls; });
  queue_.poll();
  EXPECT_EQ(quitterCalls, 0);
  world_.user().quit(quitter);
  keptWatch.reset();
  world_.user().quit(kept);
  queue_.poll();
  EXPECT_EQ(quitterCalls, 1);
  EXPECT_EQ(keptCalls, 0);
  EXPECT_EQ(editorCalls, 1);
}

TEST_F(WorkspaceTest, TheFrontmostOtherApplication) {
  world_.user().focus(world_.own());
  EXPECT_EQ(WorkspaceMenuDestination::current(workspace()), std::nullopt);
  world_.user().focus(editor_);
  EXPECT_EQ(WorkspaceMenuDestination::current(workspace()), (ChosenApplication{"com.example.editor", "Editor"}));
  world_.user().quit(editor_);
  EXPECT_EQ(WorkspaceMenuDestination::current(workspace()), std::nullopt);
}

TEST(ChosenApplications, FromADesktopEntryAndItsFileName) {
  const ChosenApplication notes{"org.example.Notes", "Notes"};
  const struct {
    const char* what;
    std::optional<ApplicationEntry> entry;
    std::string fileName;
    std::optional<ChosenApplication> chosen;
  } rows[] = {
      {"no entry", std::nullopt, "Notes.desktop", std::nullopt},
      {"an empty identifier", ApplicationEntry{"", "Notes"}, "Notes.desktop", std::nullopt},
      {"the entry's name first", ApplicationEntry{"org.example.Notes", "Notes Pro"}, "Notes.desktop",
       ChosenApplication{"org.example.Notes", "Notes Pro"}},
      {"a blank name", ApplicationEntry{"org.example.Notes", " \t"}, "Notes.desktop", notes},
      {"a name of Unicode spaces", ApplicationEntry{"org.example.Notes", "\xE3\x80\x80\xC2\xA0"}, "Notes.desktop",
       notes},
      {"no name", ApplicationEntry{"org.example.Notes", std::nullopt}, "Notes.desktop", notes},
      {"a name is kept untrimmed", ApplicationEntry{"org.example.Notes", " Notes "}, "Other.desktop",
       ChosenApplication{"org.example.Notes", " Notes "}},
      {"only one .desktop is dropped", ApplicationEntry{"org.example.Notes", std::nullopt}, "Notes.desktop.desktop",
       ChosenApplication{"org.example.Notes", "Notes.desktop"}},
      {"nothing names it", ApplicationEntry{"org.example.Notes", ""}, ".desktop",
       ChosenApplication{"org.example.Notes", "org.example.Notes"}},
  };
  for (const auto& row : rows) EXPECT_EQ(ChosenApplication::from(row.entry, row.fileName), row.chosen) << row.what;
}

TEST_F(WorkspaceTest, TheChooserAsksForOneApplicationInTheApplicationsFolder) {
  OpenPanelApplicationChooser chooser(workspace());
  const auto choose = [&] {
    std::optional<std::optional<ChosenApplication>> answer;
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_), chooser.choose(),
                          [&](std::exception_ptr error, std::optional<ChosenApplication> chosen) {
                            EXPECT_FALSE(error);
                            answer = std::move(chosen);
                            queue_.stop();
                          });
    queue_.run();
    return answer.value();
  };
  world_.answerOpenPanel("/usr/share/applications/com.example.editor.desktop");
  EXPECT_EQ(choose(), (ChosenApplication{"com.example.editor", "Editor"}));
  world_.answerOpenPanel(std::nullopt);
  EXPECT_EQ(choose(), std::nullopt);
  world_.answerOpenPanel("/usr/share/applications/com.example.missing.desktop");
  EXPECT_EQ(choose(), std::nullopt);
  // Each log line begins with the time.
  EXPECT_EQ(std::count_if(world_.log().begin(), world_.log().end(),
                          [](const std::string& line) {
                            return line.ends_with(" open panel in file:///usr/share/applications");
                          }),
            3);

  WorkspaceApplicationNames names(workspace());
  EXPECT_EQ(names.name("com.example.editor"), "Editor");
  EXPECT_EQ(names.name("com.example.missing"), std::nullopt);
}

}  // namespace VelunorAgent::workspace_test

// This process's application: the terminate requests with their replies,
// the platform's events reaching the delegate from the main queue, the
// typed information dictionary, and the system's application reading its
// file, its folders and its signals.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "VelunorPlatform/Application/information_file.hpp"
#include "VelunorPlatform/Application/system_application.hpp"
#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorPlatform/Simulated/scripted_application.hpp"
#include "support/temporary_folder.hpp"

namespace VelunorPlatform::application_test {

using Simulated::ScriptedApplication;
using Entries = std::vector<std::string>;

// Writes down every entry it is called with, and answers as it is told.
class Delegate final : public ApplicationDelegate {
 public:
  void applicationWillFinishLaunching(Application&) override { entries.push_back("willFinishLaunching"); }
  void applicationDidFinishLaunching(Application& application) override {
    entries.push_back("didFinishLaunching");
    if (onLaunched) onLaunched(application);
  }
  TerminateReply applicationShouldTerminate(Application& application) override {
    entries.push_back("shouldTerminate");
    if (onTerminateAsked) onTerminateAsked(application);
    if (terminateAnswers.empty()) return TerminateReply::now;
    const auto answer = terminateAnswers.front();
    if (terminateAnswers.size() > 1) terminateAnswers.pop_front();
    return answer;
  }
  void applicationWillTerminate(Application&) override { entries.push_back("willTerminate"); }
  bool applicationShouldTerminateAfterLastWindowClosed(Application&) override {
    entries.push_back("afterLastWindowClosed");
    return terminateAfterLastWindow;
  }
  bool applicationShouldHandleReopen(Application&, bool hasVisibleWindows) override {
    entries.push_back(hasVisibleWindows ? "reopen(visible)" : "reopen(hidden)");
    return false;
  }
  void applicationDidBecomeActive(Application&) override { entries.push_back("didBecomeActive"); }
  void applicationWillResignActive(Application&) override { entries.push_back("willResignActive"); }

  Entries entries;
  // The answers to the coming requests; the last one stays.
  std::deque<TerminateReply> terminateAnswers;
  bool terminateAfterLastWindow = false;
  std::function<void(Application&)> onLaunched;
  std::function<void(Application&)> onTerminateAsked;
};

// The test's thread is the main thread.
struct ScriptedApp : ::testing::Test {
  ScriptedApp() {
    application.setDelegate(delegate);
    queue.poll();
  }

  MainQueue queue;
  ScriptedApplication application{queue};
  std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
};

TEST_F(ScriptedApp, TerminateRequestsAndTheirRepliesDecideWhenTheApplicationEnds) {
  using enum TerminateReply;
  // One step of a case: a request (the platform's terminate), or a reply.
  enum class Step { request, replyYes, replyNo };
  struct Case {
    const char* name;
    std::deque<TerminateReply> answers;
    std::vector<Step> steps;
    Entries entries;
    bool terminated;
    std::vector<TerminateReply> answered;
  };
  const Case cases[] = {
      {"now ends at once", {now}, {Step::request}, {"shouldTerminate", "willTerminate"}, true, {now}},
      {"cancel keeps running", {cancel}, {Step::request}, {"shouldTerminate"}, false, {cancel}},
      {"later waits for the reply", {later}, {Step::request}, {"shouldTerminate"}, false, {later}},
      {"later, then yes ends",
       {later},
       {Step::request, Step::replyYes},
       {"shouldTerminate", "willTerminate"},
       true,
       {later}},
      {"later, then no keeps running; a yes after it is out of turn",
       {later},
       {Step::request, Step::replyNo, Step::replyYes},
       {"shouldTerminate"},
       false,
       {later}},
      {"a second request during later asks again and one reply ends both",
       {later},
       {Step::request, Step::request, Step::replyYes, Step::replyYes},
       {"shouldTerminate", "shouldTerminate", "willTerminate"},
       true,
       {later, later}},
      {"a cancel during later leaves the first request waiting",
       {later, cancel},
       {Step::request, Step::request, Step::replyYes},
       {"shouldTerminate", "shouldTerminate", "willTerminate"},
       true,
       {later, cancel}},
      {"now during later ends at once",
       {later, now},
       {Step::request, Step::request, Step::replyYes},
       {"shouldTerminate", "shouldTerminate", "willTerminate"},
       true,
       {later, now}},
      {"a reply without a request does nothing", {now}, {Step::replyYes}, {}, false, {}},
      {"nothing is asked once ended",
       {now},
       {Step::request, Step::request},
       {"shouldTerminate", "willTerminate"},
       true,
       {now}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainQueue caseQueue;
    ScriptedApplication app(caseQueue);
    const auto recorder = std::make_shared<Delegate>();
    recorder->terminateAnswers = c.answers;
    app.setDelegate(recorder);
    // The test's thread is the main thread from here on.
    caseQueue.poll();
    std::vector<bool> replies;
    for (const auto step : c.steps) {
      if (step == Step::request) {
        const auto before = recorder->entries.size();
        app.raiseTerminateRequest();
        // The request is queued, as the platform's is: nothing is asked yet.
        EXPECT_EQ(recorder->entries.size(), before);
        caseQueue.poll();
      } else {
        replies.push_back(step == Step::replyYes);
        app.replyToApplicationShouldTerminate(step == Step::replyYes);
      }
    }
    EXPECT_EQ(recorder->entries, c.entries);
    EXPECT_EQ(app.isTerminated(), c.terminated);
    EXPECT_EQ(app.terminateAnswers(), c.answered);
    EXPECT_EQ(app.terminateReplies(), replies);
  }
}

TEST_F(ScriptedApp, ARequestIsAnsweredOnlyWhenTheMainQueueRuns) {
  delegate->terminateAnswers = {TerminateReply::later};
  application.terminate();
  EXPECT_TRUE(delegate->entries.empty());
  queue.poll();
  EXPECT_EQ(delegate->entries, Entries{"shouldTerminate"});
  EXPECT_TRUE(application.awaitsReply());
}

TEST_F(ScriptedApp, WithoutALiveDelegateARequestEndsAtOnce) {
  delegate.reset();
  application.raiseTerminateRequest();
  queue.poll();
  EXPECT_TRUE(application.isTerminated());
  EXPECT_EQ(application.terminateAnswers(), std::vector{TerminateReply::now});
}

TEST_F(ScriptedApp, PlatformEventsReachTheDelegateInOrderFromTheMainQueue) {
  application.raiseActivation();
  application.activate();  // already active: no second entry
  application.raiseResignation();
  application.raiseResignation();  // already inactive
  application.raiseReopen(true);
  application.raiseReopen(false);
  application.raiseLastWindowClosed();
  EXPECT_TRUE(delegate->entries.empty());
  queue.poll();
  EXPECT_EQ(delegate->entries, (Entries{"didBecomeActive", "willResignActive", "reopen(visible)", "reopen(hidden)",
                                        "afterLastWindowClosed"}));
  EXPECT_FALSE(application.isActive());
  EXPECT_EQ(application.reopenAnswers(), (std::vector{false, false}));
  // The last window closed, and the delegate keeps the process running.
  EXPECT_TRUE(application.terminateAnswers().empty());
  EXPECT_FALSE(application.isTerminated());
}

TEST_F(ScriptedApp, TheLastWindowClosedEndsTheApplicationWhenTheDelegateSaysSo) {
  delegate->terminateAfterLastWindow = true;
  delegate->terminateAnswers = {TerminateReply::now};
  application.raiseLastWindowClosed();
  queue.poll();
  EXPECT_EQ(delegate->entries, (Entries{"afterLastWindowClosed", "shouldTerminate", "willTerminate"}));
  EXPECT_TRUE(application.isTerminated());
}

TEST_F(ScriptedApp, RunLaunchesThenRunsTheQueueUntilALaterReplyFromAnotherThreadEndsIt) {
  delegate->terminateAnswers = {TerminateReply::later};
  delegate->onLaunched = [&](Application& app) {
    EXPECT_TRUE(app.setDesktopPresence(DesktopPresence::statusItemOnly));
    app.terminate();
  };
  delegate->onTerminateAsked = [&](Application& app) {
    queue.postBackground([&app] { app.replyToApplicationShouldTerminate(true); });
  };
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(delegate->entries,
            (Entries{"willFinishLaunching", "didFinishLaunching", "shouldTerminate", "willTerminate"}));
  EXPECT_EQ(application.terminateReplies(), std::vector{true});
  EXPECT_EQ(application.presencesSet(), std::vector{DesktopPresence::statusItemOnly});
  EXPECT_EQ(application.desktopPresence(), DesktopPresence::statusItemOnly);
}

TEST_F(ScriptedApp, EventsQueuedForAnApplicationThatIsGoneDoNothing) {
  {
    ScriptedApplication shortLived(queue);
    shortLived.setDelegate(delegate);
    shortLived.raiseActivation();
    shortLived.raiseTerminateRequest();
    shortLived.finishLaunching();
  }
  queue.poll();
  EXPECT_TRUE(delegate->entries.empty());
}

TEST(InformationDictionaries, ATypedReadFindsOnlyAValueOfItsKind) {
  const ApplicationInformation info(PreferenceTable{
      {"Text", PreferenceValue::text("https://example.com")},
      {"Number", PreferenceValue::integer(42)},
      {"Flag", PreferenceValue::boolean(true)},
  });
  EXPECT_EQ(info.value<std::string>("Text"), "https://example.com");
  EXPECT_EQ(info.value<std::int64_t>("Number"), 42);
  EXPECT_EQ(info.value<bool>("Flag"), true);
  // A key of another kind counts as missing, as does a missing key.
  EXPECT_EQ(info.value<std::string>("Number"), std::nullopt);
  EXPECT_EQ(info.value<std::int64_t>("Text"), std::nullopt);
  EXPECT_EQ(info.value<std::string>("Flag"), std::nullopt);
  EXPECT_EQ(info.value<std::string>("Missing"), std::nullopt);
}

TEST(InformationDictionaries, TheBundleIdentifierIsTheIdentifierKeyHoldingAText) {
  MainQueue queue;
  struct Case {
    const char* name;
    PreferenceTable entries;
    std::optional<std::string> identifier;
  };
  const Case cases[] = {
      {"a text", {{"CFBundleIdentifier", PreferenceValue::text("com.velunor.app")}}, "com.velunor.app"},
      {"a number", {{"CFBundleIdentifier", PreferenceValue::integer(7)}}, std::nullopt},
      {"missing", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedApplication application(queue, ApplicationInformation(c.entries));
    EXPECT_EQ(application.bundleIdentifier(), c.identifier);
  }
}

struct SystemApp : ::testing::Test {
  testing::TemporaryFolder folder;
  std::string executable = (folder.path() / "velunor").string();
  std::string infoFile = informationFileBeside(executable);
  MainQueue queue;
};

TEST_F(SystemApp, ReadsItsInformationFromTheFileBesideTheExecutable) {
  EXPECT_EQ(infoFile, executable + ".info");
  {
    FileUserDefaults writer(infoFile);
    writer.setObject("CFBundleIdentifier", PreferenceValue::text("com.velunor.app"));
    writer.setInteger("AccountPageURL", 5);
    writer.setBool("VelunorUpdateRequireSignedFeed", true);
  }
  SystemApplication application(queue, infoFile, {});
  EXPECT_EQ(application.bundleIdentifier(), "com.velunor.app");
  EXPECT_EQ(application.information().value<std::int64_t>("AccountPageURL"), 5);
  EXPECT_EQ(application.information().value<std::string>("AccountPageURL"), std::nullopt);
  EXPECT_EQ(application.information().value<bool>("VelunorUpdateRequireSignedFeed"), true);
}

TEST_F(SystemApp, AMissingOrDamagedInformationFileIsEmptyAndIsLeftAlone) {
  EXPECT_EQ(SystemApplication(queue, infoFile, {}).information(), ApplicationInformation());
  std::ofstream(infoFile) << "not a defaults file\n";
  EXPECT_EQ(SystemApplication(queue, infoFile, {}).information(), ApplicationInformation());
  // The installation's information file is not the application's to move aside.
  EXPECT_TRUE(std::filesystem::exists(infoFile));
  EXPECT_FALSE(std::filesystem::exists(infoFile + ".damaged"));
}

TEST_F(SystemApp, TheFoldersAreTheUsersCacheAndDataFolders) {
  using Folders = std::vector<std::string>;
  struct Case {
    const char* name;
    ProcessEnvironment environment;
    Folders caches;
    Folders support;
  };
  const Case cases[] = {
      {"below the home folder", {{"HOME", "/home/ada"}}, {"/home/ada/.cache"}, {"/home/ada/.local/share"}},
      {"the folders the variables name",
       {{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "/var/cache/ada/"}, {"XDG_DATA_HOME", "/data/ada"}},
       {"/var/cache/ada/"},
       {"/data/ada"}},
      {"relative or empty variables are no places",
       {{"HOME", "/home/ada"}, {"XDG_CACHE_HOME", "cache"}, {"XDG_DATA_HOME", ""}},
       {"/home/ada/.cache"},
       {"/home/ada/.local/share"}},
      {"no home", {}, {}, {}},
      {"a relative home", {{"HOME", "ada"}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemApplication application(queue, infoFile, c.environment);
    EXPECT_EQ(application.userCacheFolders(), c.caches);
    EXPECT_EQ(application.userDataFolders(), c.support);
  }
}

TEST_F(SystemApp, TerminationAndInterruptionSignalsBecomeTerminateRequestsOnTheMainQueue) {
  SystemApplication application(queue, infoFile, {});
  const auto delegate = std::make_shared<Delegate>();
  delegate->terminateAnswers = {TerminateReply::later, TerminateReply::now};
  application.setDelegate(delegate);
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_EQ(std::raise(SIGINT), 0);
  // The handler did no more than wake the queue; the requests reach the
  // delegate once the queue runs, and the second one ends the run.
  EXPECT_TRUE(delegate->entries.empty());
  EXPECT_EQ(application.run(), 0);
  // Launching may come before or between the two.
  Entries termination;
  std::ranges::copy_if(delegate->entries, std::back_inserter(termination),
                       [](const std::string& entry) { return entry.ends_with("Terminate"); });
  EXPECT_EQ(termination, (Entries{"shouldTerminate", "shouldTerminate", "willTerminate"}));
  EXPECT_EQ(delegate->entries.size(), 5u);
}

TEST_F(SystemApp, ASignalSentToTheProcessWakesTheWaitingMainLoop) {
  SystemApplication application(queue, infoFile, {});
  const auto delegate = std::make_shared<Delegate>();
  // Sent once the loop waits, from another thread, to the whole process.
  delegate->onLaunched = [&](Application&) { queue.postBackground([] { ::kill(::getpid(), SIGTERM); }); };
  application.setDelegate(delegate);
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(delegate->entries,
            (Entries{"willFinishLaunching", "didFinishLaunching", "shouldTerminate", "willTerminate"}));
}

}  // namespace VelunorPlatform::application_test

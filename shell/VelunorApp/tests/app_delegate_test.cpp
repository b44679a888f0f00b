// The composition root on the simulated desktop: which of the three
// start-up outcomes a bundle and its cores lead to, what the core is told
// about this build, the routing of core events and shell callbacks, the
// token warm-up at launch and activation, and termination.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/core_events_objects.hpp"
#include "VelunorPlatform/Workspace/workspace.hpp"
#include "launched_app.hpp"
#include "leftover_queues.hpp"

namespace VelunorApp::app_delegate_test {
namespace {

using VelunorAgent::HoldToTalkKey;
using VelunorAgent::RegistrationStatus;
using VelunorCore::CoreEvent;
using VelunorCore::LocalPreferencesSnapshot;
using VelunorCore::ShellDestination;
using VelunorPlatform::DesktopPresence;
using VelunorPlatform::PreferenceTable;
using VelunorPlatform::PreferenceValue;
using VelunorPlatform::TerminateReply;

PreferenceTable without(PreferenceTable info, const std::string& key) {
  info.erase(key);
  return info;
}

PreferenceTable with(PreferenceTable info, const std::string& key, PreferenceValue value) {
  info.insert_or_assign(key, std::move(value));
  return info;
}

using Launch = testing::LaunchedApp;

TEST_F(Launch, EachBundleAndCoreFailureLeadsToItsOutcome) {
  enum class Outcome { withClient, clientLess, noCore };
  const struct {
    const char* name;
    PreferenceTable info;
    bool failWithClient;
    bool failWithoutClient;
    Outcome outcome;
    std::size_t clientAttempts;
  } cases[] = {
      {"a full bundle", serverBundle(), false, false, Outcome::withClient, 1},
      {"no origin", without(serverBundle(), "VelunorAPIOrigin"), false, false, Outcome::clientLess, 0},
      {"an origin that is a number", with(serverBundle(), "VelunorAPIOrigin", PreferenceValue::integer(443)), false,
       false, Outcome::clientLess, 0},
      {"a refused origin",
       with(serverBundle(), "VelunorAPIOrigin", PreferenceValue::text(std::string("http://api.velunor.test"))), false,
       false, Outcome::clientLess, 0},
      {"no bundle identifier", without(serverBundle(), "CFBundleIdentifier"), false, false, Outcome::clientLess, 0},
      // The client's ports form no device-key address from it.
      {"a bundle identifier with a space",
       with(serverBundle(), "CFBundleIdentifier", PreferenceValue::text(std::string("com.velunor app"))), false, false,
       Outcome::clientLess, 0},
      {"no short version", without(serverBundle(), "CFBundleShortVersionString"), false, false, Outcome::clientLess, 0},
      {"a failing core", serverBundle(), true, false, Outcome::clientLess, 1},
      {"no core at all", serverBundle(), true, true, Outcome::noCore, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row is a launch of its own.
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.outcomes_->failWithClient = row.failWithClient;
    app.outcomes_->failWithoutClient = row.failWithoutClient;
    app.launch(row.info);
    const auto& delegate = *app.delegate_;
    EXPECT_EQ(app.outcomes_->configs.size(), row.clientAttempts);
    switch (row.outcome) {
      case Outcome::withClient:
        ASSERT_TRUE(delegate.core());
        EXPECT_TRUE(delegate.core()->hasClient());
        EXPECT_EQ(app.outcomes_->clientLessAttempts, 0);
        break;
      case Outcome::clientLess:
        ASSERT_TRUE(delegate.core());
        EXPECT_FALSE(delegate.core()->hasClient());
        break;
      case Outcome::noCore:
        EXPECT_FALSE(delegate.core());
        EXPECT_FALSE(delegate.dictation());
        // Nothing may be written anywhere without a core.
        EXPECT_FALSE(delegate.applicationPolicy()->check("com.apple.TextEdit", {}));
        break;
    }
    if (delegate.core()) {
      EXPECT_EQ(app.core()->told().starts, 1);
    }
    // Built whatever the outcome.
    EXPECT_TRUE(delegate.identity());
    EXPECT_TRUE(delegate.dictationPorts());
    EXPECT_TRUE(delegate.hotkey());
    EXPECT_TRUE(delegate.updates());
    // A first launch keeps the taskbar for its setup window; without a core
    // there is no setup to show.
    EXPECT_EQ(app.application_.desktopPresence(),
              row.outcome == Outcome::noCore ? DesktopPresence::statusItemOnly : DesktopPresence::windowed);
    // Launch shows nothing and says nothing.
    EXPECT_TRUE(app.log_.lines().empty());
  }
}

TEST_F(Launch, TheCoreIsToldTheBundlesFactsAndLinksAsTheyAre) {
  host_.setOperatingSystemVersion({14, 0, 0});
  auto info = serverBundle();
  info.insert_or_assign("AccountPageURL", PreferenceValue::integer(7));
  info.insert_or_assign("PrivacyNoticeURL", PreferenceValue::text(std::string("https://velunor.test/privacy")));
  launch(info);
  ASSERT_EQ(outcomes_->configs.size(), 1u);
  const auto& config = outcomes_->configs.front();
  EXPECT_EQ(config.origin, kOrigin);
  EXPECT_EQ(config.agentVersion, "1.4.0");
  EXPECT_EQ(config.bundleIdentifier, kBundle);
  EXPECT_EQ(config.cachesDirectory, caches_);
  EXPECT_EQ(config.applicationSupportDirectory, support_);
  EXPECT_EQ(config.platform, VelunorCore::CopyPlatform::macos);
  // A number is no link, a missing key none, and terms are never given.
  EXPECT_EQ(config.links,
            (VelunorCore::CoreLinks{std::nullopt, "https://velunor.test/privacy", std::nullopt, std::nullopt}));
  EXPECT_EQ(config.build, (VelunorCore::BuildFacts{"1.4.0", "140", "14.0.0"}));
}

TEST_F(Launch, WithoutAnApplicationSupportFolderTheQueuesStayInMemory) {
  application_.setApplicationSupportDirectories({});
  launch();
  ASSERT_EQ(outcomes_->configs.size(), 1u);
  EXPECT_EQ(outcomes_->configs.front().applicationSupportDirectory, std::nullopt);
}

TEST_F(Launch, ALaunchWithoutAServerClientErasesTheLeftoverQueues) {
  const struct {
    const char* name;
    PreferenceTable info;
    bool noCore;
    bool erased;
  } cases[] = {
      {"a client-less core", without(serverBundle(), "VelunorAPIOrigin"), false, true},
      {"no core", without(serverBundle(), "VelunorAPIOrigin"), true, true},
      {"no bundle identifier", without(without(serverBundle(), "VelunorAPIOrigin"), "CFBundleIdentifier"), false,
       false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.outcomes_->failWithoutClient = row.noCore;
    const auto files = testing::plantLeftoverQueues(app.support_, kBundle);
    app.launch(row.info);
    app.drainBackground();
    for (const auto& file : files) EXPECT_EQ(std::filesystem::exists(file), !row.erased) << file;
  }
}

TEST_F(Launch, ACompletedSetupLeavesTheTaskbarBeforeLaunchFinishes) {
  for (const bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "setup complete" : "first launch");
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    if (complete) app.completeSetup();
    app.launch();
    // Before launch finishes when set up; a first launch asks for the taskbar
    // only as its setup window opens.
    const std::vector<DesktopPresence> expected =
        complete ? std::vector{DesktopPresence::statusItemOnly} : std::vector{DesktopPresence::windowed};
    EXPECT_EQ(app.application_.presencesSet(), expected);
  }
}

TEST_F(Launch, DiagnosticsLiveOnlyWhenTheBundleDeclaresThemAndTheCoreKeepsThem) {
  const auto declared = [](PreferenceTable info, const char* value) {
    return with(std::move(info), "VelunorReliabilityDiagnostics", PreferenceValue::text(value));
  };
  const struct {
    const char* name;
    PreferenceTable info;
    bool kept;
  } cases[] = {
      {"available", declared(serverBundle(), "available"), true},
      {"another letter case", declared(serverBundle(), "Available"), false},
      {"not declared", serverBundle(), false},
      // A core without a server client has no reliability handle to attach.
      {"no client", declared(without(serverBundle(), "VelunorAPIOrigin"), "available"), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : testing::LaunchedApp {
      void TestBody() override {}
    } app;
    app.launch(row.info);
    EXPECT_EQ(app.delegate_->reliability() != nullptr, row.kept);
    ASSERT_TRUE(app.delegate_->dictationPorts());
  }
}

// Events as the core sends them: on a thread of its own, through the
// observer of the dictation ports.
struct Events : testing::LaunchedApp {
  void send(const CoreEvent& event) {
    std::thread core([&] { ASSERT_TRUE(delegate_->dictationPorts()->observer()->onEvent(event)); });
    core.join();
    settle();
  }
  static CoreEvent started() {
    return {CoreEvent::started{VelunorCore::DictationAttemptId{1},
                               {VelunorCore::RequestedOperation::insert, {}, {}, true}}};
  }
  static CoreEvent progress(VelunorCore::ReliabilityStage stage) {
    return {CoreEvent::attemptProgress{{VelunorCore::DictationAttemptId{1}, stage, "session-1", false}}};
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> texts;
    for (const auto& line : log_.lines()) {
      EXPECT_EQ(line.subsystem, "app.velunor.mac");
      EXPECT_EQ(line.category, "DictationConnection");
      texts.push_back(line.text);
    }
    return texts;
  }
};

TEST_F(Events, AConnectionIsLoggedOnlyWhileBothFlagsAreOn) {
  using namespace std::chrono_literals;
  for (const bool privacySeen : {false, true}) {
    SCOPED_TRACE(privacySeen ? "privacy seen" : "privacy not seen");
    struct Row : Events {
      void TestBody() override {}
    } app;
    app.launch();
    app.delegate_->preferences()->setReliabilityDiagnostics(true);
    app.delegate_->preferences()->setPrivacySeen(privacySeen);
    app.send(started());
    app.world_.clock().advance(120ms);
    app.send(progress(VelunorCore::ReliabilityStage::connection));
    app.world_.clock().advance(45ms);
    app.send(progress(VelunorCore::ReliabilityStage::transcription));
    if (privacySeen) {
      EXPECT_EQ(app.lines(), (std::vector<std::string>{"Dictation opening: ready after 120 ms",
                                                       "Dictation acceptance: accepted after 45 ms"}));
    } else {
      EXPECT_TRUE(app.lines().empty());
    }
    EXPECT_EQ(app.delegate_->connection()->openStage(), std::nullopt);
  }
}

TEST_F(Events, AnEventAfterTheDelegateIsGoneIsDropped) {
  launch();
  const auto observer = delegate_->dictationPorts()->observer();
  quitAndWait();
  delegate_.reset();
  ASSERT_TRUE(observer->onEvent(started()));
  settle();
  EXPECT_TRUE(log_.lines().empty());
}

// The warm-up of the access token, watched at the authentication service.
struct TokenAtLaunch : testing::LaunchedApp {
  std::size_t tokenReads() const {
    std::size_t reads = 0;
    for (const auto& call : service_.calls()) reads += call == "sessionToken" ? 1 : 0;
    return reads;
  }
};

TEST_F(TokenAtLaunch, ASignedInUserWithSetupCompleteGetsOneTokenReadAtATime) {
  completeSetup();
  signIn();
  service_.hold("sessionToken");
  launch();
  EXPECT_TRUE(delegate_->tokenWarmup()->running());
  EXPECT_EQ(service_.waiting("sessionToken"), 1u);
  // Activation during the warm-up starts no second one.
  application_.raiseActivation();
  settle();
  EXPECT_EQ(service_.waiting("sessionToken"), 1u);
  service_.release("sessionToken");
  settle();
  EXPECT_FALSE(delegate_->tokenWarmup()->running());
  EXPECT_EQ(tokenReads(), 1u);
  // Once it ended, the next activation warms again.
  application_.raiseResignation();
  application_.raiseActivation();
  settle();
  EXPECT_EQ(tokenReads(), 2u);
}

TEST_F(TokenAtLaunch, NoTokenIsAskedWithoutASignedInUserSetupOrClient) {
  const struct {
    const char* name;
    bool setup;
    bool signedIn;
    PreferenceTable info;
  } cases[] = {
      {"signed out", true, false, serverBundle()},
      {"setup not complete", false, true, serverBundle()},
      {"no client", true, true, without(serverBundle(), "VelunorAPIOrigin")},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    struct Row : TokenAtLaunch {
      void TestBody() override {}
    } app;
    if (row.setup) app.completeSetup();
    if (row.signedIn) app.signIn();
    app.launch(row.info);
    app.application_.raiseActivation();
    app.settle();
    EXPECT_EQ(app.tokenReads(), 0u);
    EXPECT_FALSE(app.delegate_->tokenWarmup()->running());
  }
}

using Termination = testing::LaunchedApp;

TEST_F(Termination, QuittingTwiceShutsTheCoreDownOnceAndRepliesOnce) {
  launch();
  application_.raiseTerminateRequest();
  // The delegate's own quit action is the same standard request.
  delegate_->quit();
  queue_.run();
  EXPECT_EQ(application_.terminateAnswers(), (std::vector{TerminateReply::later, TerminateReply::later}));
  EXPECT_EQ(application_.terminateReplies(), (std::vector{true}));
  EXPECT_TRUE(application_.isTerminated());
  EXPECT_TRUE(delegate_->terminationStarted());
  // The orderly shutdown, and the will-terminate one the core ignores.
  EXPECT_EQ(core()->told().shutdowns, 2);
}

TEST_F(Termination, QuittingDuringAWarmupDoesNotWaitForIt) {
  completeSetup();
  signIn();
  service_.hold("sessionToken");
  launch();
  ASSERT_TRUE(delegate_->tokenWarmup()->running());
  quitAndWait();
  EXPECT_EQ(application_.terminateReplies(), (std::vector{true}));
  service_.release("sessionToken");
  settle();
  EXPECT_FALSE(delegate_->tokenWarmup()->running());
}

TEST_F(Termination, WithoutACoreTheApplicationEndsAtOnce) {
  outcomes_->failWithClient = true;
  outcomes_->failWithoutClient = true;
  launch();
  application_.raiseTerminateRequest();
  settle();
  EXPECT_EQ(application_.terminateAnswers(), (std::vector{TerminateReply::now}));
  EXPECT_TRUE(application_.isTerminated());
  EXPECT_FALSE(delegate_->terminationStarted());
}

TEST_F(Termination, TheLastWindowClosingOrAReopenLeavesTheProcessRunning) {
  launch();
  application_.raiseLastWindowClosed();
  application_.raiseReopen(false);
  settle();
  EXPECT_FALSE(application_.isTerminated());
  EXPECT_TRUE(application_.terminateAnswers().empty());
  // The platform's own reopening is suppressed.
  EXPECT_EQ(application_.reopenAnswers(), (std::vector{false}));
}

using Routing = testing::LaunchedApp;

TEST_F(Routing, TheMicrophoneSettingsRequestOpensItsPaneAndTheKeyboardsNothing) {
  launch();
  delegate_->navigator()->navigate(ShellDestination::keyboardSettings);
  settle();
  EXPECT_TRUE(world_.openedURLs().empty());
  delegate_->navigator()->navigate(ShellDestination::microphoneSettings);
  settle();
  ASSERT_EQ(world_.openedURLs().size(), 1u);
  EXPECT_TRUE(world_.openedURLs().front().ends_with("Privacy_Microphone")) << world_.openedURLs().front();
}

TEST_F(Routing, TheCoreLearnsTheHoldKeyAtLaunchAndAtEachChange) {
  completeSetup();
  launch();
  const auto& preferences = delegate_->preferences();
  // Stored through the core's preferences, which tell the shell of it.
  preferences->setHoldToTalkKeys({*HoldToTalkKey::fromRawValue("rightOption"), *HoldToTalkKey::fromRawValue("fn")});
  settle();
  preferences->setHoldToTalkKeys({});
  settle();
  EXPECT_EQ(core()->told().snapshots, (std::vector<LocalPreferencesSnapshot>{{"fn"}, {"rightOption"}, {std::nullopt}}));
}

TEST_F(Routing, ALocaleOrTimeZoneChangeReachesTheCore) {
  launch();
  world_.tellDesktopEvent(VelunorPlatform::DesktopEvent::localeChanged);
  world_.tellDesktopEvent(VelunorPlatform::DesktopEvent::timeZoneChanged);
  settle();
  EXPECT_EQ(core()->told().localeChanges, 2);
}

TEST_F(Routing, TheRegistrationStatusTellsTheCoreWhetherTheUserSignedOut) {
  launch(with(serverBundle(), "VelunorReliabilityDiagnostics", PreferenceValue::text(std::string("available"))));
  const auto& report = delegate_->hotkey()->onStatusChange();
  report(RegistrationStatus{RegistrationStatus::registered{*HoldToTalkKey::fromRawValue("fn")}});
  report(RegistrationStatus{RegistrationStatus::signedOut{}});
  EXPECT_EQ(core()->told().registrations, (std::vector{false, true}));
}

}  // namespace
}  // namespace VelunorApp::app_delegate_test

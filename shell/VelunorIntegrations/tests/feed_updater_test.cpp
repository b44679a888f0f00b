// The update service over the scripted update framework: what each of the
// framework's requests and questions turns into, and what the shell answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorIntegrations/feed_updater.hpp"
#include "VelunorPlatform/Simulated/scripted_updates.hpp"
#include "update_bundle.hpp"

namespace VelunorIntegrations::feed_updater_test {

using VelunorIntegrations::testing::configuredBundle;
using VelunorPlatform::PlatformError;
using VelunorPlatform::PreferenceTable;
using VelunorPlatform::UpdateCheckKind;
using VelunorPlatform::UpdateItem;
using VelunorPlatform::UpdateItemStage;
using VelunorPlatform::Simulated::ScriptedUpdater;
using VelunorPlatform::Simulated::ScriptedUpdaters;
using VelunorShellSupport::AppUpdating;
using VelunorShellSupport::UpdateFailure;
using VelunorShellSupport::UpdateRelaunchGate;
using VelunorShellSupport::UpdateState;
using VelunorShellSupport::UpdateVersion;
namespace Domain = VelunorPlatform::ErrorDomain;

using Answers = std::vector<std::string>;

const UpdateItem item{"2.0", "200", "Faster start.\n\n  Smaller download. ", false};
const UpdateVersion v2{"2.0", "200"};
constexpr std::int64_t checkedAt = 1'766'000'000'000;

struct FeedFixture : ::testing::Test {
  bool busy = false;
  UpdateRelaunchGate gate{[this] { return busy; }};
  ScriptedUpdaters framework;
  const std::string bundle = "/Applications/Velunor.app";
  std::vector<UpdateState> states;

  FeedFixture() { framework.plantBundle(bundle, configuredBundle()); }

  std::shared_ptr<AppUpdating> live(const PreferenceTable& information = configuredBundle()) {
    auto updates = FeedUpdater::live(information, gate, framework, bundle);
    updates->observe([this](const UpdateState& state) { states.push_back(state); });
    return updates;
  }
  std::shared_ptr<ScriptedUpdater> updater() const { return framework.updater(); }
};

TEST_F(FeedFixture, AnUnconfiguredBundleMakesNoUpdater) {
  auto information = configuredBundle();
  information.erase(std::string(VelunorPlatform::UpdateInformationKey::requireSignedFeed));
  const auto updates = live(information);
  EXPECT_TRUE(std::dynamic_pointer_cast<VelunorShellSupport::DisabledUpdates>(updates));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::off{VelunorShellSupport::UpdateOff::notConfigured}}));
  EXPECT_EQ(framework.updatersMade(), 0u);
}

// A framework of a system that keeps its programs up to date itself, as a
// package manager does.
struct NoUpdaters final : VelunorPlatform::Updaters {
  std::shared_ptr<VelunorPlatform::Updater> makeUpdater(const std::string&, const std::string&,
                                                        std::weak_ptr<VelunorPlatform::UpdateUserDriver>,
                                                        std::weak_ptr<VelunorPlatform::UpdaterDelegate>) override {
    ++asked;
    return nullptr;
  }
  int asked = 0;
};

TEST_F(FeedFixture, AFrameworkThatMakesNoUpdaterLeavesUpdatesOffThoughTheBundleConfiguresThem) {
  NoUpdaters none;
  const auto updates = FeedUpdater::live(configuredBundle(), gate, none, bundle);
  EXPECT_EQ(none.asked, 1);
  EXPECT_TRUE(std::dynamic_pointer_cast<VelunorShellSupport::DisabledUpdates>(updates));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::off{VelunorShellSupport::UpdateOff::notConfigured}}));
}

TEST_F(FeedFixture, AConfiguredBundleStartsTheUpdaterOfTheMainBundle) {
  const auto updates = live();
  ASSERT_TRUE(std::dynamic_pointer_cast<FeedUpdater>(updates));
  EXPECT_EQ(framework.updatersMade(), 1u);
  EXPECT_EQ(framework.lastBundles(), std::pair(bundle, bundle));
  const auto made = updater();
  EXPECT_EQ(made->starts(), 1u);
  // The framework read the bundle's keys itself.
  EXPECT_EQ(made->feedURL(), "https://updates.velunor.example/production.appcast.xml");
  EXPECT_EQ(made->publicKey(), VelunorIntegrations::testing::signingKey);
  EXPECT_TRUE(made->verifiesBeforeExtraction());
  EXPECT_TRUE(made->requiresSignedFeed());
  EXPECT_EQ(made->backgroundChecks(), 1u);
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::idle{}}));
}

TEST_F(FeedFixture, ChecksInTheBackgroundAtStartOnlyWhenAutomaticAndIdle) {
  const struct {
    bool automaticChecks;
    bool isSessionRunning;
    std::size_t checks;
  } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
  for (const auto& row : cases) {
    const auto updates = FeedUpdater::make(gate, framework, bundle);
    updater()->setChecksAutomatically(row.automaticChecks);
    updater()->setSessionRunning(row.isSessionRunning);
    updates->start();
    EXPECT_EQ(updater()->backgroundChecks(), row.checks) << row.automaticChecks << row.isSessionRunning;
  }
}

TEST_F(FeedFixture, AStartFailureShowsAndChecksWaitForTheFramework) {
  // The framework reads its own copy of the keys: here it finds none.
  framework.plantBundle(bundle, {});
  const auto updates = live();
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::failed{{UpdateFailure::feedRejected{}}}}));
  EXPECT_EQ(updater()->backgroundChecks(), 0u);

  updater()->setCanCheck(false);
  updates->checkNow();
  EXPECT_EQ(updater()->userChecks(), 0u);
  updater()->setCanCheck(true);
  updates->checkNow();
  EXPECT_EQ(updater()->userChecks(), 1u);

  const auto other = FeedUpdater::make(gate, framework, bundle);
  updater()->failStart(
      PlatformError(std::string(Domain::updates), 2001, PlatformError(std::string(Domain::urlLoading), -1009)));
  other->start();
  EXPECT_EQ(other->state(), (UpdateState{UpdateState::failed{{UpdateFailure::offline{}}}}));

  // A plain feed the framework refuses by itself.
  framework.plantBundle(bundle, configuredBundle("http://updates.velunor.example/production.appcast.xml"));
  const auto plain = FeedUpdater::make(gate, framework, bundle);
  plain->start();
  EXPECT_EQ(plain->state(), (UpdateState{UpdateState::failed{{UpdateFailure::feedRejected{}}}}));
  EXPECT_EQ(updater()->feedURL(), "http://updates.velunor.example/production.appcast.xml");
}

TEST_F(FeedFixture, AnInformationOnlyItemIsDismissedAndChangesNothing) {
  const auto updates = live();
  UpdateItem notice = item;
  notice.informationOnly = true;
  ASSERT_TRUE(updater()->findUpdate(notice, {UpdateItemStage::notDownloaded, false}));
  EXPECT_EQ(updater()->answers(), (Answers{"dismiss 2.0"}));
  EXPECT_TRUE(states.empty());
}

TEST_F(FeedFixture, ABackgroundFindWaitsForInstallNow) {
  const auto updates = live();
  EXPECT_FALSE(updates->automaticallyInstalls());
  ASSERT_TRUE(updater()->beginCheck(UpdateCheckKind::background));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::checking{}}));
  updater()->findUpdate(item, {UpdateItemStage::notDownloaded, false});
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::available{v2}}));
  EXPECT_TRUE(updater()->answers().empty());

  updates->installNow();
  EXPECT_EQ(updater()->answers(), (Answers{"install 2.0"}));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::downloading{v2}}));
}

TEST_F(FeedFixture, AUserCheckDownloadsAtOnce) {
  const auto updates = live();
  updater()->beginCheck(UpdateCheckKind::userInitiated);
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::checking{}}));
  updater()->findUpdate(item, {UpdateItemStage::notDownloaded, true});
  EXPECT_EQ(updater()->answers(), (Answers{"install 2.0"}));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::downloading{v2}}));
}

TEST_F(FeedFixture, AnAutomaticUpdateInstallsOnQuitOnceTheDictationEnds) {
  const auto updates = live();
  updates->setAutomaticallyInstalls(true);
  EXPECT_TRUE(updater()->downloadsAutomatically());
  EXPECT_TRUE(updates->automaticallyInstalls());
  updater()->setLastCheckDate(checkedAt);

  updater()->beginCheck(UpdateCheckKind::background);
  updater()->findUpdate(item, {UpdateItemStage::notDownloaded, false});
  ASSERT_TRUE(updater()->download(item));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::downloading{v2}}));
  EXPECT_EQ(updater()->lastDownloadRequest()->url, "https://updates.invalid/200.zip");

  busy = true;
  EXPECT_TRUE(updater()->installOnQuit(item));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::ready{v2, "Faster start. Smaller download."}}));
  EXPECT_EQ(updater()->answers(), (Answers{"install 2.0"}));

  busy = false;
  gate.busyChanged();
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::installing{v2}}));
  EXPECT_EQ(updater()->answers(), (Answers{"install 2.0", "install now 2.0"}));

  updater()->installedAndRelaunched();
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::idle{checkedAt}}));
  EXPECT_EQ(updater()->answers().back(), "acknowledged relaunch");
  EXPECT_EQ(states, (std::vector<UpdateState>{{UpdateState::checking{}},
                                              {UpdateState::downloading{v2}},
                                              {UpdateState::ready{v2, "Faster start. Smaller download."}},
                                              {UpdateState::installing{v2}},
                                              {UpdateState::idle{checkedAt}}}));
}

TEST_F(FeedFixture, AReadyUpdateInstallsAndTheFrameworkReportsIt) {
  const auto updates = live();
  updater()->beginCheck(UpdateCheckKind::userInitiated);
  updater()->findUpdate(item, {UpdateItemStage::notDownloaded, true});
  updater()->download(item);
  updater()->readyToInstall();
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::installing{v2}}));
  EXPECT_EQ(updater()->answers(), (Answers{"install 2.0", "install 2.0"}));
  updater()->install(true);
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::installing{v2}}));
  updater()->installationDismissed();
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::idle{}}));
}

TEST_F(FeedFixture, TheRelaunchWaitsOnlyForARunningDictation) {
  const auto updates = live();
  EXPECT_FALSE(updater()->askToPostponeRelaunch(item));
  EXPECT_TRUE(updater()->answers().empty());

  busy = true;
  EXPECT_TRUE(updater()->askToPostponeRelaunch(item));
  gate.busyChanged();
  EXPECT_TRUE(updater()->answers().empty());
  busy = false;
  gate.busyChanged();
  EXPECT_EQ(updater()->answers(), (Answers{"continue 2.0"}));
}

TEST_F(FeedFixture, PolicyQuestionsAreAnsweredWithoutAsking) {
  const auto updates = live();
  ASSERT_TRUE(updater()->askPermission());
  EXPECT_EQ(updater()->answers(), (Answers{"checks on, profile off"}));
  EXPECT_EQ(updater()->askShouldPrompt(), false);
  EXPECT_EQ(updater()->askAllowedChannels(), std::set<std::string>{});
  EXPECT_TRUE(states.empty());
}

TEST_F(FeedFixture, NoUpdateAndErrorsEndTheCycle) {
  const auto updates = live();
  updater()->setLastCheckDate(checkedAt);
  updater()->beginCheck(UpdateCheckKind::userInitiated);
  updater()->findNoUpdate();
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::idle{checkedAt}}));
  updater()->finishCycle(PlatformError(std::string(Domain::updates), 1001));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::idle{checkedAt}}));

  updater()->beginCheck(UpdateCheckKind::background);
  updater()->failWith(PlatformError(std::string(Domain::updates), 3001));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::failed{{UpdateFailure::archiveRejected{}}}}));
  updater()->finishCycle(std::nullopt);
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::failed{{UpdateFailure::archiveRejected{}}}}));
  EXPECT_EQ(updater()->answers(), (Answers{"acknowledged no update", "acknowledged error"}));

  updater()->beginCheck(UpdateCheckKind::background);
  updater()->finishCycle(PlatformError(std::string(Domain::updates), 4006));
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::failed{{UpdateFailure::downgradeRefused{}}}}));
}

TEST_F(FeedFixture, TheServiceKeepsItsDriverAndDelegateForTheUpdater) {
  auto updates = live();
  const auto made = updater();
  EXPECT_TRUE(made->beginCheck(UpdateCheckKind::background));
  EXPECT_TRUE(made->findNoUpdate());
  updates.reset();
  EXPECT_FALSE(made->beginCheck(UpdateCheckKind::background));
  EXPECT_FALSE(made->findNoUpdate());
}

// A framework that makes no updater.
struct NoUpdaterFramework final : VelunorPlatform::Updaters {
  std::shared_ptr<VelunorPlatform::Updater> makeUpdater(const std::string&, const std::string&,
                                                        std::weak_ptr<VelunorPlatform::UpdateUserDriver>,
                                                        std::weak_ptr<VelunorPlatform::UpdaterDelegate>) override {
    return nullptr;
  }
};

TEST_F(FeedFixture, WithoutAnUpdaterEveryCommandIsANoOp) {
  NoUpdaterFramework none;
  const auto updates = FeedUpdater::make(gate, none, bundle);
  updates->start();
  updates->setAutomaticallyInstalls(true);
  updates->checkNow();
  updates->installNow();
  EXPECT_FALSE(updates->automaticallyInstalls());
  EXPECT_EQ(updates->state(), (UpdateState{UpdateState::idle{}}));
}

}  // namespace VelunorIntegrations::feed_updater_test

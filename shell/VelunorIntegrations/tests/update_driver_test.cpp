// The update state machine, the relaunch gate's hold on installs, the
// one-line summary and what each error chain means.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VelunorIntegrations/feed_error_table.hpp"
#include "VelunorIntegrations/update_driver.hpp"
#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorIntegrations::update_driver_test {

using VelunorPlatform::PlatformError;
using VelunorShellSupport::UpdateFailure;
using VelunorShellSupport::UpdateRelaunchGate;
using VelunorShellSupport::UpdateState;
using VelunorShellSupport::UpdateVersion;
namespace Domain = VelunorPlatform::ErrorDomain;

const UpdateVersion v2{"2.0", "200"};
const UpdateVersion v3{"3.0", "300"};

const char* choiceName(UpdateChoice choice) { return choice == UpdateChoice::install ? "install" : "dismiss"; }

// A driver behind a gate whose busy test is a switch, and a log of every
// reply and state change in the order they happened.
struct DriverFixture : ::testing::Test {
  bool busy = false;
  UpdateRelaunchGate gate{[this] { return busy; }};
  std::shared_ptr<UpdateDriver> driver = std::make_shared<UpdateDriver>(gate);
  std::vector<std::string> log;
  std::vector<UpdateState> states;

  DriverFixture() {
    driver->observe([this](const UpdateState& state) { states.push_back(state); });
  }

  UpdateDriver::Reply reply(std::string name) {
    return [this, name = std::move(name)](UpdateChoice choice) { log.push_back(name + " " + choiceName(choice)); };
  }
};

TEST_F(DriverFixture, ObserversHearEachChangeOnceInTheOrderTheyCame) {
  driver->observe([this](const UpdateState&) { log.push_back("second"); });
  driver->observe([this](const UpdateState&) { log.push_back("third"); });
  driver->setState({UpdateState::checking{}});
  driver->setState({UpdateState::checking{}});
  driver->setState({UpdateState::idle{}});  // the state it started in, but not the one it has
  EXPECT_EQ(states, (std::vector<UpdateState>{{UpdateState::checking{}}, {UpdateState::idle{}}}));
  EXPECT_EQ(log, (std::vector<std::string>{"second", "third", "second", "third"}));

  // Payloads count: another summary or date is another state.
  driver->setState({UpdateState::ready{v2, "a"}});
  driver->setState({UpdateState::ready{v2, "a"}});
  driver->setState({UpdateState::ready{v2, "b"}});
  driver->setState({UpdateState::idle{5}});
  driver->setState({UpdateState::idle{5}});
  driver->setState({UpdateState::failed{{UpdateFailure::other{1}}}});
  driver->setState({UpdateState::failed{{UpdateFailure::other{2}}}});
  EXPECT_EQ(states.size(), 7u);
}

TEST_F(DriverFixture, AFoundUpdateStepsByStageAndWhoAsked) {
  const struct {
    const char* name;
    UpdateStage stage;
    bool userInitiated;
    bool automatic;
    UpdateState state;
    std::vector<std::string> replies;
  } cases[] = {
      {"background, manual", UpdateStage::notDownloaded, false, false, {UpdateState::available{v2}}, {}},
      {"background, automatic",
       UpdateStage::notDownloaded,
       false,
       true,
       {UpdateState::downloading{v2}},
       {"found install"}},
      {"user, manual", UpdateStage::notDownloaded, true, false, {UpdateState::downloading{v2}}, {"found install"}},
      {"downloaded, automatic", UpdateStage::downloaded, false, true, {UpdateState::installing{v2}}, {"found install"}},
      {"installing, user", UpdateStage::installing, true, false, {UpdateState::installing{v2}}, {"found install"}},
      {"downloaded, manual", UpdateStage::downloaded, false, false, {UpdateState::available{v2}}, {}},
  };
  for (const auto& row : cases) {
    auto fresh = std::make_shared<UpdateDriver>(gate);
    log.clear();
    fresh->found(v2, "  Faster start.  ", row.stage, row.userInitiated, row.automatic, reply("found"));
    EXPECT_EQ(fresh->state(), row.state) << row.name;
    EXPECT_EQ(log, row.replies) << row.name;
    EXPECT_EQ(fresh->current(), (CurrentUpdate{v2, "Faster start."})) << row.name;
  }
}

TEST_F(DriverFixture, OnlyTheNewestFoundUpdateCanBeAccepted) {
  driver->found(v2, "", UpdateStage::notDownloaded, false, false, reply("older"));
  driver->observe([this](const UpdateState& state) {
    if (state == UpdateState{UpdateState::available{v3}}) log.push_back("available 3.0");
  });
  driver->found(v3, "", UpdateStage::notDownloaded, false, false, reply("newer"));
  EXPECT_EQ(log, (std::vector<std::string>{"older dismiss", "available 3.0"}));

  driver->installNow();
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::downloading{v3}}));
  EXPECT_EQ(log.back(), "newer install");
  // The reply was taken: a second installNow answers nothing.
  driver->installNow();
  EXPECT_EQ(log.size(), 3u);
}

TEST_F(DriverFixture, InstallNowActsOnlyOnAWaitingReply) {
  driver->installNow();
  EXPECT_TRUE(states.empty());
  driver->found(v2, "", UpdateStage::notDownloaded, true, false, reply("found"));
  driver->installNow();
  EXPECT_EQ(log, (std::vector<std::string>{"found install"}));
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::downloading{v2}}));
}

TEST_F(DriverFixture, InstallsWaitForTheDictationToEnd) {
  busy = true;
  driver->found(v2, "Faster.\nSmaller.", UpdateStage::downloaded, false, true, reply("found"));
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::ready{v2, "Faster. Smaller."}}));
  driver->readyToInstall(reply("ready"));
  EXPECT_TRUE(gate.isHolding());

  gate.busyChanged();  // still busy
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(gate.isHolding());

  busy = false;
  gate.busyChanged();
  EXPECT_EQ(log, (std::vector<std::string>{"found install", "ready install"}));
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::installing{v2}}));
  EXPECT_FALSE(gate.isHolding());
  gate.busyChanged();
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(DriverFixture, AnInstallOnQuitWaitsTooAndThenInstallsAtOnce) {
  busy = true;
  driver->willInstallOnQuit(v3, "\tFixes.", [this] { log.push_back("immediately"); });
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::ready{v3, "Fixes."}}));
  EXPECT_TRUE(log.empty());
  busy = false;
  gate.busyChanged();
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::installing{v3}}));
  EXPECT_EQ(log, (std::vector<std::string>{"immediately"}));
}

TEST_F(DriverFixture, AHeldInstallOutlivingTheDriverOnlyPassesTheAnswerOn) {
  busy = true;
  driver->found(v2, "", UpdateStage::downloaded, true, false, reply("found"));
  driver.reset();
  busy = false;
  gate.busyChanged();
  EXPECT_EQ(log, (std::vector<std::string>{"found install"}));
  EXPECT_EQ(states.size(), 1u);  // ready, and nothing after it
}

TEST_F(DriverFixture, ReadyWithoutAnUpdateInHandIsDismissed) {
  driver->readyToInstall(reply("ready"));
  EXPECT_EQ(log, (std::vector<std::string>{"ready dismiss"}));
  driver->downloadStarted(std::nullopt, "");
  EXPECT_TRUE(states.empty());
  driver->downloadStarted(v2, " New\r\n");
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::downloading{v2}}));
  EXPECT_EQ(driver->current(), (CurrentUpdate{v2, "New"}));
}

TEST_F(DriverFixture, DismissalSettlesOnlyStatesThatAskNothing) {
  const struct {
    const char* name;
    UpdateState before;
    bool settles;
  } cases[] = {
      {"idle", {UpdateState::idle{}}, true},
      {"checking", {UpdateState::checking{}}, true},
      {"downloading", {UpdateState::downloading{v2}}, true},
      {"installing", {UpdateState::installing{v2}}, true},
      {"off", {UpdateState::off{}}, true},
      {"available", {UpdateState::available{v2}}, false},
      {"ready", {UpdateState::ready{v2, "s"}}, false},
      {"failed", {UpdateState::failed{{UpdateFailure::offline{}}}}, false},
  };
  driver->setLastChecked([] { return std::optional<std::int64_t>(1'766'000'000'000); });
  for (const auto& row : cases) {
    driver->setCurrent(CurrentUpdate{v2, "s"});
    driver->setState(row.before);
    driver->dismissed();
    EXPECT_EQ(driver->state(), row.settles ? UpdateState{UpdateState::idle{1'766'000'000'000}} : row.before)
        << row.name;
    EXPECT_EQ(driver->current().has_value(), !row.settles) << row.name;
  }
}

TEST_F(DriverFixture, DismissalDropsAWaitingReplyUnanswered) {
  driver->found(v2, "", UpdateStage::notDownloaded, false, false, reply("found"));
  driver->dismissed();
  EXPECT_EQ(driver->state(), (UpdateState{UpdateState::available{v2}}));
  driver->installNow();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(driver->hasPendingChoice());
}

TEST_F(DriverFixture, ACycleEndsIdleOrFailed) {
  const struct {
    const char* name;
    std::optional<PlatformError> error;
    UpdateState state;
  } cases[] = {
      {"no error", std::nullopt, {UpdateState::idle{}}},
      {"no update", PlatformError(std::string(Domain::updates), 1001), {UpdateState::idle{}}},
      // Only the error itself says there was no update; beneath another
      // it is the deepest code, which no row names.
      {"no update beneath another error",
       PlatformError(std::string(Domain::updates), 1002, PlatformError(std::string(Domain::updates), 1001)),
       {UpdateState::failed{{UpdateFailure::other{1001}}}}},
      {"1001 of another domain", PlatformError("Elsewhere", 1001), {UpdateState::failed{{UpdateFailure::other{1001}}}}},
  };
  for (const auto& row : cases) {
    driver->setState({UpdateState::checking{}});
    driver->setCurrent(CurrentUpdate{v2, ""});
    driver->cycleFinished(row.error);
    EXPECT_EQ(driver->state(), row.state) << row.name;
  }
}

TEST(UpdateSummary, JoinsTheTrimmedNonEmptyLines) {
  const struct {
    std::string text;
    std::string line;
  } cases[] = {
      {"  Faster start.\r\n\r\n  Smaller\tdownload.  ", "Faster start. Smaller\tdownload."},
      {"", ""},
      {" \t\n\r\n\xE3\x80\x80", ""},
      {"a\vb\fc\rd", "a b c d"},
      {"a\xC2\x85"
       "b\xE2\x80\xA8"
       "c\xE2\x80\xA9"
       "d",
       "a b c d"},
      {"\xC2\xA0"
       "a\xE2\x80\x89",
       "a"},
      {"a\xE2\x80\x8B", "a\xE2\x80\x8B"},  // a zero-width space is no space separator
  };
  for (const auto& row : cases) EXPECT_EQ(UpdateDriver::oneLine(row.text), row.line) << row.text;
}

PlatformError chain(std::vector<std::pair<std::string_view, std::int64_t>> links) {
  auto error = PlatformError(std::string(links.back().first), links.back().second);
  for (auto link = links.rbegin() + 1; link != links.rend(); ++link) {
    error = PlatformError(std::string(link->first), link->second, error);
  }
  return error;
}

TEST(FeedErrorTable, ReadsTheWholeChain) {
  const auto updates = Domain::updates;
  const auto url = Domain::urlLoading;
  const struct {
    const char* name;
    PlatformError error;
    UpdateFailure failure;
  } cases[] = {
      {"not connected beneath a download error", chain({{updates, 2001}, {url, -1009}}), {UpdateFailure::offline{}}},
      {"timed out alone", chain({{url, -1001}}), {UpdateFailure::offline{}}},
      {"data not allowed", chain({{updates, 1002}, {url, -1020}}), {UpdateFailure::offline{}}},
      {"an untrusted certificate", chain({{updates, 1002}, {url, -1202}}), {UpdateFailure::feedRejected{}}},
      {"a plain connection refused", chain({{url, -1022}}), {UpdateFailure::feedRejected{}}},
      {"offline wins over a certificate", chain({{url, -1200}, {url, -1005}}), {UpdateFailure::offline{}}},
      {"another URL code", chain({{url, -1100}}), {UpdateFailure::other{-1100}}},
      {"a signature error with the feed seen",
       chain({{updates, 1000}, {updates, 3001}}),
       {UpdateFailure::feedRejected{}}},
      {"a signature error alone", chain({{updates, 3001}}), {UpdateFailure::archiveRejected{}}},
      {"an unarchiving error", chain({{updates, 3000}}), {UpdateFailure::archiveRejected{}}},
      {"a disk image deep down",
       chain({{updates, 2001}, {updates, 1003}, {updates, 4006}}),
       {UpdateFailure::runningFromDiskImage{}}},
      {"a translocated copy on top",
       chain({{updates, 1005}, {updates, 2001}}),
       {UpdateFailure::runningFromDiskImage{}}},
      {"the deepest framework code decides",
       chain({{updates, 2001}, {"Elsewhere", 7}, {updates, 4006}}),
       {UpdateFailure::downgradeRefused{}}},
      {"a download failure", chain({{updates, 2001}, {"Elsewhere", 7}}), {UpdateFailure::offline{}}},
      {"an insecure feed", chain({{updates, 3}}), {UpdateFailure::feedRejected{}}},
      {"an invalid feed", chain({{updates, 4}}), {UpdateFailure::feedRejected{}}},
      {"a resumed feed error", chain({{updates, 1004}}), {UpdateFailure::feedRejected{}}},
      {"no write permission", chain({{updates, 4012}}), {UpdateFailure::notAuthorized{}}},
      {"authorise later", chain({{updates, 4008}}), {UpdateFailure::notAuthorized{}}},
      {"authentication failed", chain({{updates, 4001}}), {UpdateFailure::notAuthorized{}}},
      {"an unnamed framework code", chain({{"Elsewhere", 9}, {updates, 4005}}), {UpdateFailure::other{4005}}},
      {"a foreign domain", chain({{"Elsewhere", 42}}), {UpdateFailure::other{42}}},
      {"a foreign chain keeps the head's code", chain({{"Elsewhere", 42}, {"Other", 7}}), {UpdateFailure::other{42}}},
  };
  for (const auto& row : cases) EXPECT_EQ(FeedErrorTable::failure(row.error), row.failure) << row.name;
}

TEST(FeedErrorTable, ReadsNoDeeperThanSixteenErrors) {
  // Fifteen foreign errors, then a download error as the sixteenth and
  // offline codes below it.
  std::vector<std::pair<std::string_view, std::int64_t>> links(15, {"Elsewhere", 42});
  links.emplace_back(Domain::updates, 2001);
  links.emplace_back(Domain::urlLoading, -1202);
  links.emplace_back(Domain::updates, 1003);
  for (int i = 0; i < 2; ++i) links.emplace_back(Domain::updates, 4006);
  ASSERT_EQ(links.size(), 20u);
  EXPECT_EQ(FeedErrorTable::failure(chain(links)), (UpdateFailure{UpdateFailure::offline{}}));

  // Nothing of the framework within the first sixteen: the head's code.
  links[15] = {"Elsewhere", 42};
  EXPECT_EQ(FeedErrorTable::failure(chain(links)), (UpdateFailure{UpdateFailure::other{42}}));
}

}  // namespace VelunorIntegrations::update_driver_test

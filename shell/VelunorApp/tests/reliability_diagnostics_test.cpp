// The shell's half of reliability diagnostics: present only when the bundle
// says "available", the facts of the build for the core, the hold key's
// reports with equal statuses sent once, the user's switch, and the leftover
// queues of an earlier run erased.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorApp/reliability_diagnostics.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPorts/key_registration.hpp"
#include "leftover_queues.hpp"
#include "target_desktop.hpp"

namespace VelunorApp::reliability_diagnostics_test {
namespace {

using VelunorAgent::HoldToTalkKey;
using VelunorAgent::RegistrationFailure;
using VelunorAgent::RegistrationStatus;
using VelunorAgent::TapDisruption;
using VelunorAgent::testing::MemoryLocalPreferences;
using VelunorCore::HoldKey;
using VelunorCore::HotkeyStatusRecord;
using VelunorCore::ReliabilityHotkeyStatus;
using VelunorPlatform::ApplicationInformation;
using VelunorPlatform::PreferenceTable;
using VelunorPlatform::PreferenceValue;

HoldToTalkKey key(std::string_view name) { return *HoldToTalkKey::fromRawValue(name); }

RegistrationStatus registered(std::string_view name) { return {RegistrationStatus::registered{key(name)}}; }

ApplicationInformation information(PreferenceTable entries) { return ApplicationInformation(std::move(entries)); }

// The core's reliability handle, recording what the shell told it.
class RecordingReliability final : public VelunorCore::CoreReliabilityProtocol {
 public:
  std::optional<std::string> scope;
  std::vector<HotkeyStatusRecord> reports;
  std::vector<bool> switches;
  std::vector<VelunorCore::ExecutionObservation> observations;
  int scopeRefreshes = 0;

  void clear(bool) const override {}
  bool flush() const override { return true; }
  std::uint64_t generation() const override { return 0; }
  void hotkeyStatus(const HotkeyStatusRecord& report) const override { self().reports.push_back(report); }
  void observed(const VelunorCore::ExecutionObservation& observation) const override {
    self().observations.push_back(observation);
  }
  void privacySeenChanged() const override {}
  void refreshScope() const override { ++self().scopeRefreshes; }
  std::optional<std::string> scopedDevice() const override { return scope; }
  void switched(bool on) const override { self().switches.push_back(on); }

 private:
  RecordingReliability& self() const { return const_cast<RecordingReliability&>(*this); }
};

struct ReliabilityShell : ::testing::Test {
  VelunorPlatform::MainQueue queue{1};
  VelunorPlatform::Simulated::ManualHostClock host;
  std::shared_ptr<VelunorAgent::FallbackClock> clock =
      std::make_shared<VelunorAgent::ContinuousFallbackClock>(host, queue);
  std::shared_ptr<MemoryLocalPreferences> preferences = std::make_shared<MemoryLocalPreferences>();
  std::shared_ptr<RecordingReliability> core = std::make_shared<RecordingReliability>();

  ReliabilityShell() { queue.poll(); }  // this thread is the main thread

  std::shared_ptr<ReliabilityDiagnostics> made(PreferenceTable entries = {{"VelunorReliabilityDiagnostics",
                                                                           PreferenceValue::text("available")}}) {
    return ReliabilityDiagnostics::make(information(std::move(entries)), preferences, 14, clock, queue);
  }
};

TEST_F(ReliabilityShell, OnlyTheTextAvailableMakesThem) {
  const struct {
    const char* name;
    std::optional<PreferenceValue> value;
    bool available;
  } cases[] = {
      {"available", PreferenceValue::text("available"), true},
      {"another letter case", PreferenceValue::text("Available"), false},
      {"another text", PreferenceValue::text("enabled"), false},
      {"an empty text", PreferenceValue::text(""), false},
      {"a Boolean", PreferenceValue::boolean(true), false},
      {"a number", PreferenceValue::integer(1), false},
      {"missing", std::nullopt, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    PreferenceTable entries;
    if (row.value) entries.emplace("VelunorReliabilityDiagnostics", *row.value);
    EXPECT_EQ(ReliabilityDiagnostics::available(information(entries)), row.available);
    EXPECT_EQ(made(entries) != nullptr, row.available);
  }
}

TEST_F(ReliabilityShell, TheSetupCarriesTheBuildsTextsAndTheSystemsMajorVersion) {
  const auto diagnostics = made({{"VelunorReliabilityDiagnostics", PreferenceValue::text("available")},
                                 {"CFBundleShortVersionString", PreferenceValue::text("1.4.2")},
                                 {"CFBundleVersion", PreferenceValue::integer(142)}});
  ASSERT_TRUE(diagnostics);
  const auto& setup = diagnostics->setup();
  EXPECT_EQ(setup.shortVersion, "1.4.2");
  EXPECT_EQ(setup.build, std::nullopt) << "a number is no text";
  EXPECT_EQ(setup.channel, std::nullopt) << "the package manager brings updates";
  EXPECT_EQ(setup.osMajor, 14);
  ASSERT_TRUE(setup.inputs);
  preferences->seen = true;
  preferences->diagnostics = false;
  EXPECT_TRUE(setup.inputs->privacySeen());
  EXPECT_FALSE(setup.inputs->enabled());
  EXPECT_TRUE(setup.detail.has_value());
}

TEST_F(ReliabilityShell, EachStatusIsReportedAsItsRecord) {
  const struct {
    const char* name;
    RegistrationStatus status;
    std::optional<HotkeyStatusRecord> record;
  } cases[] = {
      {"registered", registered("fn"),
       HotkeyStatusRecord{ReliabilityHotkeyStatus::registered, HoldKey::fn, {}, {}, {}, {}}},
      {"rejected",
       {RegistrationStatus::rejected{key("rightOption"), VelunorCore::KeyConflict::globeShowsEmoji}},
       HotkeyStatusRecord{ReliabilityHotkeyStatus::rejected,
                          HoldKey::rightOption,
                          VelunorCore::ReliabilityHotkeyConflict::globeShowsEmoji,
                          {},
                          {},
                          {}}},
      {"untrusted",
       {RegistrationStatus::untrusted{key("f5")}},
       HotkeyStatusRecord{ReliabilityHotkeyStatus::untrusted, HoldKey::f5, {}, {}, {}, {}}},
      {"failed",
       {RegistrationStatus::failed{key("fn"), RegistrationFailure::disabledBySystem}},
       HotkeyStatusRecord{ReliabilityHotkeyStatus::failed,
                          HoldKey::fn,
                          {},
                          VelunorCore::ReliabilityHotkeyFailure::disabledBySystem,
                          {},
                          {}}},
      {"paused",
       {RegistrationStatus::paused{}},
       HotkeyStatusRecord{ReliabilityHotkeyStatus::paused, {}, {}, {}, {}, {}}},
      {"suspended",
       {RegistrationStatus::suspended{}},
       HotkeyStatusRecord{ReliabilityHotkeyStatus::suspended, {}, {}, {}, {}, {}}},
      {"no key", {RegistrationStatus::noKey{}}, HotkeyStatusRecord{ReliabilityHotkeyStatus::noKey, {}, {}, {}, {}, {}}},
      {"signed out", {RegistrationStatus::signedOut{}}, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReliabilityDiagnostics::record(row.status, std::nullopt, true), row.record);
    auto disrupted = row.record;
    if (disrupted) {
      disrupted->disruption = VelunorCore::ReliabilityTapDisruption::userInput;
      disrupted->recovered = false;
    }
    EXPECT_EQ(ReliabilityDiagnostics::record(row.status, TapDisruption::userInput, false), disrupted);
  }
}

// A step of the hold key's life: a plain status, or a disruption with it.
struct Disrupted {
  TapDisruption disruption;
  bool recovered;
  RegistrationStatus status;
};
using Step = std::variant<RegistrationStatus, Disrupted>;

TEST_F(ReliabilityShell, AnEqualStatusIsReportedOnceAndADisruptionAlways) {
  const auto plain = [](std::string_view name) {
    return HotkeyStatusRecord{ReliabilityHotkeyStatus::registered, *VelunorPorts::coreKey(key(name)), {}, {}, {}, {}};
  };
  auto disrupted = plain("fn");
  disrupted.disruption = VelunorCore::ReliabilityTapDisruption::timeout;
  disrupted.recovered = true;
  const RegistrationStatus signedOut{RegistrationStatus::signedOut{}};
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<HotkeyStatusRecord> reports;
  } cases[] = {
      {"two equal statuses", {registered("fn"), registered("fn")}, {plain("fn")}},
      {"another key", {registered("fn"), registered("rightCommand")}, {plain("fn"), plain("rightCommand")}},
      {"a disruption, then the same plain status",
       {registered("fn"), Disrupted{TapDisruption::timeout, true, registered("fn")}, registered("fn")},
       {plain("fn"), disrupted}},
      {"two disruptions",
       {Disrupted{TapDisruption::timeout, true, registered("fn")},
        Disrupted{TapDisruption::timeout, true, registered("fn")}},
       {disrupted, disrupted}},
      {"signing out and in again", {registered("fn"), signedOut, registered("fn")}, {plain("fn"), plain("fn")}},
      {"a disruption while signed out",
       {registered("fn"), Disrupted{TapDisruption::timeout, true, signedOut}, registered("fn")},
       {plain("fn"), plain("fn")}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    core = std::make_shared<RecordingReliability>();
    const auto diagnostics = made();
    ASSERT_TRUE(diagnostics->attach(core));
    for (const auto& step : row.steps) {
      if (const auto* status = std::get_if<RegistrationStatus>(&step)) {
        diagnostics->hotkeyStatusChanged(*status);
      } else {
        const auto& event = std::get<Disrupted>(step);
        diagnostics->tapDisrupted(event.disruption, event.recovered, event.status);
      }
    }
    EXPECT_EQ(core->reports, row.reports);
  }
}

TEST_F(ReliabilityShell, AReportRefreshesTheScopeOnlyWhileNoDeviceIsScoped) {
  const auto diagnostics = made();
  ASSERT_TRUE(diagnostics->attach(core));
  diagnostics->hotkeyStatusChanged(registered("fn"));
  diagnostics->hotkeyStatusChanged(registered("fn"));
  diagnostics->tapDisrupted(TapDisruption::userInput, false, registered("fn"));
  EXPECT_EQ(core->scopeRefreshes, 3) << "an unreported equal status still refreshes";
  core->scope = "device-1";
  diagnostics->hotkeyStatusChanged(registered("rightCommand"));
  EXPECT_EQ(core->scopeRefreshes, 3);
  EXPECT_EQ(core->reports.size(), 3u);
}

TEST_F(ReliabilityShell, WithoutAReliabilityHandleTheyAreNotAttachedAndReportNothing) {
  const auto diagnostics = made();
  EXPECT_FALSE(diagnostics->attach(nullptr));
  diagnostics->hotkeyStatusChanged(registered("fn"));
  diagnostics->tapDisrupted(TapDisruption::timeout, true, registered("fn"));
  diagnostics->settingsPort()->changed(true);
  EXPECT_TRUE(core->reports.empty());
  EXPECT_TRUE(core->switches.empty());
}

TEST_F(ReliabilityShell, TheSwitchReachesTheCoreFromAnyThreadAndNothingOnceTheyAreGone) {
  auto diagnostics = made();
  ASSERT_TRUE(diagnostics->attach(core));
  const auto port = diagnostics->settingsPort();
  diagnostics->settingsPort()->changed(false);
  // From a core thread the switch waits for the main thread to run it.
  std::jthread coreThread([&] {
    port->changed(true);
    queue.post([&] { queue.stop(); });
  });
  queue.run();
  EXPECT_EQ(core->switches, (std::vector<bool>{false, true}));
  diagnostics.reset();
  port->changed(false);
  EXPECT_EQ(core->switches, (std::vector<bool>{false, true}));
}

// One inserted action through the observer, with a step of detail.
void insertOnce(VelunorAgent::ExecutionObserver& observer) {
  using namespace std::chrono_literals;
  const std::string actionId = "00000000-0000-4000-8000-0000000000a1";
  VelunorAgent::ClearedTarget cleared;
  cleared.target.id = "00000000-0000-4000-8000-000000000001";
  cleared.target.facts.bundleId = "com.example.editor";
  cleared.target.facts.role = VelunorCore::TargetRole::textField;
  cleared.target.facts.insertion = VelunorCore::InsertionRoute::direct;
  const auto slot = observer.opened({VelunorCore::ActionAnchor{actionId, actionId, cleared.target.id, {}},
                                     VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{"words"}}},
                                    cleared);
  observer.passed();
  VelunorAgent::InsertionDiagnostic diagnostic;
  diagnostic.result = {VelunorAgent::InsertionDiagnostic::Outcome::applied{}};
  diagnostic.steps = {{VelunorAgent::InsertionDiagnostic::Phase::directWrite,
                       10ms,
                       VelunorAgent::InsertionDiagnostic::Gate::entered,
                       std::nullopt,
                       {VelunorAgent::InsertionDiagnostic::Outcome::applied{}}}};
  observer.collect(diagnostic);
  observer.closed(slot, {VelunorCore::ActionExecution::reported{
                            VelunorCore::ActionReport{VelunorCore::ActionReport::applied{actionId, std::nullopt}}}});
}

TEST_F(ReliabilityShell, ObservationsReachTheCoreWithDetailOnlyWhileTheUserWantsIt) {
  const auto diagnostics = made();
  ASSERT_TRUE(diagnostics->attach(core));
  auto& observer = *diagnostics->observer();
  const auto detailed = [&] {
    insertOnce(observer);
    return core->observations.back().diagnostic.has_value();
  };
  EXPECT_TRUE(detailed());
  preferences->diagnostics = false;
  EXPECT_FALSE(detailed()) << "the preference is read for every action";
  preferences->diagnostics = true;
  EXPECT_TRUE(detailed());

  // The core withdrawing the detail clears what the observer keeps.
  const auto slot = observer.opened(
      {VelunorCore::ActionAnchor{"a", "a", "t", {}}, VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{"w"}}},
      {});
  (*diagnostics->setup().detail)->revoke();
  EXPECT_TRUE(slot->detailRevoked);
  // So does the user turning the switch off, which also reaches the core.
  const auto another = observer.opened(
      {VelunorCore::ActionAnchor{"b", "b", "t", {}}, VelunorCore::ActionEdit{VelunorCore::ActionEdit::insertText{"w"}}},
      {});
  EXPECT_FALSE(another->detailRevoked);
  diagnostics->settingsPort()->changed(false);
  EXPECT_TRUE(another->detailRevoked);
  EXPECT_EQ(core->switches, (std::vector<bool>{false}));
  EXPECT_EQ(core->observations.size(), 3u);
}

TEST_F(ReliabilityShell, TheLeftoverQueuesOfTheBundleAreErasedInTheBackground) {
  const auto root = std::filesystem::temp_directory_path() /
                    ("velunor-leftovers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                     std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  std::filesystem::remove_all(root);
  const auto ours = testing::plantLeftoverQueues(root, "app.velunor.mac");
  const auto neighbour = testing::plantLeftoverQueues(root, "app.velunor.other");
  ReliabilityDiagnostics::eraseLeftovers("app.velunor.mac", root.string(), queue);
  // The one background thread runs its work in order.
  std::promise<void> erased;
  queue.postBackground([&] { erased.set_value(); });
  erased.get_future().wait();
  for (const auto& file : ours) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  for (const auto& file : neighbour) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace VelunorApp::reliability_diagnostics_test

// Reliability diagnostics of a core with a dictation session, through the
// shell binding against the testing core library: the handle a setup gives,
// its calls as the shell makes them, the queue files under the
// application-support directory, and the leftovers a core without a setup
// erases.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/reliability_objects.hpp"
#include "core/core_fixture.hpp"
#include "core/wait_until.hpp"
#include "held_ports.hpp"
#include "ports/session_ports.hpp"
#include "run_awaitable.hpp"
#include "velunor/async/watched_folder.hpp"

namespace VelunorCore::testing::reliability_core {
namespace {

constexpr const char* kBundle = "com.velunor.tests";

// The queue files an earlier run of `bundle` left under `root`.
std::vector<std::filesystem::path> leftovers(const std::filesystem::path& root, const std::string& bundle) {
  const std::vector<std::filesystem::path> files{
      root / bundle / "ReliabilityQueue" / "reliability-queue.v1.json",
      root / bundle / "DictationTraceQueue" / "dictation-trace-queue.v1.json"};
  for (const auto& file : files) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "{}";
  }
  return files;
}

bool noneLeft(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    if (std::filesystem::exists(file)) return false;
  }
  return true;
}

struct ReliabilityCore : CoreFixture {
  CoreConfig supportedConfig(std::optional<std::string> support) const {
    auto made =
        config(std::nullopt,
               CoreTesting{9, TestClockMode{TestClockMode::manual{clock}}, 1'700'000'000'000, {}, {}, {}, server});
    made.applicationSupportDirectory = std::move(support);
    return made;
  }
  ReliabilitySetup setup(std::optional<std::string> version = "1.2.3", std::optional<std::string> build = "42") const {
    return ReliabilitySetup{std::move(version), std::move(build), "production", 15, inputs, detail};
  }
  std::shared_ptr<Core> made(std::optional<ReliabilitySetup> reliability,
                             std::optional<std::string> support = std::nullopt) const {
    auto core = Core::new_(
        supportedConfig(std::move(support)),
        PlatformPorts{signer, store, identity, exclusion, shell.ports(std::move(reliability)), std::nullopt});
    if (!core) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return kept(std::move(*core));
  }

  TemporaryDirectory support;
  // The queue files are the core's to lay out and erase.
  ::velunor::async::WatchedFolder watched{support.path()};
  std::shared_ptr<TestClock> clock = TestClock::new_();
  std::shared_ptr<TestDictationServer> server = TestDictationServer::new_();
  std::shared_ptr<SwitchableReliabilityInputs> inputs = std::make_shared<SwitchableReliabilityInputs>();
  std::shared_ptr<CountingReliabilityDetail> detail = std::make_shared<CountingReliabilityDetail>();
  SessionShell shell;
};

TEST_F(ReliabilityCore, OnlyASetupWhoseVersionAndBuildReadGivesAHandle) {
  struct Row {
    const char* name;
    std::optional<ReliabilitySetup> setup;
    bool handed;
  };
  const std::vector<Row> rows{
      {"no setup", std::nullopt, false},
      {"a release", setup("1.2.3", "42"), true},
      {"a prerelease", setup("1.4.2-beta.3+77", "7"), true},
      {"no version", setup(std::nullopt, "42"), false},
      {"an unparsable version", setup("next", "42"), false},
      {"no build", setup("1.2.3", std::nullopt), false},
  };
  for (const auto& row : rows) {
    const auto core = made(row.setup);
    ASSERT_TRUE(core) << row.name;
    EXPECT_EQ(core->reliability().has_value(), row.handed) << row.name;
    run(core->shutdownCompleted());
  }
  EXPECT_EQ(detail->revoked.load(), 0) << "the detail port is only held";
}

TEST_F(ReliabilityCore, TheShellsCallsReachTheHandleAndItsFlushOfIdleQueuesAnswersAtOnce) {
  const auto core = made(setup(), support.path().string());
  ASSERT_TRUE(core);
  const auto reliability = core->reliability();
  ASSERT_TRUE(reliability);
  const auto& handle = **reliability;
  EXPECT_EQ(handle.scopedDevice(), std::nullopt) << "no device is enrolled";

  struct Report {
    const char* name;
    HotkeyStatusRecord record;
  };
  const std::vector<Report> reports{
      {"registered", HotkeyStatusRecord{ReliabilityHotkeyStatus::registered, HoldKey::rightCommand, std::nullopt,
                                        std::nullopt, std::nullopt, std::nullopt}},
      {"no key", HotkeyStatusRecord{ReliabilityHotkeyStatus::noKey, std::nullopt, std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt}},
      {"a conflict",
       HotkeyStatusRecord{ReliabilityHotkeyStatus::rejected, HoldKey::fn,
                          ReliabilityHotkeyConflict::globeStartsDictation, std::nullopt, std::nullopt, std::nullopt}},
      {"a disrupted tap",
       HotkeyStatusRecord{ReliabilityHotkeyStatus::failed, HoldKey::rightOption, std::nullopt,
                          ReliabilityHotkeyFailure::disabledBySystem, ReliabilityTapDisruption::timeout, true}},
  };
  for (const auto& report : reports) handle.hotkeyStatus(report.record);

  const auto generation = handle.generation();
  handle.clear(true);
  EXPECT_GT(handle.generation(), generation) << "forgetting the device moves the scope generation";
  handle.switched(false);
  handle.switched(true);
  handle.privacySeenChanged();
  handle.refreshScope();
  EXPECT_TRUE(handle.flush());
  // The file stores are laid out under the application support directory.
  EXPECT_TRUE(std::filesystem::is_directory(support.path() / kBundle / "ReliabilityQueue"));
  EXPECT_TRUE(std::filesystem::is_directory(support.path() / kBundle / "DictationTraceQueue"));
  // Nothing is pending, so the shutdown's flush takes no time on the clock.
  run(core->shutdownCompleted());
}

TEST_F(ReliabilityCore, ASetupThatCannotBeReportedLetsBothPortsGoAtOnce) {
  ASSERT_EQ(held<ReliabilityInputs>(), 0U);
  const auto core = made(setup(std::nullopt, "42"), support.path().string());
  ASSERT_TRUE(core);
  EXPECT_FALSE(core->reliability());
  EXPECT_EQ(held<ReliabilityInputs>(), 0U) << "while the core lives";
  EXPECT_EQ(held<ReliabilityDetail>(), 0U) << "while the core lives";
  EXPECT_TRUE(inputs->askers().empty()) << "nothing was asked";
  run(core->shutdownCompleted());
}

TEST_F(ReliabilityCore, TheExportedRevokeReachesTheShellsDetailPortAndTheCoreNeverCallsIt) {
  const auto core = made(setup(), support.path().string());
  ASSERT_TRUE(core);
  ASSERT_TRUE(core->reliability());
  EXPECT_TRUE((*core->reliability())->flush());

  // The shell's own port under an odd handle, as the core holds it.
  using Converter = BoundaryConverter<std::shared_ptr<ReliabilityDetail>>;
  const std::shared_ptr<ReliabilityDetail> port = detail;
  const auto lent = held<ReliabilityDetail>();
  const auto handle = Converter::lower(port);
  ASSERT_EQ(handle % 2, 1U);
  CoreCallStatus status{};
  velunor_ffi_fn_method_reliabilitydetail_revoke(handle, &status);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(detail->revoked.load(), 1);
  EXPECT_EQ(held<ReliabilityDetail>(), lent) << "the entry took the handle it was given";

  run(core->shutdownCompleted());
  EXPECT_EQ(detail->revoked.load(), 1) << "only the exported entry revoked";
}

TEST_F(ReliabilityCore, WithoutADetailPortTheCoreStillSetsUpItsDiagnostics) {
  auto withoutDetail = setup();
  withoutDetail.detail = std::nullopt;
  const auto core = made(withoutDetail, support.path().string());
  ASSERT_TRUE(core);
  ASSERT_TRUE(core->reliability());
  EXPECT_TRUE((*core->reliability())->flush());
  run(core->shutdownCompleted());
  EXPECT_EQ(detail->revoked.load(), 0);
}

TEST_F(ReliabilityCore, WithoutASupportDirectoryTheQueuesLiveInMemory) {
  const auto core = made(setup());
  ASSERT_TRUE(core);
  ASSERT_TRUE(core->reliability());
  EXPECT_TRUE((*core->reliability())->flush());
  EXPECT_FALSE(std::filesystem::exists(caches.path() / kBundle / "ReliabilityQueue"));
  run(core->shutdownCompleted());
}

TEST_F(ReliabilityCore, ACoreWithoutASetupErasesTheLeftoverQueuesOfItsBundle) {
  const auto ours = leftovers(support.path(), kBundle);
  const auto neighbour = leftovers(support.path(), "com.velunor.other");
  const auto core = made(std::nullopt, support.path().string());
  ASSERT_TRUE(core);
  EXPECT_FALSE(core->reliability());
  waitUntil([&] { return noneLeft(ours); });
  EXPECT_FALSE(noneLeft(neighbour));
  run(core->shutdownCompleted());
}

TEST_F(ReliabilityCore, TheFreeErasureRefusesNamesAndRootsThatLeaveTheDirectory) {
  const auto root = support.path() / "support";
  std::filesystem::create_directories(root);
  const auto victim = leftovers(support.path(), "victim");
  const auto relative = leftovers(root, kBundle);
  reliabilityQueueEraseIfPresent(root.string(), "../victim");
  reliabilityQueueEraseIfPresent(std::filesystem::relative(root, std::filesystem::current_path()).string(), kBundle);
  reliabilityQueueEraseIfPresent(root.string(), "com.velunor.nothing");
  for (const auto& file : victim) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  for (const auto& file : relative) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  EXPECT_FALSE(std::filesystem::exists(root / "com.velunor.nothing")) << "nothing is created";
  reliabilityQueueEraseIfPresent(root.string(), kBundle);
  EXPECT_TRUE(noneLeft(relative));
}

}  // namespace
}  // namespace VelunorCore::testing::reliability_core

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/policy_state_harness.hpp"

namespace velunor::client::policy {
namespace {

namespace samples = testing::cache_samples;
using error::ClientError;
using error::LocalFailure;
using identity::ApplicationPolicyWitness;
using identity::WitnessState;

constexpr std::int64_t kDayMillis = 86'400'000;

struct RestoreHarness : testing::PolicyStateHarness {
  // Adopts the editor policy on a first launch: a committed witness and its
  // record in the file. Answers the record.
  cache::ApplicationPolicyRecord adopt_editor() {
    auto first = make_instance();
    start(first);
    accept(first, editor_policy());
    EXPECT_EQ(stored_witness()->state(), WitnessState::committed);
    auto record = stored_record();
    EXPECT_TRUE(record);
    return record ? *record : cache::ApplicationPolicyRecord{};
  }

  void replace_witness(const ApplicationPolicyWitness& next) {
    ASSERT_TRUE(run(fresh_store()->write_policy_witness(next, stored_witness())));
  }

  ApplicationPolicyWitness pending_for(const cache::ApplicationPolicyRecord& record) {
    return *policy::witness(record.generation, WitnessState::pending, record.scope_hash, record.digest());
  }

  void write_record(cache::ApplicationPolicyRecord record, bool with_user = true) {
    write_envelope(cache::SnapshotEnvelope{
        .device_id = samples::device(),
        .user_id = with_user ? std::optional(samples::user()) : std::nullopt,
        .application_policy = std::move(record),
    });
  }
};

struct PolicyRestore : ::testing::Test, RestoreHarness {};

TEST(PolicyRestoreTable, TrustsAStoredRecordOnlyWhenItsWitnessVouchesForIt) {
  using Verdict = RestoreHarness::Verdict;
  const auto& kEditor = RestoreHarness::kEditor;
  const auto& kPaste = RestoreHarness::kPaste;
  struct Row {
    std::string name;
    std::function<void(RestoreHarness&)> arrange;
    Verdict editor;  // direct insert into the editor after the restart
    bool restrictive;
    std::optional<WitnessState> witness_after;
  };
  const std::vector<Row> rows = {
      {"no witness, no record", [](RestoreHarness&) {}, Verdict::Allowed, false, std::nullopt},
      {"inactive witness, no record",
       [](RestoreHarness& t) {
         t.replace_witness(*policy::witness(std::string(samples::kGeneration), WitnessState::inactive, {}, {}));
       },
       Verdict::Allowed, false, WitnessState::inactive},
      {"no witness, a record", [](RestoreHarness& t) { t.write_record(samples::active_record()); },
       Verdict::NotApplicable, true, WitnessState::terminal},
      {"pending, its record fresh",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         t.replace_witness(t.pending_for(record));
       },
       Verdict::Denied, false, WitnessState::committed},
      {"pending, its record stamped 300000 ms ahead",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         record.stored_at_ms = RestoreHarness::kNow + 300'000;
         t.write_record(record);
         t.replace_witness(t.pending_for(record));
       },
       Verdict::Denied, false, WitnessState::committed},
      {"pending, its record stamped 300001 ms ahead",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         record.stored_at_ms = RestoreHarness::kNow + 300'001;
         t.write_record(record);
         t.replace_witness(t.pending_for(record));
       },
       Verdict::NotApplicable, true, WitnessState::pending},
      {"pending, its record eight days old",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         t.replace_witness(t.pending_for(record));
         t.wall->set(RestoreHarness::kNow + 8 * kDayMillis);
       },
       Verdict::NotApplicable, true, WitnessState::pending},
      {"pending, the previous record of the generation still stored",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         auto next = record;
         next.stored_at_ms += 1;
         t.replace_witness(t.pending_for(next));
       },
       Verdict::NotApplicable, true, WitnessState::pending},
      {"pending, no record",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         t.replace_witness(t.pending_for(record));
         std::filesystem::remove(t.file);
       },
       Verdict::NotApplicable, true, WitnessState::pending},
      {"committed, its record", [](RestoreHarness& t) { t.adopt_editor(); }, Verdict::Denied, false,
       WitnessState::committed},
      {"committed, its record eight days old",
       [](RestoreHarness& t) {
         t.adopt_editor();
         t.wall->set(RestoreHarness::kNow + 8 * kDayMillis);
       },
       Verdict::NotApplicable, false, WitnessState::committed},
      {"committed, another record",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         record.cumulative.clear();
         record.accepted = RestoreHarness::policy(1, {});
         t.write_record(record);
       },
       Verdict::NotApplicable, true, WitnessState::committed},
      {"committed, no record",
       [](RestoreHarness& t) {
         t.adopt_editor();
         std::filesystem::remove(t.file);
       },
       Verdict::NotApplicable, true, WitnessState::committed},
      {"committed, the record of another device",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         t.write_envelope(cache::SnapshotEnvelope{
             .device_id = samples::device('d'), .user_id = samples::user(), .application_policy = record});
       },
       Verdict::NotApplicable, true, WitnessState::committed},
      {"terminal, its record",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         t.replace_witness(*policy::witness(record.generation, WitnessState::terminal, record.scope_hash, {}));
       },
       Verdict::NotApplicable, true, WitnessState::terminal},
      {"resetPending, its record",
       [](RestoreHarness& t) {
         auto record = t.adopt_editor();
         t.replace_witness(*policy::witness(record.generation, WitnessState::resetPending, record.scope_hash, {}));
       },
       Verdict::NotApplicable, true, WitnessState::resetPending},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row on a device and in a directory of its own.
    RestoreHarness t;
    t.enroll();
    row.arrange(t);

    auto restarted = t.make_instance();
    t.start(restarted);
    EXPECT_EQ(restarted.verdict(kEditor), row.editor);
    EXPECT_EQ(restarted.verdict("com.example.other", kPaste),
              row.editor == Verdict::NotApplicable ? Verdict::NotApplicable : Verdict::Allowed);
    const auto fields = restarted.fields();
    EXPECT_EQ(fields.restrictive, row.restrictive);
    EXPECT_EQ(fields.closed, row.restrictive);
    EXPECT_TRUE(fields.restored);
    const auto stored = t.stored_witness();
    EXPECT_EQ(stored ? std::optional(stored->state()) : std::nullopt, row.witness_after);
    EXPECT_EQ(fields.known_witness, stored);
  }
}

TEST_F(PolicyRestore, AnUnvouchedRecordClosesThePolicyOnceAndStaysClosed) {
  enroll();
  write_record(samples::active_record());
  start(make_instance());
  const auto terminal = stored_witness();
  ASSERT_TRUE(terminal);
  EXPECT_EQ(terminal->state(), WitnessState::terminal);
  EXPECT_EQ(terminal->generation(), samples::kGeneration);

  // The terminal witness keeps it closed; nothing more is written.
  calls();
  auto again = make_instance();
  start(again);
  EXPECT_EQ(again.verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_TRUE(again.fields().restrictive);
  EXPECT_EQ(stored_witness(), terminal);
  for (const auto& call : calls()) EXPECT_NE(call, "SecureStore::replace");
}

TEST_F(PolicyRestore, RestoresOncePerEpoch) {
  enroll();
  auto instance = make_instance();
  start(instance);
  ASSERT_EQ(instance.verdict(kEditor), Verdict::Allowed);
  const auto generation = instance.access->snapshot().generation();
  calls();
  start(instance);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(instance.access->snapshot().generation(), generation);
}

TEST_F(PolicyRestore, AnUnenrolledDeviceRefusesEverythingAndDropsAStoredPolicy) {
  // Not enrolled: the key exists but carries no device id.
  ASSERT_TRUE(run(store->identity()));
  write_record(samples::active_record());
  auto instance = make_instance();
  start(instance);
  EXPECT_EQ(file_content(), std::nullopt);
  EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_FALSE(instance.fields().restrictive);
  EXPECT_FALSE(instance.fields().closed);
}

TEST_F(PolicyRestore, ALockedDeviceKeyFailsClosedUntilTheNextStart) {
  enroll();
  adopt_editor();
  auto restarted = make_instance();
  secure->fail_next("load", identity::SecureStoreFailure::Locked);
  start(restarted);
  EXPECT_EQ(restarted.verdict(kEditor, kPaste), Verdict::NotApplicable);
  EXPECT_FALSE(restarted.fields().restrictive);
  EXPECT_FALSE(restarted.fields().restored);

  start(restarted);
  EXPECT_EQ(restarted.verdict(kEditor), Verdict::Denied);
  EXPECT_EQ(restarted.verdict("com.example.other"), Verdict::Allowed);
}

TEST_F(PolicyRestore, AKeyLockedDuringTheIdentityReadIsNotStickyEither) {
  // No key yet: the witness read finds nothing, and making the key for the
  // identity read finds the keychain locked, then unavailable.
  for (const auto failure : {identity::KeyFailure::Locked, identity::KeyFailure::Unavailable}) {
    SCOPED_TRACE(static_cast<int>(failure));
    PolicyStateHarness t;
    auto instance = t.make_instance();
    t.signer->fail_next("create", failure);
    t.start(instance);
    EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::NotApplicable);
    EXPECT_FALSE(instance.fields().restrictive);
    EXPECT_FALSE(instance.fields().restored);
    EXPECT_FALSE(instance.fields().identity);

    t.start(instance);
    EXPECT_TRUE(instance.fields().restored);
    EXPECT_TRUE(instance.fields().identity);
  }
}

TEST_F(PolicyRestore, AFailedPendingWriteStaysOpenOnlyWhenTheStoreProvablyHoldsWhatWasExpected) {
  enroll();
  const auto record = adopt_editor();
  const auto committed = stored_witness();
  const auto pending = pending_for(record);

  struct Case {
    std::string name;
    std::function<void(RestoreHarness&)> arrange;
    bool restrictive;
    std::optional<ApplicationPolicyWitness> known_after;
  };
  const std::vector<Case> cases = {
      {"the write fails",
       [](RestoreHarness& t) { t.secure->fail_next("replace", identity::SecureStoreFailure::Storage); }, false,
       committed},
      {"the write lands but reports failure",
       [](RestoreHarness& t) {
         t.secure->before("replace", [&t] { t.secure->fail_next("load", identity::SecureStoreFailure::Storage); });
       },
       true, pending},
      {"another writer changed the store",
       [&](RestoreHarness& t) {
         t.replace_witness(*policy::witness(record.generation, WitnessState::terminal, record.scope_hash, {}));
       },
       true, policy::witness(record.generation, WitnessState::terminal, record.scope_hash, {}).value()},
  };
  for (const auto& [name, arrange, restrictive, known_after] : cases) {
    SCOPED_TRACE(name);
    auto instance = make_instance();
    start(instance);
    ASSERT_EQ(instance.fields().known_witness, committed);
    arrange(*this);
    const Step written = run(instance.inner().write_pending(pending, instance.access->epoch()));
    EXPECT_EQ(written.kind(), Step::Kind::Failed);
    const auto fields = instance.fields();
    EXPECT_EQ(fields.restrictive, restrictive);
    EXPECT_TRUE(fields.closed);
    EXPECT_EQ(fields.known_witness, known_after);
    EXPECT_EQ(instance.verdict(kEditor, kPaste), Verdict::NotApplicable);
    // Back to the committed witness for the next case.
    if (stored_witness() != committed) replace_witness(*committed);
  }
}

TEST_F(PolicyRestore, MarksOnlyAnActiveWitnessForAReset) {
  enroll();
  auto instance = make_instance();
  const std::uint64_t epoch = instance.access->epoch();

  auto none = run(instance.inner().checkpoint_for_reset(epoch));
  EXPECT_EQ(none.witness, std::nullopt);
  EXPECT_EQ(none.failure, std::nullopt);

  const auto inactive = *policy::witness(std::string(samples::kGeneration), WitnessState::inactive, {}, {});
  replace_witness(inactive);
  calls();
  auto kept = run(instance.inner().checkpoint_for_reset(epoch));
  EXPECT_EQ(kept.witness, inactive);
  EXPECT_EQ(kept.failure, std::nullopt);
  for (const auto& call : calls()) EXPECT_NE(call, "SecureStore::replace");

  const std::string scope(64, 'e');
  replace_witness(*policy::witness(std::string(samples::kGeneration), WitnessState::terminal, scope, {}));
  auto marked = run(instance.inner().checkpoint_for_reset(epoch));
  const auto reset_pending = policy::witness(std::string(samples::kGeneration), WitnessState::resetPending, scope, {});
  EXPECT_EQ(marked.witness, reset_pending.value());
  EXPECT_EQ(marked.failure, std::nullopt);
  EXPECT_EQ(stored_witness(), reset_pending.value());
}

TEST_F(PolicyRestore, AnInactiveCheckpointWrittenUnderAStaleEpochIsCancelled) {
  enroll();
  auto instance = make_instance();
  const std::string scope(64, 'e');
  const auto reset_pending = *policy::witness(std::string(samples::kGeneration), WitnessState::resetPending, scope, {});
  replace_witness(reset_pending);

  const std::uint64_t epoch = instance.access->epoch();
  instance.inner().random = [&](std::span<std::uint8_t> bytes) {
    // The reset that moves the epoch lands while the witness is written.
    instance.access->invalidate();
    std::fill(bytes.begin(), bytes.end(), std::uint8_t{0x11});
    return true;
  };
  auto written = run(instance.inner().inactive_checkpoint(reset_pending, epoch));
  EXPECT_EQ(written, std::unexpected(ClientError::cancelled()));
  const auto stored = stored_witness();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->state(), WitnessState::inactive);
  EXPECT_NE(stored->generation(), samples::kGeneration);
}

}  // namespace
}  // namespace velunor::client::policy

// The action ledger, the action lease and the action gate with the test as
// the shell: every call goes through the exports of the C header, and the
// shell's gate checks are a real C table.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "values/shell_values.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/generated/values_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/execution.hpp"
#include "velunor/ffi/ports/ledger.hpp"
#include "velunor/protocol/live/action_result.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/testing/in_memory_field.hpp"

namespace velunor::ffi::ports {
namespace {

namespace pg = protocol::generated;
using session::execution::ActionExecution;
using session::execution::ApplicationExecutionTransport;
using session::execution::GateRefusal;
using session::execution::GateVerdict;
using session::execution::LeaseState;
using session::execution::LedgerClaim;
using session::execution::LedgerDecision;
using session::execution::LedgerEntry;
using session::target::RevalidationRefusal;
using session::target::SecureVerdict;
using session::target::UnknownSecureReason;
using testing::Bytes;
using testing::lowered;
using testing::received;
using testing::shell_buffer;

pg::ActionId action_id(int number) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
  return pg::ActionId::make(protocol::runtime::NativeText::from_text(text)).value();
}

pg::DictationAction action(std::string_view type, int number, std::int64_t start, std::int64_t end) {
  const protocol::views::action::DictationActionAnchor anchor{
      pg::SessionId::make(protocol::runtime::NativeText::from_text("11111111-1111-4111-8111-111111111111")).value(),
      action_id(number), session::testing::target_id(1),
      pg::ActionPrecondition::make(pg::SelectionRange::make(start, end).value(), std::nullopt, std::nullopt,
                                   std::nullopt)
          .value()};
  const auto words = pg::ActionText::make(protocol::runtime::NativeText::from_text("words")).value();
  if (type == "insertText") return protocol::views::action::insert_text(anchor, words).value();
  if (type == "replaceSelection") return protocol::views::action::replace_selection(anchor, words).value();
  return pg::MoveCursor::make(anchor.session_id, anchor.action_id, anchor.target_id, anchor.precondition, 1).value();
}

ActionExecution failed(int number, pg::ActionFailureReason reason) {
  return {protocol::live::failed_result({action_id(number), std::nullopt}, reason).value()};
}
ActionExecution unverified(int number, pg::UnverifiedReason reason) {
  return {protocol::live::unverified_result({action_id(number), std::nullopt}, reason).value()};
}
ActionExecution applied(int number) {
  return {pg::ActionResult(pg::ActionApplied::make(action_id(number), std::nullopt).value())};
}

// The transport as the shell writes it: its case number, from 1.
Bytes transport_bytes(ApplicationExecutionTransport transport) {
  return {0, 0, 0, static_cast<std::uint8_t>(static_cast<int>(transport) + 1)};
}

std::string status_text(const CoreCallStatus& status) {
  if (status.code == 0) return "0";
  const auto bytes = received(status.error_buf);
  return std::to_string(int{status.code}) + " " + std::string(bytes.begin(), bytes.end());
}

// The shell's ledger, called through its exports; each call hands over a
// fresh clone of the handle, as the shell's wrappers do.
class Ledger {
 public:
  Ledger() {
    CoreCallStatus status{};
    handle_ = velunor_ffi_fn_constructor_actionledger_new(&status);
    EXPECT_EQ(status.code, 0);
  }
  ~Ledger() {
    CoreCallStatus status{};
    velunor_ffi_fn_free_actionledger(handle_, &status);
  }
  // The answers as bytes, set beside the bytes the core writes for the
  // expected value.
  Bytes claim(int number, bool live) const {
    CoreCallStatus status{};
    const auto answer = velunor_ffi_fn_method_actionledger_claim(clone(), shell_buffer(lowered(action_id(number))),
                                                                 live ? 1 : 0, &status);
    EXPECT_EQ(status_text(status), "0");
    return received(answer);
  }
  Bytes entry(int number) const {
    CoreCallStatus status{};
    const auto answer =
        velunor_ffi_fn_method_actionledger_entry(clone(), shell_buffer(lowered(action_id(number))), &status);
    EXPECT_EQ(status_text(status), "0");
    return received(answer);
  }
  void finish(int number, const ActionExecution& execution) const {
    CoreCallStatus status{};
    velunor_ffi_fn_method_actionledger_finish(clone(), shell_buffer(lowered(action_id(number))),
                                              shell_buffer(lowered(execution)), &status);
    EXPECT_EQ(status_text(status), "0");
  }
  std::uint64_t clone() const {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_actionledger(handle_, &status);
  }

 private:
  std::uint64_t handle_ = 0;
};

Bytes duplicate(ActionExecution execution, LedgerDecision decision) {
  return lowered(LedgerClaim{LedgerClaim::Duplicate{std::move(execution), decision}});
}
Bytes entry_bytes(std::optional<LedgerEntry> entry) { return testing::optional_bytes(entry); }

TEST(ActionLedgerExports, TheFirstClaimOfAnIdDecidesAndEveryLaterOneIsADuplicate) {
  const Bytes claimed = lowered(LedgerClaim{LedgerClaim::Claimed{}});
  const Bytes expired = lowered(LedgerClaim{LedgerClaim::Expired{}});
  {
    SCOPED_TRACE("a new id that is no longer live expires, and is known as given up");
    const Ledger ledger;
    EXPECT_EQ(ledger.claim(1, false), expired);
    EXPECT_EQ(ledger.claim(1, true),
              duplicate(failed(1, pg::ActionFailureReason::executionFailed), LedgerDecision::invalidated));
  }
  {
    SCOPED_TRACE("a pending id is still being written");
    const Ledger ledger;
    EXPECT_EQ(ledger.claim(2, true), claimed);
    EXPECT_EQ(ledger.entry(2), entry_bytes(LedgerEntry::pending()));
    EXPECT_EQ(ledger.claim(2, true),
              duplicate(unverified(2, pg::UnverifiedReason::NoReadback), LedgerDecision::pending));
  }
  {
    SCOPED_TRACE("finish decides what later claims and entries answer");
    const Ledger ledger;
    EXPECT_EQ(ledger.entry(3), entry_bytes(std::nullopt));
    ledger.finish(3, ActionExecution::invalidated());
    EXPECT_EQ(ledger.entry(3), entry_bytes(LedgerEntry::invalidated()));
    EXPECT_EQ(ledger.claim(4, true), claimed);
    ledger.finish(4, applied(4));
    EXPECT_EQ(ledger.entry(4), entry_bytes(LedgerEntry::finished(*applied(4).reported())));
    EXPECT_EQ(ledger.claim(4, true), duplicate(applied(4), LedgerDecision::finished));
  }
  {
    SCOPED_TRACE("129 ids forget the first");
    const Ledger ledger;
    for (int number = 1; number <= 129; ++number) ASSERT_EQ(ledger.claim(number, true), claimed) << number;
    EXPECT_EQ(ledger.entry(1), entry_bytes(std::nullopt));
    EXPECT_EQ(ledger.entry(2), entry_bytes(LedgerEntry::pending()));
    EXPECT_EQ(ledger.claim(1, true), claimed);
  }
}

TEST(ActionLedgerExports, AnArgumentThatDoesNotLiftNamesItselfAndChangesNothing) {
  const Ledger ledger;
  CoreCallStatus status{};
  velunor_ffi_fn_method_actionledger_claim(ledger.clone(), shell_buffer(testing::text_bytes("not-an-id")), 1, &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'action_id':")) << status_text(status);
  status = {};
  velunor_ffi_fn_method_actionledger_claim(ledger.clone(), shell_buffer(lowered(action_id(1))), 2, &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'live':")) << status_text(status);
  EXPECT_EQ(ledger.entry(1), entry_bytes(std::nullopt));
}

TEST(ActionLedgerExports, ManyShellThreadsClaimingOneIdGetOneClaimAndDuplicates) {
  constexpr int threads = 8;
  const Ledger ledger;
  std::barrier start(threads);
  std::mutex mutex;
  std::vector<Bytes> answers;
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&] {
      start.arrive_and_wait();
      auto answer = ledger.claim(7, true);
      const std::lock_guard lock(mutex);
      answers.push_back(std::move(answer));
    });
  }
  for (auto& thread : running) thread.join();
  int claims = 0;
  for (const auto& answer : answers) {
    if (answer == lowered(LedgerClaim{LedgerClaim::Claimed{}})) {
      ++claims;
    } else {
      EXPECT_EQ(answer, duplicate(unverified(7, pg::UnverifiedReason::NoReadback), LedgerDecision::pending));
    }
  }
  EXPECT_EQ(claims, 1);
}

// The shell's handle of a session lease, whose liveness the test sets.
class Lease {
 public:
  explicit Lease(bool clipboard = false, std::uint32_t key_presses = 0)
      : session_(std::make_shared<session::execution::ActionLease>(session::execution::ActionLease::make(
            clipboard, nullptr, key_presses, [live = live_] { return live->load(); }))) {
    handle_ = Converter<std::shared_ptr<generated::ActionLease>>::lower(std::make_shared<ActionLease>(session_));
  }
  ~Lease() {
    CoreCallStatus status{};
    velunor_ffi_fn_free_actionlease(handle_, &status);
  }
  void set_live(bool live) { live_->store(live); }
  bool claim(int number) const {
    CoreCallStatus status{};
    return velunor_ffi_fn_method_actionlease_claim(clone(), shell_buffer(lowered(action_id(number))), &status) != 0;
  }
  bool release(int number) const {
    CoreCallStatus status{};
    return velunor_ffi_fn_method_actionlease_release(clone(), shell_buffer(lowered(action_id(number))), &status) != 0;
  }
  bool is_live() const {
    CoreCallStatus status{};
    return velunor_ffi_fn_method_actionlease_is_live(clone(), &status) != 0;
  }
  bool claimed() const {
    CoreCallStatus status{};
    return velunor_ffi_fn_method_actionlease_claimed(clone(), &status) != 0;
  }
  void end() const {
    CoreCallStatus status{};
    velunor_ffi_fn_method_actionlease_end(clone(), &status);
  }
  Bytes state() const {
    CoreCallStatus status{};
    return received(velunor_ffi_fn_method_actionlease_state(clone(), &status));
  }
  std::uint64_t clone() const {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_actionlease(handle_, &status);
  }
  const std::shared_ptr<session::execution::ActionLease>& session() const { return session_; }

 private:
  std::shared_ptr<std::atomic<bool>> live_ = std::make_shared<std::atomic<bool>>(true);
  std::shared_ptr<session::execution::ActionLease> session_;
  std::uint64_t handle_ = 0;
};

Bytes released(int number) { return lowered(LeaseState{LeaseState::Released{action_id(number)}}); }

TEST(ActionLeaseExports, ClaimsAndReleasesFollowTheLeasesStates) {
  {
    SCOPED_TRACE("claim a, release a, claim a; release a, claim a");
    const Lease lease;
    EXPECT_EQ((std::vector<bool>{lease.claim(1), lease.release(1), lease.claim(1)}),
              (std::vector<bool>{true, true, true}));
    EXPECT_EQ((std::vector<bool>{lease.release(1), lease.claim(1)}), (std::vector<bool>{true, false}));
  }
  {
    SCOPED_TRACE("claim b after releasing a");
    const Lease lease;
    ASSERT_TRUE(lease.claim(1));
    ASSERT_TRUE(lease.release(1));
    EXPECT_FALSE(lease.claim(2));
    EXPECT_EQ(lease.state(), released(1));
  }
  {
    SCOPED_TRACE("is_live while claimed, end after a claim");
    const Lease lease;
    EXPECT_TRUE(lease.is_live());
    ASSERT_TRUE(lease.claim(1));
    EXPECT_FALSE(lease.is_live());
    lease.end();
    EXPECT_TRUE(lease.claimed());
    EXPECT_EQ(lease.state(), lowered(LeaseState{LeaseState::Ended{action_id(1)}}));
  }
  {
    SCOPED_TRACE("a lease whose liveness fails ends at the claim");
    Lease lease;
    lease.set_live(false);
    EXPECT_FALSE(lease.claim(1));
    lease.set_live(true);
    EXPECT_FALSE(lease.is_live()) << "an ended lease never becomes live again";
    EXPECT_EQ(lease.state(), lowered(LeaseState{LeaseState::Ended{std::nullopt}}));
  }
}

TEST(ActionLeaseExports, WritesTakeOnlyAValidActionText) {
  const Lease lease;
  CoreCallStatus status{};
  velunor_ffi_fn_method_actionlease_writes(lease.clone(), shell_buffer(testing::text_bytes("")), &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'text':")) << status_text(status);
  EXPECT_EQ(lease.session()->written(), std::nullopt);
  status = {};
  velunor_ffi_fn_method_actionlease_writes(lease.clone(), shell_buffer(testing::text_bytes("héllo")), &status);
  EXPECT_EQ(status_text(status), "0");
  EXPECT_EQ(lease.session()->written(), std::u16string(u"héllo"));
}

TEST(ActionLeaseExports, ManyShellThreadsClaimingOneLeaseGetOneClaim) {
  constexpr int threads = 8;
  const Lease lease;
  std::barrier start(threads);
  std::atomic<int> claims = 0;
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      start.arrive_and_wait();
      if (lease.claim(1 + t % 2)) ++claims;
    });
  }
  for (auto& thread : running) thread.join();
  EXPECT_EQ(claims.load(), 1);
  EXPECT_TRUE(lease.claimed());
}

// The shell's gate checks: scripted answers and the order of the calls.
struct GateShell {
  bool live = true;
  bool allows = true;
  std::optional<RevalidationRefusal> refusal;
  std::optional<session::execution::PermitRefusal> permit;
  std::optional<pg::ActionResult> report;
  bool claims = true;
  std::vector<std::string> calls;
  std::vector<std::vector<pg::ApplicationPolicyOperation>> required;
};
GateShell* gate_shell = nullptr;

template <typename T>
void answer_buffer(const std::optional<T>& value, CoreBuffer* result, CoreCallStatus* status) {
  status->code = 0;
  *result = shell_buffer(testing::optional_bytes(value));
}

const ActionGateChecksCallbackTable gate_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) {
      gate_shell->calls.push_back("lease_live");
      *result = gate_shell->live;
    },
    [](std::uint64_t, CoreBuffer required, std::int8_t* result, CoreCallStatus*) {
      gate_shell->calls.push_back("policy_allows");
      gate_shell->required.push_back(testing::lifted_sequence<pg::ApplicationPolicyOperation>(required));
      *result = gate_shell->allows;
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      gate_shell->calls.push_back("revalidate");
      answer_buffer(gate_shell->refusal, result, status);
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      gate_shell->calls.push_back("permit");
      answer_buffer(gate_shell->permit, result, status);
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      gate_shell->calls.push_back("prepare");
      answer_buffer(gate_shell->report, result, status);
    },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) {
      gate_shell->calls.push_back("claim");
      *result = gate_shell->claims;
    },
};

class GateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gate_shell = &shell_;
    velunor_ffi_fn_init_callback_vtable_actiongatechecks(&gate_table);
  }
  void TearDown() override { gate_shell = nullptr; }

  Bytes pass(const pg::DictationAction& action, ApplicationExecutionTransport transport, bool prepares) {
    CoreCallStatus status{};
    const auto answer =
        velunor_ffi_fn_func_action_gate_pass(shell_buffer(lowered(action)), shell_buffer(transport_bytes(transport)),
                                             prepares ? 1 : 0, checks_handle, &status);
    EXPECT_EQ(status_text(status), "0");
    return received(answer);
  }

  static constexpr std::uint64_t checks_handle = 5;
  GateShell shell_;
};

TEST_F(GateTest, APreparationThatLetsTheActionGoOnAsksEveryCheckAgainBeforeTheClaim) {
  EXPECT_EQ(pass(action("insertText", 1, 3, 3), ApplicationExecutionTransport::direct, true),
            lowered(GateVerdict{GateVerdict::Passed{}}));
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"lease_live", "policy_allows", "revalidate", "permit", "prepare",
                                                    "lease_live", "policy_allows", "revalidate", "permit", "claim"}));
  EXPECT_EQ(shell_.required.front(),
            std::vector<pg::ApplicationPolicyOperation>{pg::ApplicationPolicyOperation::directInsert});
}

TEST_F(GateTest, EachRefusalNamesItsCheckAndWhatTheActionReports) {
  struct Row {
    const char* what;
    std::function<void(GateShell&)> script;
    Bytes verdict;
  };
  const auto refused = [](std::optional<GateRefusal> check, ActionExecution execution) {
    return lowered(GateVerdict{GateVerdict::Refused{check, std::move(execution)}});
  };
  const std::vector<Row> rows{
      {"lease lost", [](GateShell& s) { s.live = false; },
       refused(GateRefusal::leaseLost, ActionExecution::invalidated())},
      {"policy", [](GateShell& s) { s.allows = false; },
       refused(GateRefusal::applicationPolicy, failed(1, pg::ActionFailureReason::capabilityMissing))},
      {"untrusted permit", [](GateShell& s) { s.permit = session::execution::PermitRefusal::untrusted; },
       refused(GateRefusal::mutationGate, failed(1, pg::ActionFailureReason::permissionDenied))},
      {"unavailable target", [](GateShell& s) { s.permit = session::execution::PermitRefusal::targetUnavailable; },
       refused(GateRefusal::mutationGate, failed(1, pg::ActionFailureReason::targetUnavailable))},
      {"claim lost", [](GateShell& s) { s.claims = false; },
       refused(GateRefusal::leaseLost, ActionExecution::invalidated())},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    shell_ = GateShell{};
    row.script(shell_);
    EXPECT_EQ(pass(action("insertText", 1, 3, 3), ApplicationExecutionTransport::direct, false), row.verdict);
  }
}

TEST_F(GateTest, ACursorMoveNeedsNoPolicyAndSkipsTheCheck) {
  EXPECT_EQ(pass(action("moveCursor", 1, 3, 3), ApplicationExecutionTransport::clipboard, false),
            lowered(GateVerdict{GateVerdict::Passed{}}));
  EXPECT_EQ(shell_.calls, (std::vector<std::string>{"lease_live", "revalidate", "permit", "claim"}));
}

TEST_F(GateTest, AnArgumentThatDoesNotLiftEndsTheGateBeforeAnyCheck) {
  CoreCallStatus status{};
  velunor_ffi_fn_func_action_gate_pass(shell_buffer(lowered(action("insertText", 1, 3, 3))),
                                       shell_buffer(transport_bytes(ApplicationExecutionTransport::direct)), 2,
                                       checks_handle, &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'prepares':")) << status_text(status);
  EXPECT_TRUE(shell_.calls.empty());
}

// A shell-side direct executor over the in-memory field: it holds its own
// ledger and the lease handed to it, answers the gate's checks from the
// field, and reaches the core only through the exports.
class Executor {
 public:
  Executor(std::shared_ptr<session::testing::InMemoryField> field, const pg::DictationAction& action)
      : field_(std::move(field)), action_(action), snapshot_(snapshot_of(*field_)) {}

  // The gate for the action under the given lease, with this executor as
  // the checks.
  Bytes run(const Lease& lease) {
    lease_ = &lease;
    executor = this;
    CoreCallStatus status{};
    const auto answer = velunor_ffi_fn_func_action_gate_pass(
        shell_buffer(lowered(action_)), shell_buffer(transport_bytes(ApplicationExecutionTransport::direct)), 0, 9,
        &status);
    EXPECT_EQ(status_text(status), "0");
    executor = nullptr;
    return received(answer);
  }
  const Ledger& ledger() const { return ledger_; }

  static const ActionGateChecksCallbackTable table;
  static Executor* executor;

 private:
  // The context as captured at key-down, reduced to what the write is
  // checked against.
  static session::target::RevalidationSnapshot snapshot_of(session::testing::InMemoryField& field) {
    const auto captured = field.captured();
    auto reads = field.context_reads(captured);
    return session::target::RevalidationSnapshot::of(session::target::read_context(
        *reads, session::target::ContextTarget::of(captured), pg::RequestedOperation::insert, false));
  }

  std::optional<RevalidationRefusal> revalidate() {
    const auto captured = field_->captured();
    // The field's facts now: id, operations, route and no focus changes;
    // inside a record the id carries its length.
    const Bytes live = testing::bytes({testing::text(captured.id.text()), lowered(captured.facts.operations),
                                       lowered(captured.facts.insertion), lowered(session::target::TargetSignals{})});
    CoreCallStatus status{};
    const auto verdict = received(velunor_ffi_fn_func_revalidate(
        shell_buffer(lowered(snapshot_)), shell_buffer(lowered(action_)), shell_buffer(live), &status));
    EXPECT_EQ(status_text(status), "0");
    if (verdict.size() < 4) return RevalidationRefusal::notLive;
    if (verdict[3] == 2) return testing::lift<RevalidationRefusal>(Bytes(verdict.begin() + 4, verdict.end())).value();
    // Planned: the field re-read once more, and what that re-read refuses.
    const auto recheck = field_->context_reads(captured)->recheck();
    return testing::lifted_optional<RevalidationRefusal>(
        velunor_ffi_fn_func_revalidation_recheck_refusal(shell_buffer(lowered(recheck)), &status));
  }
  bool claim() {
    const bool live = lease_->claim(1);
    return ledger_.claim(1, live) == lowered(LedgerClaim{LedgerClaim::Claimed{}});
  }

  std::shared_ptr<session::testing::InMemoryField> field_;
  pg::DictationAction action_;
  session::target::RevalidationSnapshot snapshot_;
  Ledger ledger_;
  const Lease* lease_ = nullptr;
};

Executor* Executor::executor = nullptr;
const ActionGateChecksCallbackTable Executor::table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = executor->lease_->is_live(); },
    [](std::uint64_t, CoreBuffer required, std::int8_t* result, CoreCallStatus*) {
      received(required);
      *result = 1;
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) {
      *result = shell_buffer(testing::optional_bytes(executor->revalidate()));
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) { *result = shell_buffer({0}); },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus*) { *result = shell_buffer({0}); },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = executor->claim(); },
};

TEST(ShellExecutor, PassesTheGateOnceAndRefusesADuplicateAndAFieldThatBecameAPasswordField) {
  velunor_ffi_fn_init_callback_vtable_actiongatechecks(&Executor::table);
  const auto field = session::testing::InMemoryField::make(session::testing::desktop_target(), u"one two", {3, 3});
  const auto insert = action("insertText", 1, 3, 3);
  Executor executor(field, insert);
  {
    SCOPED_TRACE("the first run claims the ledger and the lease");
    const Lease lease;
    EXPECT_EQ(executor.run(lease), lowered(GateVerdict{GateVerdict::Passed{}}));
    EXPECT_EQ(lease.state(), lowered(LeaseState{LeaseState::Claimed{action_id(1)}}));
  }
  {
    SCOPED_TRACE("the same action again, under a new lease, is a duplicate");
    const Lease lease;
    EXPECT_EQ(executor.run(lease),
              lowered(GateVerdict{GateVerdict::Refused{GateRefusal::leaseLost, ActionExecution::invalidated()}}));
    EXPECT_EQ(executor.ledger().claim(1, true),
              duplicate(unverified(1, pg::UnverifiedReason::NoReadback), LedgerDecision::pending));
  }
  {
    SCOPED_TRACE("a field that now reports itself secure is refused before the claim");
    Executor fresh(field, insert);  // captured while the field was still plain
    field->set_recheck(SecureVerdict::secure(session::target::SecureEvidence::secureSubrole));
    const Lease lease;
    EXPECT_EQ(fresh.run(lease), lowered(GateVerdict{GateVerdict::Refused{
                                    GateRefusal::revalidation, failed(1, pg::ActionFailureReason::secureTarget)}}));
    EXPECT_TRUE(lease.is_live()) << "nothing claimed";
  }
}

TEST(ApplicationPolicyRequirementsExport, EachEditAndTransport) {
  using Ops = std::vector<pg::ApplicationPolicyOperation>;
  using Op = pg::ApplicationPolicyOperation;
  struct Row {
    const char* edit;
    ApplicationExecutionTransport transport;
    Ops required;
  };
  const std::vector<Row> rows{
      {"insertText", ApplicationExecutionTransport::direct, {Op::directInsert}},
      {"insertText", ApplicationExecutionTransport::clipboard, {Op::clipboardPaste}},
      {"replaceSelection", ApplicationExecutionTransport::direct, {Op::replaceSelection}},
      {"replaceSelection", ApplicationExecutionTransport::clipboard, {Op::replaceSelection, Op::clipboardPaste}},
      {"moveCursor", ApplicationExecutionTransport::direct, {}},
      {"moveCursor", ApplicationExecutionTransport::clipboard, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.edit);
    const std::int64_t end = std::string_view(row.edit) == "replaceSelection" ? 5 : 3;
    CoreCallStatus status{};
    const auto answer = velunor_ffi_fn_func_application_policy_requirements(
        shell_buffer(lowered(action(row.edit, 1, 3, end))), shell_buffer(transport_bytes(row.transport)), &status);
    EXPECT_EQ(status_text(status), "0");
    EXPECT_EQ(testing::lifted_sequence<pg::ApplicationPolicyOperation>(answer), row.required);
  }
}

TEST(RevalidationRecheckRefusalExport, EveryVerdictAndTheRefusalItCauses) {
  using F = session::target::TargetCaptureFailure;
  using R = RevalidationRefusal;
  const auto failed_reread = [](F failure) {
    return SecureVerdict::unknown(UnknownSecureReason::capture_failed(failure));
  };
  struct Row {
    const char* what;
    SecureVerdict verdict;
    std::optional<R> refusal;
  };
  const std::vector<Row> rows{
      {"untrusted", failed_reread(F::untrusted), R::untrusted},
      {"accessibility disabled", failed_reread(F::accessibilityDisabled), R::untrusted},
      {"element gone", failed_reread(F::elementGone), R::targetGone},
      {"no focused application", failed_reread(F::noFocusedApplication), R::unresponsive},
      {"no focused element", failed_reread(F::noFocusedElement), R::unresponsive},
      {"unidentified application", failed_reread(F::unidentifiedApplication), R::unresponsive},
      {"unresponsive", failed_reread(F::unresponsive), R::unresponsive},
      {"unreadable", failed_reread(F::unreadable), R::unresponsive},
      {"application policy", failed_reread(F::applicationPolicy), R::unresponsive},
      {"shape changed", SecureVerdict::unknown(UnknownSecureReason::shape_changed()), R::focusChanged},
      {"secure event input", SecureVerdict::unknown(UnknownSecureReason::secure_event_input()), std::nullopt},
      {"unclassified role", SecureVerdict::unknown(UnknownSecureReason::unclassified_role()), std::nullopt},
      {"web content", SecureVerdict::unknown(UnknownSecureReason::web_content_unverified()), std::nullopt},
      {"text hidden", SecureVerdict::unknown(UnknownSecureReason::text_hidden()), std::nullopt},
      {"not secure", SecureVerdict::not_secure(), std::nullopt},
      {"secure: a field that became a password field is never written",
       SecureVerdict::secure(session::target::SecureEvidence::secureSubrole), R::secure},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CoreCallStatus status{};
    const auto answer = velunor_ffi_fn_func_revalidation_recheck_refusal(shell_buffer(lowered(row.verdict)), &status);
    EXPECT_EQ(status_text(status), "0");
    EXPECT_EQ(testing::lifted_optional<R>(answer), row.refusal);
  }
}

}  // namespace
}  // namespace velunor::ffi::ports

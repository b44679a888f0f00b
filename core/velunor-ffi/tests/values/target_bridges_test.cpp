// The target bridges and exports with the test as the shell: real C tables
// for the shell's focused target, admission capture, shape recheck, context
// reads, focus watch and element handles, answering from an in-memory field,
// and every call of the shell's through the exports of the C header.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "values/shell_values.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/dictation_phase_converters.hpp"
#include "velunor/ffi/generated/execution_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/ffi/generated/target_context_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"
#include "velunor/ffi/ports/execution.hpp"
#include "velunor/ffi/ports/target.hpp"
#include "velunor/ffi/ports/target_identity.hpp"
#include "velunor/session/execution/lease.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/testing/in_memory_field.hpp"

namespace velunor::ffi::ports::target_bridges_test {
namespace {

namespace gen = generated;
namespace pg = protocol::generated;
namespace target = session::target;
using session::execution::Aim;
using target::CapturedTarget;
using target::ElementRole;
using target::ElementShape;
using target::ElementSubrole;
using target::FocusChange;
using target::PendingTarget;
using target::SecureHint;
using target::SecureVerdict;
using target::TargetChange;
using target::TargetComparison;
using target::TargetShape;
using target::UnknownSecureReason;
using testing::Bytes;
using testing::lowered;
using testing::received;
using testing::shell_buffer;

const pg::FieldState empty_field = pg::FieldState::empty;
const pg::RequestedOperation insert_operation = pg::RequestedOperation::insert;

std::string status_text(const CoreCallStatus& status) {
  if (status.code == 0) return "0";
  const auto bytes = received(status.error_buf);
  return std::to_string(int{status.code}) + " " + std::string(bytes.begin(), bytes.end());
}

// The shell: its element objects under odd handles (a clone is the same
// object under a new handle), and the in-memory field its ports answer from.
struct Shell {
  std::mutex mutex;
  std::map<std::uint64_t, int> elements;
  std::uint64_t next = 1001;
  std::shared_ptr<session::testing::InMemoryField> field;
  // The element objects the core handed to each port method, in call order.
  std::vector<std::string> seen;
  std::optional<TargetComparison> comparison = TargetComparison::same();
  std::optional<gen::TargetCaptureError> recheck_failure;
  TargetShape reread;
  int completes = 0;
  int watch_stops = 0;
  std::optional<std::uint64_t> changes;  // the FocusChanges handed to watch
  bool watch_fails = false;

  std::uint64_t mint(int object) {
    const std::lock_guard lock(mutex);
    const auto handle = next;
    next += 2;
    elements[handle] = object;
    return handle;
  }
  int object_of(std::uint64_t handle) {
    const std::lock_guard lock(mutex);
    return elements.at(handle);
  }
};
Shell* shell = nullptr;

void element_table_free(std::uint64_t handle) {
  const std::lock_guard lock(shell->mutex);
  shell->elements.erase(handle);
}

// The session's element for shell object `object`, as the core holds it.
target::ForeignTargetHandle shell_element(int object) {
  return TargetIdentity::element(Converter<ElementHandle>::lift(shell->mint(object)));
}

// Which shell object an identity names ("shell 1"), or "core" for one of the
// core's own elements.
std::string object_named(const target::TargetIdentity& identity) {
  const auto* element = dynamic_cast<const ShellTarget*>(identity.handle.object().get());
  if (element == nullptr) return "core";
  const auto handle = element->handle()->boundary_foreign_handle();
  if (!handle) return "core";
  // The fresh handle is the shell's own; it drops it again.
  const int object = shell->object_of(*handle);
  element_table_free(*handle);
  return "shell " + std::to_string(object);
}

template <typename T>
T read_arg(CoreBuffer buffer) {
  return testing::lifted_value<T>(buffer);
}
template <typename T>
void answer(const T& value, CoreBuffer* result, CoreCallStatus* status) {
  status->code = 0;
  *result = shell_buffer(lowered(value));
}
void fail(gen::TargetCaptureError error, CoreCallStatus* status) {
  status->code = 1;
  status->error_buf = shell_buffer(lowered(error));
}

constexpr std::uint64_t focused_handle = 1;
constexpr std::uint64_t admission_handle = 3;
constexpr std::uint64_t recheck_handle = 5;
constexpr std::uint64_t watch_handle = 7;

const ForeignTargetHandleCallbackTable element_table{
    element_table_free,
    [](std::uint64_t handle) { return shell->mint(shell->object_of(handle)); },
};

const FocusedTargetCallbackTable focused_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      auto pending = shell->field->begin();
      if (!pending) return fail(gen::TargetCaptureError::Unreadable, status);
      answer(*pending, result, status);
    },
    [](std::uint64_t, CoreBuffer pending, CoreBuffer* result, CoreCallStatus* status) {
      auto lifted = read_arg<PendingTarget>(pending);
      shell->seen.push_back("complete: " + object_named(lifted.identity));
      ++shell->completes;
      answer(*shell->field->complete(std::move(lifted)), result, status);
    },
    [](std::uint64_t, CoreBuffer captured, CoreBuffer* result, CoreCallStatus* status) {
      shell->seen.push_back("compare: " + object_named(read_arg<CapturedTarget>(captured).identity));
      if (!shell->comparison) {
        status->code = 1;
        status->error_buf = shell_buffer(lowered(gen::PortFailure{gen::PortFailure::Unexpected{"gone"}}));
        return;
      }
      answer(*shell->comparison, result, status);
    },
    [](std::uint64_t, CoreBuffer captured, CoreBuffer* result, CoreCallStatus* status) {
      shell->seen.push_back("recheck_shape: " + object_named(read_arg<CapturedTarget>(captured).identity));
      if (shell->recheck_failure) return fail(*shell->recheck_failure, status);
      answer(shell->reread, result, status);
    },
    [](std::uint64_t, CoreBuffer pending, CoreBuffer* result, CoreCallStatus* status) {
      const auto lifted = read_arg<PendingTarget>(pending);
      status->code = 0;
      *result = shell_buffer(testing::optional_bytes(shell->field->application_name(lifted)));
    },
    [](std::uint64_t, CoreBuffer captured, std::uint64_t changes, std::uint64_t* result, CoreCallStatus* status) {
      shell->seen.push_back("watch: " + object_named(read_arg<CapturedTarget>(captured).identity));
      shell->changes = changes;
      if (shell->watch_fails) {
        status->code = 1;
        status->error_buf = shell_buffer(lowered(gen::PortFailure{gen::PortFailure::Unexpected{"no observer"}}));
        return;
      }
      *result = watch_handle;
    },
    [](std::uint64_t, CoreBuffer captured, CoreBuffer* result, CoreCallStatus* status) {
      read_arg<CapturedTarget>(captured);
      status->code = 0;
      *result = shell_buffer({0});
    },
};

const FocusWatchCallbackTable watch_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, std::int8_t* result, CoreCallStatus*) { *result = 1; },
    [](std::uint64_t, std::int8_t*, CoreCallStatus*) { ++shell->watch_stops; },
};

const AdmissionCaptureCallbackTable admission_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      auto pending = shell->field->begin();
      if (!pending) return fail(static_cast<gen::TargetCaptureError>(static_cast<int>(pending.error()) + 1), status);
      answer(*pending, result, status);
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      ++shell->completes;
      answer(*shell->field->complete(PendingTarget::of(shell->field->captured())), result, status);
    },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      status->code = 0;
      *result = shell_buffer(testing::optional_bytes(std::optional<std::string>("Notes")));
    },
};

const ShapeRecheckCallbackTable recheck_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer* result, CoreCallStatus* status) {
      if (shell->recheck_failure) return fail(*shell->recheck_failure, status);
      answer(shell->reread, result, status);
    },
};

class TargetBridgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shell = &state_;
    velunor_ffi_fn_init_callback_vtable_foreigntargethandle(&element_table);
    velunor_ffi_fn_init_callback_vtable_focusedtarget(&focused_table);
    velunor_ffi_fn_init_callback_vtable_focuswatch(&watch_table);
    velunor_ffi_fn_init_callback_vtable_admissioncapture(&admission_table);
    velunor_ffi_fn_init_callback_vtable_shaperecheck(&recheck_table);
    CapturedTarget captured = session::testing::desktop_target();
    captured.identity.handle = shell_element(1);
    state_.field = session::testing::InMemoryField::make(std::move(captured), u"one two", {3, 3});
    state_.reread = TargetShape{SecureHint::unclassified, captured_shape()};
  }
  void TearDown() override {
    state_.field.reset();
    shell = nullptr;
  }
  static ElementShape captured_shape() { return {ElementRole::textArea, ElementSubrole::none}; }

  Shell state_;
};

TEST_F(TargetBridgesTest, AShellElementReachesTheShellAsTheObjectItCreatedWhereverItGoes) {
  TargetBridge bridge(Converter<std::shared_ptr<gen::FocusedTarget>>::lift(focused_handle));
  auto pending = bridge.begin();
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->identity.handle.object()->kind(), "ShellTarget");
  auto captured = bridge.complete(*pending);
  ASSERT_TRUE(captured);
  EXPECT_EQ(bridge.compare(*captured), TargetComparison::same());
  EXPECT_TRUE(bridge.recheck_shape(*captured));

  // Aimed through the lease's export and read back through `aimed`.
  auto lease = std::make_shared<session::execution::ActionLease>(
      session::execution::ActionLease::make(false, nullptr, 0, [] { return true; }));
  const auto lease_handle = Converter<std::shared_ptr<gen::ActionLease>>::lower(std::make_shared<ActionLease>(lease));
  CoreCallStatus status{};
  const auto aim = velunor_ffi_fn_method_actionlease_aim(velunor_ffi_fn_clone_actionlease(lease_handle, &status),
                                                         shell_buffer(lowered(*captured)),
                                                         shell_buffer(lowered(empty_field)), &status);
  ASSERT_EQ(status_text(status), "0");
  EXPECT_EQ(received(aim), lowered(Aim{Aim::Planned{}}));
  const auto aimed = testing::lifted_optional<CapturedTarget>(
      velunor_ffi_fn_method_actionlease_aimed(velunor_ffi_fn_clone_actionlease(lease_handle, &status), &status));
  ASSERT_TRUE(aimed);
  state_.seen.push_back("aimed: " + object_named(aimed->identity));
  velunor_ffi_fn_free_actionlease(lease_handle, &status);

  EXPECT_EQ(state_.seen, (std::vector<std::string>{"complete: shell 1", "compare: shell 1", "recheck_shape: shell 1",
                                                   "aimed: shell 1"}));
}

TEST_F(TargetBridgesTest, ACoreElementComesBackAsTheVeryElement) {
  const CapturedTarget own = session::testing::desktop_target();
  auto lease = std::make_shared<session::execution::ActionLease>(
      session::execution::ActionLease::make(false, nullptr, 0, [] { return true; }));
  const auto lease_handle = Converter<std::shared_ptr<gen::ActionLease>>::lower(std::make_shared<ActionLease>(lease));
  CoreCallStatus status{};
  const auto written = lowered(own);
  EXPECT_EQ(written.back() % 2, 0) << "the core's element crosses under an even handle";
  received(velunor_ffi_fn_method_actionlease_aim(velunor_ffi_fn_clone_actionlease(lease_handle, &status),
                                                 shell_buffer(written), shell_buffer(lowered(empty_field)), &status));
  const auto aimed = testing::lifted_optional<CapturedTarget>(
      velunor_ffi_fn_method_actionlease_aimed(velunor_ffi_fn_clone_actionlease(lease_handle, &status), &status));
  ASSERT_TRUE(aimed);
  EXPECT_EQ(aimed->identity.handle.object(), own.identity.handle.object());
  velunor_ffi_fn_free_actionlease(lease_handle, &status);
}

TEST_F(TargetBridgesTest, AComparisonTheShellCouldNotMakeIsUnreadable) {
  TargetBridge bridge(Converter<std::shared_ptr<gen::FocusedTarget>>::lift(focused_handle));
  state_.comparison = std::nullopt;
  EXPECT_EQ(bridge.compare(state_.field->captured()), TargetComparison::changed(TargetChange::unreadable));
}

SecureVerdict recheck(const ElementShape& cleared) {
  CoreCallStatus status{};
  const auto answer = velunor_ffi_fn_func_recheck_target(shell_buffer(lowered(cleared)), recheck_handle, &status);
  EXPECT_EQ(status_text(status), "0");
  return testing::lifted_value<SecureVerdict>(answer);
}

TEST_F(TargetBridgesTest, RecheckTargetComparesTheShapeAndRefusesAFieldThatBecameAPasswordField) {
  struct Row {
    const char* what;
    TargetShape reread;
    std::optional<gen::TargetCaptureError> failure;
    SecureVerdict verdict;
  };
  const auto shape = captured_shape();
  const std::vector<Row> rows{
      {"unchanged", {SecureHint::unclassified, shape}, std::nullopt, SecureVerdict::not_secure()},
      {"hint unclassified, shape the same",
       {SecureHint::unclassified, shape},
       std::nullopt,
       SecureVerdict::not_secure()},
      {"subrole changed",
       {SecureHint::unclassified, {ElementRole::textArea, ElementSubrole::searchField}},
       std::nullopt,
       SecureVerdict::unknown(UnknownSecureReason::shape_changed())},
      {"element gone",
       {},
       gen::TargetCaptureError::ElementGone,
       SecureVerdict::unknown(UnknownSecureReason::capture_failed(target::TargetCaptureFailure::elementGone))},
      {"now a password field by subrole",
       {SecureHint::unclassified, {ElementRole::textField, ElementSubrole::secureTextField}},
       std::nullopt,
       SecureVerdict::secure(target::SecureEvidence::secureSubrole)},
      {"now a password field by hint",
       {SecureHint::secureSubrole, shape},
       std::nullopt,
       SecureVerdict::secure(target::SecureEvidence::secureSubrole)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    state_.reread = row.reread;
    state_.recheck_failure = row.failure;
    EXPECT_EQ(recheck(shape), row.verdict);
  }
}

std::optional<target::TargetRefusal> admit() {
  CoreCallStatus status{};
  const auto answer = velunor_ffi_fn_func_admit_target(admission_handle, &status);
  EXPECT_EQ(status_text(status), "0");
  return testing::lifted_optional<target::TargetRefusal>(answer);
}

TEST_F(TargetBridgesTest, AdmissionRefusesAFailedCaptureBeforeCompleteAndAPasswordField) {
  EXPECT_EQ(admit(), std::nullopt) << "an editable text area is admitted";
  EXPECT_EQ(state_.completes, 1);

  state_.field->fail_begin(target::TargetCaptureFailure::noFocusedElement);
  const auto refused = admit();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->cause, target::TargetRefusalCause::unknown(
                                UnknownSecureReason::capture_failed(target::TargetCaptureFailure::noFocusedElement)));
  EXPECT_EQ(state_.completes, 1) << "complete is never asked after begin failed";

  CapturedTarget password = session::testing::desktop_target();
  password.identity.shape = {ElementRole::textField, ElementSubrole::secureTextField};
  state_.field = session::testing::InMemoryField::make(std::move(password));
  const auto secure = admit();
  ASSERT_TRUE(secure);
  EXPECT_EQ(secure->cause, target::TargetRefusalCause::secure(target::SecureEvidence::secureSubrole));
  EXPECT_EQ(secure->application_name, std::optional<std::string>("Notes"));
}

TEST_F(TargetBridgesTest, AimingAtAPasswordFieldThroughTheLeaseAdmitsItAgainAndRefusesIt) {
  auto lease = std::make_shared<session::execution::ActionLease>(
      session::execution::ActionLease::make(false, nullptr, 0, [] { return true; }));
  ActionLease boundary(lease);
  CapturedTarget password = session::testing::desktop_target();
  password.identity.shape = {ElementRole::textField, ElementSubrole::secureTextField};
  EXPECT_EQ(boundary.aim(password, protocol::generated::FieldState::empty), Aim{Aim::Planned{}})
      << "no template held: the planned action, decided without the target";
  EXPECT_EQ(boundary.aimed(), std::nullopt) << "a refused target is never aimed at";
  EXPECT_EQ(boundary.retarget(password), std::nullopt);
}

// The ContextReads exports on the handle of a HeldReads, each call with a
// fresh clone.
struct Held {
  explicit Held(const std::u16string& units, std::optional<target::Utf16Range> selection) {
    const std::vector<std::uint16_t> held(units.begin(), units.end());
    CoreCallStatus status{};
    handle = velunor_ffi_fn_func_held_context_reads(
        shell_buffer(testing::sequence_bytes(held)), shell_buffer(testing::optional_bytes(selection)),
        shell_buffer(testing::optional_bytes(std::optional<std::int64_t>(static_cast<std::int64_t>(units.size())))),
        &status);
    EXPECT_EQ(status_text(status), "0");
  }
  ~Held() {
    CoreCallStatus status{};
    velunor_ffi_fn_free_contextreads(handle, &status);
  }
  std::uint64_t clone() const {
    CoreCallStatus status{};
    return velunor_ffi_fn_clone_contextreads(handle, &status);
  }
  std::optional<std::u16string> text(std::int64_t start, std::int64_t end) const {
    CoreCallStatus status{};
    const auto bytes = received(velunor_ffi_fn_method_contextreads_text(
        clone(), shell_buffer(lowered(target::Utf16Range{start, end})), &status));
    EXPECT_EQ(status_text(status), "0");
    if (bytes.at(0) == 0) return std::nullopt;
    std::u16string units;
    for (std::size_t i = 5; i + 1 < bytes.size(); i += 2) {
      units.push_back(static_cast<char16_t>(bytes[i] << 8 | bytes[i + 1]));
    }
    return units;
  }
  std::uint64_t handle = 0;
};

TEST_F(TargetBridgesTest, HeldContextReadsAnswerFromTheHeldUnitsAlone) {
  const Held held(u"héllo", std::nullopt);
  CoreCallStatus status{};
  EXPECT_EQ(velunor_ffi_fn_method_contextreads_trusted(held.clone(), &status), 1);
  EXPECT_EQ(testing::lifted_value<SecureVerdict>(velunor_ffi_fn_method_contextreads_recheck(held.clone(), &status)),
            SecureVerdict::not_secure());
  EXPECT_EQ(received(velunor_ffi_fn_method_contextreads_selected_range(held.clone(), &status)), Bytes{0});
  struct Row {
    std::int64_t start, end;
    std::optional<std::u16string> text;
  };
  const std::vector<Row> rows{
      {0, 5, u"héllo"}, {1, 3, u"él"}, {2, 2, u""}, {3, 6, std::nullopt}, {4, 2, std::nullopt}, {-1, 2, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.start) + ".." + std::to_string(row.end));
    EXPECT_EQ(held.text(row.start, row.end), row.text);
  }
}

TEST_F(TargetBridgesTest, ReadContextReadsThroughTheReaderItIsGiven) {
  const Held held(u"one two", target::Utf16Range{3, 3});
  const target::ContextTarget context_target = target::ContextTarget::of(state_.field->captured());
  CoreCallStatus status{};
  const auto context = testing::lifted_value<target::CapturedContext>(
      velunor_ffi_fn_func_read_context(shell_buffer(lowered(context_target)), shell_buffer(lowered(insert_operation)),
                                       shell_buffer(lowered(target::ContextReach::full)), held.clone(), &status));
  ASSERT_EQ(status_text(status), "0");
  EXPECT_EQ(context,
            session::target::read_context(*session::target::held_context_reads(u"one two", target::Utf16Range{3, 3}, 7),
                                          context_target, protocol::generated::RequestedOperation::insert, false));
}

TEST_F(TargetBridgesTest, SpacingFitsKeepTheTextWhenTheNeighbourIsUnknown) {
  const auto fit = [](auto entry, const std::string& text, std::optional<bool> flag) {
    CoreCallStatus status{};
    const auto bytes =
        received(entry(shell_buffer(testing::text_bytes(text)), shell_buffer(testing::optional_bytes(flag)), &status));
    EXPECT_EQ(status_text(status), "0");
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(fit(velunor_ffi_fn_func_fit_insertion_leading, " word", std::nullopt), " word");
  EXPECT_EQ(fit(velunor_ffi_fn_func_fit_insertion_trailing, "word ", std::nullopt), "word ");
  EXPECT_EQ(fit(velunor_ffi_fn_func_fit_insertion_leading, "word", false), " word");
  CoreCallStatus status{};
  velunor_ffi_fn_func_fit_insertion_trailing(shell_buffer(testing::text_bytes("word")), shell_buffer({2}), &status);
  EXPECT_TRUE(status_text(status).starts_with("2 Failed to convert arg 'after_sets_apart':")) << status_text(status);
}

// A held target watched through the bridge; what the session's sink got.
struct Watched {
  explicit Watched(TargetBridge& bridge, const CapturedTarget& captured) {
    changes = target::FocusChanges::make([this](FocusChange change) { received.push_back(change); });
    target::FocusChanges::watch(changes, bridge, captured);
  }
  std::shared_ptr<target::FocusChanges> changes;
  std::vector<FocusChange> received;
};

void report(std::uint64_t handle, FocusChange change) {
  CoreCallStatus status{};
  velunor_ffi_fn_method_focuschanges_changed(velunor_ffi_fn_clone_focuschanges(handle, &status),
                                             shell_buffer(lowered(change)), &status);
  EXPECT_EQ(status_text(status), "0");
}
bool is_active(std::uint64_t handle) {
  CoreCallStatus status{};
  return velunor_ffi_fn_method_focuschanges_is_active(velunor_ffi_fn_clone_focuschanges(handle, &status), &status);
}

TEST_F(TargetBridgesTest, FocusChangesFromTheShellReachTheSessionUntilAMoveEndsTheWatch) {
  TargetBridge bridge(Converter<std::shared_ptr<gen::FocusedTarget>>::lift(focused_handle));
  Watched watched(bridge, state_.field->captured());
  ASSERT_TRUE(state_.changes);
  const auto handle = *state_.changes;
  CoreCallStatus status{};
  EXPECT_EQ(
      velunor_ffi_fn_method_focuschanges_observes_element(velunor_ffi_fn_clone_focuschanges(handle, &status), &status),
      1);
  report(handle, FocusChange::textChanged);
  report(handle, FocusChange::textChanged);
  EXPECT_TRUE(is_active(handle));
  report(handle, FocusChange::focusMoved);
  EXPECT_FALSE(is_active(handle));
  EXPECT_EQ(state_.watch_stops, 1) << "the move stopped the shell's watch";
  report(handle, FocusChange::applicationSwitched);
  EXPECT_EQ(watched.received, (std::vector<FocusChange>{FocusChange::textChanged, FocusChange::focusMoved}))
      << "the session's collector passes the first text change on, the move, and nothing after";
  velunor_ffi_fn_free_focuschanges(handle, &status);
}

TEST_F(TargetBridgesTest, ComparisonsReportedToFocusChangesBecomeTheChangesTheyAmountTo) {
  struct Row {
    TargetComparison comparison;
    std::vector<FocusChange> reported;
  };
  const auto changed = [](TargetChange change) { return TargetComparison::changed(change); };
  const std::vector<Row> rows{
      {TargetComparison::same(), {}},
      {changed(TargetChange::differentApplication), {FocusChange::applicationSwitched}},
      {changed(TargetChange::applicationRelaunched), {FocusChange::applicationTerminated}},
      {changed(TargetChange::differentElement), {FocusChange::focusMoved}},
      {changed(TargetChange::roleChanged), {FocusChange::focusMoved}},
      {changed(TargetChange::noFocus), {FocusChange::focusMoved}},
      {changed(TargetChange::elementGone), {FocusChange::targetDestroyed}},
      {changed(TargetChange::unreadable), {FocusChange::unverifiable}},
      {changed(TargetChange::untrusted), {FocusChange::unverifiable}},
  };
  TargetBridge bridge(Converter<std::shared_ptr<gen::FocusedTarget>>::lift(focused_handle));
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.reported));
    Watched watched(bridge, state_.field->captured());
    const auto handle = *state_.changes;
    CoreCallStatus status{};
    velunor_ffi_fn_method_focuschanges_compared(velunor_ffi_fn_clone_focuschanges(handle, &status),
                                                shell_buffer(lowered(row.comparison)), &status);
    EXPECT_EQ(status_text(status), "0");
    EXPECT_EQ(watched.received, row.reported);
    EXPECT_EQ(is_active(handle), row.reported.empty());
    velunor_ffi_fn_free_focuschanges(handle, &status);
  }
}

TEST_F(TargetBridgesTest, AWatchTheShellCouldNotStartLeavesTheTargetUnwatched) {
  TargetBridge bridge(Converter<std::shared_ptr<gen::FocusedTarget>>::lift(focused_handle));
  state_.watch_fails = true;
  Watched watched(bridge, state_.field->captured());
  EXPECT_FALSE(watched.changes->observes_element()) << "NoWatch observes nothing";
  EXPECT_EQ(bridge.context_reads(state_.field->captured()), nullptr) << "the shell offered no reader";
  CoreCallStatus status{};
  velunor_ffi_fn_free_focuschanges(*state_.changes, &status);
}

}  // namespace
}  // namespace velunor::ffi::ports::target_bridges_test

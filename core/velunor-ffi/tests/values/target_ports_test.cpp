// The core's proxies of the shell's target, gate and observer ports, and the
// records that cross with them, against answers no well-behaved shell half
// gives: the test plays the shell through the C header with its own tables,
// registered by the real registration exports, and scripts the status, the
// error buffer and the result of the next call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "values/scripted_shell.hpp"
#include "values/value_tables.hpp"
#include "velunor/ffi/generated/core_events_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/session_ports_converters.hpp"
#include "velunor/ffi/generated/target_ports_converters.hpp"
#include "velunor/ffi/generated/values_converters.hpp"
#include "velunor/ffi/generated/velunor_core.h"

namespace velunor::ffi {
namespace target_ports_test {

namespace gen = generated;
using session::target::CapturedTarget;
using session::target::PendingTarget;
using session::target::TargetIdentity;
using testing::Bytes;
using testing::bytes;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::received;
using testing::shell_buffer;

using namespace testing::scripted;

// Clones are fresh odd handles, as a shell mints them.
std::uint64_t slot_clone(std::uint64_t) {
  const auto handle = script.next;
  script.next += 2;
  return handle;
}

const FocusedTargetCallbackTable focused_target{
    slot_free,
    slot_clone,
    buffer_of_nothing,
    buffer_of_buffer,
    buffer_of_buffer,
    buffer_of_buffer,
    buffer_of_buffer,
    [](std::uint64_t, CoreBuffer captured, std::uint64_t changes, std::uint64_t* result, CoreCallStatus* status) {
      script.sent.push_back(received(captured));
      CoreCallStatus ignored{};
      velunor_ffi_fn_free_focuschanges(changes, &ignored);
      *result = 0;
      answer_status(status);
    },
    buffer_of_buffer};
const FocusWatchCallbackTable focus_watch{slot_free, slot_clone, byte_of_nothing, byte_of_nothing};
const ContextReadsCallbackTable context_reads{slot_free,         slot_clone,        byte_of_nothing, buffer_of_nothing,
                                              buffer_of_nothing, buffer_of_nothing, buffer_of_buffer};
const ActionGateChecksCallbackTable gate_checks{
    slot_free,
    slot_clone,
    byte_of_nothing,
    [](std::uint64_t, CoreBuffer required, std::int8_t* result, CoreCallStatus* status) {
      script.sent.push_back(received(required));
      byte_of_nothing(0, result, status);
    },
    buffer_of_nothing,
    buffer_of_nothing,
    buffer_of_nothing,
    byte_of_nothing};
const ForeignTargetHandleCallbackTable element{slot_free, slot_clone};
const CoreObserverCallbackTable observer{slot_free, slot_clone,
                                         [](std::uint64_t, CoreBuffer event, std::int8_t*, CoreCallStatus* status) {
                                           script.sent.push_back(received(event));
                                           answer_status(status);
                                         }};

Bytes be64(std::uint64_t value) {
  Bytes out;
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
  return out;
}
Bytes text(const std::string& value) { return testing::text(value); }

class TargetPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    script = Script{};
    velunor_ffi_fn_init_callback_vtable_focusedtarget(&focused_target);
    velunor_ffi_fn_init_callback_vtable_focuswatch(&focus_watch);
    velunor_ffi_fn_init_callback_vtable_contextreads(&context_reads);
    velunor_ffi_fn_init_callback_vtable_actiongatechecks(&gate_checks);
    velunor_ffi_fn_init_callback_vtable_foreigntargethandle(&element);
    velunor_ffi_fn_init_callback_vtable_coreobserver(&observer);
  }

  template <typename Port>
  static std::shared_ptr<Port> proxy(std::uint64_t handle = 1) {
    return Converter<std::shared_ptr<Port>>::lift(handle);
  }
  static void answer(std::int8_t code, Bytes error, Bytes result = {}) {
    script.code = code;
    script.error = std::move(error);
    script.answer = std::move(result);
  }

  // An identity whose element is the shell's, under the handle given.
  static TargetIdentity shell_identity(std::uint64_t handle) {
    auto identity = lift<TargetIdentity>(bytes({{0, 0, 0, 2, 0, 0, 0, 1, 0, 1}, be64(handle)}));
    EXPECT_TRUE(identity) << identity.error().display();
    return std::move(*identity);
  }
  static CapturedTarget captured() {
    const auto id = protocol::generated::TargetId::make(
        protocol::runtime::NativeText::from_text("3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f"));
    return CapturedTarget{*id, session::target::TargetFacts{}, shell_identity(9)};
  }
};

TEST_F(TargetPorts, EveryOutcomeOfACaptureIsItsResultOrATargetCaptureError) {
  struct Case {
    const char* what;
    std::int8_t code;
    Bytes error;
    std::optional<gen::TargetCaptureError> expected;
  };
  const std::vector<Case> cases{
      {"an unexpected failure", 2, testing::text_bytes("no access"), gen::TargetCaptureError::Unreadable},
      {"a declared case", 1, {0, 0, 0, 3}, gen::TargetCaptureError::NoFocusedElement},
      {"a declared case and one byte more", 1, {0, 0, 0, 3, 0}, gen::TargetCaptureError::Unreadable},
      {"a case out of range", 1, {0, 0, 0, 10}, gen::TargetCaptureError::Unreadable},
      {"any other status", 7, {}, gen::TargetCaptureError::Unreadable},
  };
  auto target = proxy<gen::FocusedTarget>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    answer(c.code, c.error);
    const auto begun = target->begin();
    ASSERT_FALSE(begun);
    EXPECT_EQ(begun.error(), c.expected);
    const auto rechecked = target->recheck_shape(captured());
    ASSERT_FALSE(rechecked);
    EXPECT_EQ(rechecked.error(), c.expected);
  }
}

TEST_F(TargetPorts, AComparisonTheShellFailsKeepsItsMessageExactly) {
  auto target = proxy<gen::FocusedTarget>();
  answer(2, testing::text_bytes("the element went away"));
  const auto compared = target->compare(captured());
  ASSERT_FALSE(compared);
  EXPECT_EQ(compared.error(), (gen::PortFailure{gen::PortFailure::Unexpected{"the element went away"}}));
  answer(0, {}, {0, 0, 0, 2, 0, 0, 0, 3});
  EXPECT_EQ(target->compare(captured()),
            session::target::TargetComparison::changed(session::target::TargetChange::differentElement));
}

TEST_F(TargetPorts, ContextReadsAreAbsentOrANewProxyOfTheShellsHandle) {
  auto target = proxy<gen::FocusedTarget>();
  answer(0, {}, {0});
  const auto none = target->context_reads(captured());
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  answer(0, {}, bytes({{1}, be64(21)}));
  auto reads = target->context_reads(captured());
  ASSERT_TRUE(reads && *reads);
  script.scalar = 1;
  EXPECT_TRUE((**reads)->trusted()) << "the proxy calls the shell's object under handle 21";
  reads->reset();
  EXPECT_NE(std::find(script.freed.begin(), script.freed.end(), 21u), script.freed.end());
}

TEST_F(TargetPorts, AFocusWatchThatFailsStopsTheProcessWithTheShellsMessage) {
  auto watch = proxy<gen::FocusWatch>();
  script.scalar = 1;
  EXPECT_TRUE(watch->observes_element());
  answer(2, testing::text_bytes("observer lost"));
  EXPECT_DEATH(watch->observes_element(), "Callback interface failure: .*observer lost");
}

TEST_F(TargetPorts, ARevalidationIsAbsentARefusalOrAStop) {
  auto gate = proxy<gen::ActionGateChecks>();
  answer(0, {}, {0});
  EXPECT_EQ(gate->revalidate(), std::nullopt) << "absent: the action still fits the target";
  answer(0, {}, {1, 0, 0, 0, 19});
  EXPECT_EQ(gate->revalidate(), session::target::RevalidationRefusal::replacementUnverifiable);
  answer(0, {}, {1, 0, 0, 0, 2});
  EXPECT_EQ(gate->permit(), session::execution::PermitRefusal::targetUnavailable);
  answer(0, {}, {1, 0, 0, 0, 20});
  EXPECT_DEATH(gate->revalidate(), "Invalid RevalidationRefusal enum value: 20");

  script.scalar = 1;
  EXPECT_TRUE(gate->policy_allows({protocol::generated::ApplicationPolicyOperation::clipboardPaste}));
  EXPECT_EQ(script.sent.back(), (Bytes{0, 0, 0, 1, 0, 0, 0, 3}));
}

TEST_F(TargetPorts, APendingTargetWrittenTwiceCarriesTwoFreshOddHandles) {
  const PendingTarget pending{"com.example.notes", session::target::TargetShape{}, shell_identity(9), std::nullopt};
  std::vector<std::uint64_t> handles;
  for (int i = 0; i < 2; ++i) {
    const auto written = lowered(pending);
    ASSERT_EQ(written.back(), 0) << "no keyboard context";
    std::uint64_t handle = 0;
    for (std::size_t b = written.size() - 9; b < written.size() - 1; ++b) handle = handle << 8 | written[b];
    handles.push_back(handle);
  }
  EXPECT_EQ(handles, (std::vector<std::uint64_t>{101, 103})) << "each write asks slot 1 for a handle of its own";
}

TEST_F(TargetPorts, AnIdentityOfTheCoresOwnElementComesBackAsTheVeryElement) {
  const auto own = std::make_shared<const session::target::ForeignElement>();
  const TargetIdentity identity{{}, true, false, session::target::ForeignTargetHandle(own)};
  const auto written = lowered(identity);
  ASSERT_EQ(written.size(), 8u + 2u + 8u);
  EXPECT_EQ(written.back() % 2, 0) << "an even handle";
  const auto back = lift<TargetIdentity>(written);
  ASSERT_TRUE(back) << back.error().display();
  EXPECT_EQ(back->handle.object(), own);
  EXPECT_TRUE(back->practice_field);
}

TEST_F(TargetPorts, ATargetCaptureErrorBufferIsOneCaseNumberAlone) {
  EXPECT_EQ(lift<gen::TargetCaptureError>({0, 0, 0, 9}), gen::TargetCaptureError::ApplicationPolicy);
  EXPECT_EQ(lift_failure<gen::TargetCaptureError>({0, 0, 0, 9, 0}),
            "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lift_failure<gen::TargetCaptureError>({0, 0, 0, 0}), "Invalid TargetCaptureError enum value: 0");
}

TEST_F(TargetPorts, ContextGrantViewsCrossWithTheirOmission) {
  const auto id = protocol::generated::TargetId::make(
      protocol::runtime::NativeText::from_text("3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f"));
  const gen::ContextGrantView view{*id, session::target::ContextReach::anchorOnly, std::nullopt, true, "b"};
  testing::expect_golden(view, bytes({text("3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f"), {0, 0, 0, 2, 0, 1}, text("b")}));
  EXPECT_EQ(lift_failure<gen::ContextGrantView>(
                bytes({text("3f2b8c4e-1d2a-4b6c-9e8f-0a1b2c3d4e5f"), {0, 0, 0, 3, 0, 1}, text("b")})),
            "Invalid ContextReach enum value: 3");
}

// Core events: each case's number, then its fields.
TEST_F(TargetPorts, CoreEventsCrossUnderTheirCaseNumbers) {
  const session::DictationAttemptId seven{7};
  struct Case {
    const char* what;
    gen::CoreEvent event;
    Bytes golden;
  };
  const std::vector<Case> cases{
      {"busy", {gen::CoreEvent::busy{true}}, {0, 0, 0, 6, 1}},
      {"enrollment required", {gen::CoreEvent::enrollmentRequired{}}, {0, 0, 0, 8}},
      {"hold confirmed", {gen::CoreEvent::holdConfirmed{seven}}, bytes({{0, 0, 0, 11}, be64(7)})},
      {"started with nothing optional",
       {gen::CoreEvent::started{seven, session::ports::DictationStart{}}},
       bytes({{0, 0, 0, 10}, be64(7), {0, 0, 0, 1, 0, 0, 0}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::expect_golden(c.event, c.golden);
  }
  EXPECT_EQ(lift_failure<gen::CoreEvent>({0, 0, 0, 17}), "Invalid CoreEvent enum value: 17");
}

TEST_F(TargetPorts, AnObserverThatFailsLosesOnlyThatEvent) {
  auto core_observer = proxy<gen::CoreObserver>();
  answer(2, testing::text_bytes("window closed"));
  const auto lost = core_observer->on_event({gen::CoreEvent::busy{false}});
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error(), (gen::PortFailure{gen::PortFailure::Unexpected{"window closed"}}));
  answer(0, {});
  EXPECT_TRUE(core_observer->on_event({gen::CoreEvent::accountDeletionPending{}}));
  EXPECT_EQ(script.sent, (std::vector<Bytes>{{0, 0, 0, 6, 0}, {0, 0, 0, 9}}));
}

TEST_F(TargetPorts, AHotkeyStatusRecordHoldsItsStatusAndFiveOptions) {
  const auto registered = lift<session::reliability::HotkeyStatusRecord>({0, 0, 0, 1, 0, 0, 0, 0, 0});
  ASSERT_TRUE(registered) << registered.error().display();
  EXPECT_EQ(*registered, session::reliability::HotkeyStatusRecord{});
  EXPECT_EQ(lift_failure<session::reliability::HotkeyStatusRecord>({0, 0, 0, 1, 0, 0, 0, 0, 0, 0}),
            "junk data left in buffer after lifting (count: 1)");
  EXPECT_EQ(lift_failure<session::reliability::HotkeyStatusRecord>({0, 0, 0, 8, 0, 0, 0, 0, 0}),
            "Invalid ReliabilityHotkeyStatus enum value: 8");
  const auto full = lift<session::reliability::HotkeyStatusRecord>(
      {0, 0, 0, 7, 1, 0, 0, 0, 32, 1, 0, 0, 0, 5, 1, 0, 0, 0, 2, 1, 0, 0, 0, 1, 1, 1});
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(full->key, protocol::generated::ReliabilityHotkeyKey::f20);
  EXPECT_EQ(full->recovered, std::optional<bool>(true));
}

// Cached preferences: the preferences, the store time in epoch milliseconds,
// the age, then the optional time since the server last confirmed them;
// each duration as its seconds (eight bytes) and nanoseconds (four).
TEST_F(TargetPorts, CachedPreferencesAreWrittenAfterTheirPreferences) {
  const auto preferences = testing::decoded<protocol::generated::Preferences>(
      R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
      R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,)"
      R"("profanity":"soften"},"defaultStyle":"off","contextEnabled":true,"apps":[],)"
      R"("revision":12,"updatedAt":"2026-01-02T03:04:05.000Z"})");
  const Bytes preferenceBytes = bytes({{0, 0, 0, 1},
                                       {1, 1, 0, 1, 0, 0, 0, 0, 0, 2},
                                       {0, 0, 0, 7},
                                       {1},
                                       {0, 0, 0, 0},
                                       testing::i64(12),
                                       text("2026-01-02T03:04:05.000Z"),
                                       {0},
                                       {0}});
  ASSERT_EQ(lowered(preferences), preferenceBytes);
  const auto seconds = [](std::uint64_t whole, std::uint32_t nanos) {
    return bytes({be64(whole),
                  {static_cast<std::uint8_t>(nanos >> 24), static_cast<std::uint8_t>(nanos >> 16),
                   static_cast<std::uint8_t>(nanos >> 8), static_cast<std::uint8_t>(nanos)}});
  };
  struct Case {
    const char* what;
    std::int64_t storedAt;
    async::Duration age;
    std::optional<async::Duration> confirmedAgo;
    Bytes tail;
  };
  const std::vector<Case> cases{
      {"never confirmed", 1767312245000, async::Duration::from_millis(2500), std::nullopt,
       bytes({testing::i64(1767312245000), seconds(2, 500000000), {0}})},
      {"confirmed a minute ago", 1767312245000, async::Duration::zero(), async::Duration::from_seconds(60),
       bytes({testing::i64(1767312245000), seconds(0, 0), {1}, seconds(60, 0)})},
      {"stored before the epoch, the longest age", -1, async::Duration::max(), async::Duration::from_nanos(1),
       bytes({testing::i64(-1), seconds(UINT64_MAX, 999999999), {1}, seconds(0, 1)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const gen::CachedPreferences cached{preferences, c.storedAt, c.age, c.confirmedAgo};
    EXPECT_EQ(lowered(cached), bytes({preferenceBytes, c.tail}));
  }
}

}  // namespace target_ports_test
}  // namespace velunor::ffi

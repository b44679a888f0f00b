// The inserter bridge with the test as the shell: a scripted text inserter
// that answers (or does not) through the reply exports, raises, or hands the
// core back an element of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/inserter_bridge_calls.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/ports/target_identity.hpp"

namespace velunor::ffi::testing::direct::inserter_bridge_test {
namespace {

// What the scripted inserter was handed, and whether its calls raise.
struct ScriptedInserter {
  bool raises = false;
  std::vector<std::uint64_t> replies;
  std::vector<std::uint64_t> leases;
  std::vector<Bytes> targets;
  std::vector<Bytes> grants;
  std::vector<std::string> texts;
};
ScriptedInserter* scripted = nullptr;

void answer_call(std::int8_t* result, CoreCallStatus* status) {
  *result = 0;
  if (!scripted->raises) return;
  status->code = 1;
  status->error_buf = shell_buffer(lowered(generated::PortFailure{generated::PortFailure::Unexpected{"busy"}}));
}

std::string string_of(CoreBuffer buffer) {
  const auto got = received(buffer);
  return {got.begin(), got.end()};
}

const TextInserterCallbackTable scripted_table{
    [](std::uint64_t) {},
    [](std::uint64_t handle) { return handle; },
    [](std::uint64_t, CoreBuffer action, CoreBuffer target, CoreBuffer snapshot, CoreBuffer signals,
       std::uint64_t lease, std::uint64_t reply, std::int8_t* result, CoreCallStatus* status) {
      received(action);
      scripted->targets.push_back(received(target));
      received(snapshot);
      received(signals);
      scripted->leases.push_back(lease);
      scripted->replies.push_back(reply);
      answer_call(result, status);
    },
    [](std::uint64_t, CoreBuffer target, CoreBuffer expected, CoreBuffer replacement, CoreBuffer grant,
       std::uint64_t reply, std::int8_t* result, CoreCallStatus* status) {
      received(target);
      scripted->texts.push_back(string_of(expected));
      scripted->texts.push_back(string_of(replacement));
      scripted->grants.push_back(received(grant));
      scripted->replies.push_back(reply);
      answer_call(result, status);
    },
};

// The shell's element of a captured target: slot 1 mints the same object
// under its handle plus 100.
std::vector<std::uint64_t> elements_freed;
const ForeignTargetHandleCallbackTable element_table{
    [](std::uint64_t handle) { elements_freed.push_back(handle); },
    [](std::uint64_t handle) { return handle + 100; },
};

class InserterBridgeReplies : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = &shell_;
    velunor_ffi_fn_init_callback_vtable_textinserter(&scripted_table);
    velunor_ffi_fn_init_callback_vtable_foreigntargethandle(&element_table);
  }
  void TearDown() override {
    for (const auto lease : shell_.leases) {
      CoreCallStatus status{};
      velunor_ffi_fn_free_actionlease(lease, &status);
    }
    scripted = nullptr;
  }

  Running execute(CapturedTarget target = session::testing::desktop_target()) {
    return Running(context_, bridge_.execute(insert("words", 6), std::move(target), snapshot_of(*field_),
                                             TargetSignals{}, session_lease()));
  }
  Running switch_inserted() {
    session::target::ContextGrant grant{session::testing::target_id(1),
                                        "com.example.notes",
                                        session::target::ContextReach::full,
                                        true,
                                        false,
                                        session::target::ContextOmission::notFresh};
    return Running(context_,
                   bridge_.switch_inserted(session::testing::desktop_target(), "Hello", "Hi", std::move(grant)));
  }
  static Bytes switch_bytes(SwitchReply reply) { return bytes_of(reply); }

  ScriptedInserter shell_;
  std::shared_ptr<InMemoryField> field_ = InMemoryField::make(session::testing::desktop_target(), u"Hello ", {6, 6});
  asio::io_context context_;
  ports::InserterBridge bridge_{Converter<std::shared_ptr<generated::TextInserter>>::lift(inserter_handle)};
};

TEST_F(InserterBridgeReplies, AShellCallThatRaisesEndsTheWriteAtOnceAndLaterAnswersAreDropped) {
  shell_.raises = true;
  auto running = execute();
  ASSERT_EQ(running.outcome(), lowered(ActionExecution::invalidated())) << "before any answer";
  ASSERT_EQ(shell_.replies.size(), 1u);
  const auto reply = shell_.replies[0];
  EXPECT_TRUE(insert_cancelled(reply));
  EXPECT_EQ(finish_insert(reply, lowered(applied())), "0") << "the shell gets no error";
  running.settle();
  EXPECT_EQ(running.outcome(), lowered(ActionExecution::invalidated()));
  release_insert(reply);
}

TEST_F(InserterBridgeReplies, TheFirstOfTwoAnswersWins) {
  auto running = execute();
  ASSERT_FALSE(running.outcome());
  const auto reply = shell_.replies.at(0);
  EXPECT_FALSE(insert_cancelled(reply));
  EXPECT_EQ(finish_insert(reply, lowered(failed(pg::ActionFailureReason::capabilityMissing))), "0");
  EXPECT_EQ(finish_insert(reply, lowered(applied())), "0");
  EXPECT_TRUE(insert_cancelled(reply)) << "answered";
  running.settle();
  EXPECT_EQ(running.outcome(), lowered(failed(pg::ActionFailureReason::capabilityMissing)));
  release_insert(reply);
}

TEST_F(InserterBridgeReplies, AnAnswerThatDoesNotLiftNamesItselfAndTheReplyKeepsWaiting) {
  auto running = execute();
  const auto reply = shell_.replies.at(0);
  EXPECT_TRUE(finish_insert(reply, {0, 0, 0, 7}).starts_with("2 Failed to convert arg 'execution':"));
  running.settle();
  EXPECT_FALSE(running.outcome());
  EXPECT_FALSE(insert_cancelled(reply));
  EXPECT_EQ(finish_insert(reply, lowered(applied())), "0");
  running.settle();
  EXPECT_EQ(running.outcome(), lowered(applied()));
  release_insert(reply);
}

TEST_F(InserterBridgeReplies, AReplyReleasedUnansweredInvalidatesTheWrite) {
  auto running = execute();
  release_insert(shell_.replies.at(0));
  running.settle();
  EXPECT_EQ(running.outcome(), lowered(ActionExecution::invalidated()));
}

TEST_F(InserterBridgeReplies, AWriteTheSessionGaveUpOnReportsItselfCancelled) {
  auto running = execute();
  const auto reply = shell_.replies.at(0);
  EXPECT_FALSE(insert_cancelled(reply));
  running.abort();
  EXPECT_TRUE(running.aborted());
  EXPECT_TRUE(insert_cancelled(reply));
  EXPECT_EQ(finish_insert(reply, lowered(applied())), "0") << "dropped, no error";
  release_insert(reply);
}

TEST_F(InserterBridgeReplies, TheShellsOwnElementReachesItsExecuteAsItsOwnObject) {
  // A target captured by the shell: its element under the shell's handle 9.
  auto target = session::testing::desktop_target();
  target.identity.handle = ports::TargetIdentity::element(Converter<ports::ElementHandle>::lift(9));
  auto running = execute(std::move(target));
  ASSERT_EQ(shell_.targets.size(), 1u);
  const auto& sent = shell_.targets[0];
  ASSERT_GE(sent.size(), 8u);
  EXPECT_EQ(Bytes(sent.end() - 8, sent.end()), i64(109)) << "slot 1 of the shell's own object, not a core handle";
  release_insert(shell_.replies.at(0));
  running.settle();
}

TEST_F(InserterBridgeReplies, ASwitchIsUnavailableUnlessTheShellAnswers) {
  {
    SCOPED_TRACE("the call raises");
    shell_.raises = true;
    auto running = switch_inserted();
    EXPECT_EQ(running.outcome(), switch_bytes(SwitchReply::unavailable));
    CoreCallStatus status{};
    velunor_ffi_fn_free_switchinsertedreply(shell_.replies.back(), &status);
    shell_.raises = false;
  }
  {
    SCOPED_TRACE("released unanswered");
    auto running = switch_inserted();
    CoreCallStatus status{};
    velunor_ffi_fn_free_switchinsertedreply(shell_.replies.back(), &status);
    running.settle();
    EXPECT_EQ(running.outcome(), switch_bytes(SwitchReply::unavailable));
  }
  {
    SCOPED_TRACE("answered changed");
    auto running = switch_inserted();
    const auto reply = shell_.replies.back();
    CoreCallStatus status{};
    velunor_ffi_fn_method_switchinsertedreply_finish(velunor_ffi_fn_clone_switchinsertedreply(reply, &status),
                                                     shell_buffer(switch_bytes(SwitchReply::changed)), &status);
    EXPECT_EQ(status_text(status), "0");
    EXPECT_NE(velunor_ffi_fn_method_switchinsertedreply_is_cancelled(
                  velunor_ffi_fn_clone_switchinsertedreply(reply, &status), &status),
              0);
    running.settle();
    EXPECT_EQ(running.outcome(), switch_bytes(SwitchReply::changed));
    velunor_ffi_fn_free_switchinsertedreply(reply, &status);
  }
  EXPECT_EQ(shell_.texts, (std::vector<std::string>{"Hello", "Hi", "Hello", "Hi", "Hello", "Hi"}));
  const generated::ContextGrantView view{session::testing::target_id(1), session::target::ContextReach::full,
                                         session::target::ContextOmission::notFresh, true, "com.example.notes"};
  ASSERT_FALSE(shell_.grants.empty());
  EXPECT_EQ(shell_.grants[0], lowered(view));
}

}  // namespace
}  // namespace velunor::ffi::testing::direct::inserter_bridge_test

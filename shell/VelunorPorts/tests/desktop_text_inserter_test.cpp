// The text inserter between the core's planned write and the insertion
// chain: what is answered on the calling thread, what runs on main, the
// lease and records the chain is handed, and one write into a field of the
// simulated desktop.

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorAgent/Execution/system_action_execution.hpp"
#include "VelunorPorts/convert.hpp"
#include "VelunorPorts/lease_authority.hpp"
#include "VelunorPorts/desktop_focused_target.hpp"
#include "VelunorPorts/desktop_target_handle.hpp"
#include "VelunorPorts/desktop_text_inserter.hpp"
#include "core_thread.hpp"
#include "scripted_lease.hpp"
#include "writing_desktop.hpp"

namespace VelunorPorts::desktop_text_inserter_test {

using namespace std::chrono_literals;
using testing::fromCoreThread;
using testing::ScriptedLease;
using VelunorAgent::ClearedTarget;
using VelunorAgent::ContextGrant;
using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::ContextGrantView;
using VelunorCore::ContextReach;
using VelunorCore::LeaseState;
using VelunorCore::RequestedOperation;
using VelunorCore::SwitchReply;
using VelunorCore::Utf16Range;

// A reply that keeps every answer it was given and the thread it came on.
template <typename Reply, typename Answer>
class Kept final : public Reply {
 public:
  Kept() : Reply(typename Reply::NoHandle{}) {}
  void finish(const Answer& answer) const override {
    std::lock_guard guard(mutex_);
    answers_.push_back(answer);
    threads_.push_back(std::this_thread::get_id());
  }
  bool isCancelled() const override { return false; }
  std::vector<Answer> answers() const {
    std::lock_guard guard(mutex_);
    return answers_;
  }
  std::vector<std::thread::id> threads() const {
    std::lock_guard guard(mutex_);
    return threads_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Answer> answers_;
  mutable std::vector<std::thread::id> threads_;
};
using KeptInsert = Kept<VelunorCore::InsertReply, ActionExecution>;
using KeptSwitch = Kept<VelunorCore::SwitchInsertedReply, SwitchReply>;

// The chain: keeps what each write was handed and answers as scripted.
class RecordingChain final : public VelunorAgent::DictationActionExecutor {
 public:
  struct Handed {
    ClearedTarget target;
    VelunorCore::RevalidationSnapshot snapshot;
    VelunorCore::TargetSignals signals;
    std::shared_ptr<VelunorAgent::ActionLease> lease;
    std::thread::id thread;
  };

  boost::asio::awaitable<ActionExecution> execute(VelunorCore::InsertionRequest, ClearedTarget target,
                                                  VelunorCore::RevalidationSnapshot snapshot,
                                                  VelunorCore::TargetSignals signals,
                                                  std::shared_ptr<VelunorAgent::ActionLease> lease) override {
    handed.push_back(
        {std::move(target), std::move(snapshot), std::move(signals), std::move(lease), std::this_thread::get_id()});
    if (throws) throw std::runtime_error("the chain broke");
    co_return answer;
  }

  bool throws = false;
  ActionExecution answer{ActionExecution::reported{ActionReport::applied{"written", std::nullopt}}};
  std::vector<Handed> handed;
};

// The switcher: keeps what it was asked and answers as scripted.
class RecordingSwitch final : public VelunorAgent::InsertedSwitching {
 public:
  boost::asio::awaitable<SwitchReply> switchInserted(std::u16string inserted, std::string with, ClearedTarget on,
                                                     ContextGrant grant) override {
    asked.push_back({std::move(inserted), std::move(with), on.target.id, std::move(grant)});
    co_return SwitchReply::switched;
  }
  struct Asked {
    std::u16string inserted;
    std::string with;
    std::string targetId;
    ContextGrant grant;
  };
  std::vector<Asked> asked;
};

struct OtherHandle final : VelunorCore::ForeignTargetHandle {};

class InserterPort : public VelunorAgent::testing::WritingDesktop {
 protected:
  // A write the core planned at the caret of the focused field.
  struct Planned {
    VelunorCore::CapturedTarget target;
    VelunorCore::RevalidationSnapshot snapshot;
    VelunorCore::InsertionRequest action;
  };
  Planned planned(std::string text = " again") {
    auto pending = targets_->begin();
    EXPECT_TRUE(pending.has_value());
    auto target = targets_->complete(*pending);
    EXPECT_TRUE(target.has_value());
    const ClearedTarget cleared{DesktopTargetHandle::held(*target)->captured};
    const auto context = contexts_->capture(cleared, RequestedOperation::insert, ContextReach::full);
    world_.forgetAsks();
    return {*target, VelunorAgent::revalidationSnapshot(context),
            request(cleared, context, RequestedOperation::insert, std::move(text))};
  }
  void execute(const Planned& write, const std::shared_ptr<ScriptedLease>& lease,
               const std::shared_ptr<KeptInsert>& reply, VelunorCore::TargetSignals signals = {}) {
    ASSERT_TRUE(inserter_->execute(write.action, write.target, write.snapshot, signals, lease, reply).has_value());
  }
  void drain() {
    while (queue_.poll() > 0) {
    }
  }
  static ContextGrantView grantFor(std::string targetId) {
    return {std::move(targetId), ContextReach::full, std::nullopt, true, "com.example.editor"};
  }

  std::shared_ptr<DesktopFocusedTarget> targets_ = std::make_shared<DesktopFocusedTarget>(capture_, contexts_, queue_);
  std::shared_ptr<RecordingChain> chain_ = std::make_shared<RecordingChain>();
  std::shared_ptr<RecordingSwitch> switcher_ = std::make_shared<RecordingSwitch>();
  std::shared_ptr<DesktopTextInserter> inserter_ =
      std::make_shared<DesktopTextInserter>(chain_, targets_, switcher_, queue_);
};

TEST_F(InserterPort, ATargetNotHeldIsAnsweredBeforeTheCallReturnsAndNothingIsPosted) {
  const auto write = planned();
  auto otherHandle = write.target;
  otherHandle.identity.handle = std::make_shared<OtherHandle>();
  auto neverStored = write.target;
  neverStored.id = "00000000-0000-4000-8000-0000000000ff";
  const auto withoutSwitcher = std::make_shared<DesktopTextInserter>(chain_, targets_, nullptr, queue_);
  const struct {
    const char* what;
    VelunorCore::CapturedTarget target;
    std::shared_ptr<DesktopTextInserter> inserter;
  } rows[] = {{"another port's handle", otherHandle, inserter_},
              {"an id never stored", neverStored, inserter_},
              {"no switcher, for a switch", write.target, withoutSwitcher}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto reply = std::make_shared<KeptInsert>();
    const auto switched = std::make_shared<KeptSwitch>();
    const auto lease = std::make_shared<ScriptedLease>();
    std::jthread core{[&] {
      if (row.inserter == inserter_) {
        EXPECT_TRUE(row.inserter->execute(write.action, row.target, write.snapshot, {}, lease, reply).has_value());
      }
      EXPECT_TRUE(row.inserter->switchInserted(row.target, "a", "b", grantFor(write.target.id), switched).has_value());
    }};
    core.join();
    if (row.inserter == inserter_) {
      EXPECT_EQ(reply->answers(), std::vector<ActionExecution>{{ActionExecution::invalidated{}}});
    }
    EXPECT_EQ(switched->answers(), std::vector<SwitchReply>{SwitchReply::unavailable});
    EXPECT_EQ(queue_.poll(), 0u) << "nothing was posted";
  }
  EXPECT_TRUE(chain_->handed.empty());
  EXPECT_TRUE(switcher_->asked.empty());
}

TEST_F(InserterPort, AWriteReturnsAtOnceAndTheChainRunsItOnMainWithTheLeaseAndRecordsConverted) {
  auto write = planned();
  write.snapshot.span = Utf16Range{9, 4};
  const auto lease = std::make_shared<ScriptedLease>();
  lease->presses = 3;
  lease->clipboardAllowed = false;
  const auto reply = std::make_shared<KeptInsert>();
  const VelunorCore::TargetSignals signals{{VelunorCore::FocusChange::textChanged}, true};
  std::jthread core{[&] { execute(write, lease, reply, signals); }};
  core.join();
  EXPECT_TRUE(reply->answers().empty()) << "the write waits for main";
  EXPECT_TRUE(chain_->handed.empty());

  drain();
  ASSERT_EQ(chain_->handed.size(), 1u);
  const auto& handed = chain_->handed[0];
  EXPECT_EQ(handed.thread, std::this_thread::get_id());
  EXPECT_EQ(handed.target.target, DesktopTargetHandle::held(write.target)->captured);
  EXPECT_EQ(handed.snapshot.span, (Utf16Range{9, 9})) << "a reversed span is empty at its start";
  EXPECT_EQ(handed.signals, signals);
  EXPECT_EQ(handed.lease->keyPresses(), 3);
  EXPECT_FALSE(handed.lease->clipboard());
  EXPECT_FALSE(handed.lease->retarget()) << "the lease offers no re-aim";
  // The chain's lease is the core's.
  EXPECT_TRUE(handed.lease->claim(write.action.anchor.actionId));
  EXPECT_EQ(lease->state(), (LeaseState{LeaseState::claimed{write.action.anchor.actionId}}));
  EXPECT_EQ(reply->answers(), std::vector<ActionExecution>{chain_->answer});
  EXPECT_EQ(reply->threads(), std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(InserterPort, AChainThatThrowsStillAnswersTheCoreOnce) {
  const auto write = planned();
  chain_->throws = true;
  const auto reply = std::make_shared<KeptInsert>();
  execute(write, std::make_shared<ScriptedLease>(), reply);
  drain();
  ASSERT_EQ(chain_->handed.size(), 1u);
  EXPECT_EQ(reply->answers(), std::vector<ActionExecution>{{ActionExecution::invalidated{}}});
}

TEST_F(InserterPort, ARetargetNeedsTheCoresGrantForTheVeryFieldItIsAimedAt) {
  const auto write = planned();
  const ClearedTarget candidate{DesktopTargetHandle::held(write.target)->captured};
  const struct {
    const char* what;
    std::optional<ContextGrantView> grant;
    std::optional<ContextGrant> answer;
  } rows[] = {
      {"granted", grantFor(candidate.target.id),
       ContextGrant{candidate.target.id, ContextReach::full, std::nullopt, true}},
      {"granted for another field", grantFor("00000000-0000-4000-8000-0000000000ee"), std::nullopt},
      {"not granted", std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto lease = std::make_shared<ScriptedLease>();
    lease->offers = true;
    lease->grant = row.grant;
    execute(write, lease, std::make_shared<KeptInsert>());
    drain();
    const auto& retarget = chain_->handed.back().lease->retarget();
    ASSERT_TRUE(retarget);
    EXPECT_EQ(retarget(candidate), row.answer);
    // The core is asked about a target it can hand back to every target
    // port: its own handle, holding just this capture.
    ASSERT_EQ(lease->retargetAsked.size(), 1u);
    const auto& asked = lease->retargetAsked[0];
    EXPECT_EQ(asked.id, candidate.target.id);
    const auto handle = DesktopTargetHandle::of(asked.identity);
    ASSERT_TRUE(handle);
    EXPECT_NE(handle, DesktopTargetHandle::of(write.target.identity));
    EXPECT_FALSE(handle->pending());
    EXPECT_EQ(handle->captured(asked.id), candidate.target);
    EXPECT_EQ(targets_->compare(asked), (VelunorCore::TargetComparison{VelunorCore::TargetComparison::same{}}));
  }
}

TEST_F(InserterPort, ATargetTheAdmissionNowRefusesIsNeitherWrittenNorSwitched) {
  const auto write = planned();
  focusOn(password_);
  auto pending = targets_->begin();
  ASSERT_TRUE(pending.has_value());
  const auto secure = targets_->complete(*pending);
  ASSERT_TRUE(secure.has_value());
  const auto reply = std::make_shared<KeptInsert>();
  const auto switched = std::make_shared<KeptSwitch>();
  EXPECT_TRUE(inserter_->execute(write.action, *secure, write.snapshot, {}, std::make_shared<ScriptedLease>(), reply)
                  .has_value());
  EXPECT_TRUE(inserter_->switchInserted(*secure, "a", "b", grantFor(secure->id), switched).has_value());
  drain();
  EXPECT_EQ(reply->answers(), std::vector<ActionExecution>{{ActionExecution::invalidated{}}});
  EXPECT_EQ(switched->answers(), std::vector<SwitchReply>{SwitchReply::unavailable});
  EXPECT_TRUE(chain_->handed.empty());
  EXPECT_TRUE(switcher_->asked.empty());
}

TEST_F(InserterPort, ASwitchRunsOnlyWithAGrantForTheHeldTarget) {
  const auto write = planned();
  const struct {
    const char* what;
    std::string grantedId;
    SwitchReply answer;
    std::size_t asked;
  } rows[] = {{"its own grant", write.target.id, SwitchReply::switched, 1},
              {"another field's grant", "00000000-0000-4000-8000-0000000000ee", SwitchReply::unavailable, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    switcher_->asked.clear();
    const auto reply = std::make_shared<KeptSwitch>();
    EXPECT_TRUE(inserter_->switchInserted(write.target, "héllo", "hello", grantFor(row.grantedId), reply).has_value());
    EXPECT_TRUE(reply->answers().empty());
    drain();
    EXPECT_EQ(reply->answers(), std::vector<SwitchReply>{row.answer});
    ASSERT_EQ(switcher_->asked.size(), row.asked);
  }
  const auto reply = std::make_shared<KeptSwitch>();
  EXPECT_TRUE(inserter_->switchInserted(write.target, "héllo", "hello", grantFor(write.target.id), reply).has_value());
  drain();
  ASSERT_EQ(switcher_->asked.size(), 1u);
  EXPECT_EQ(switcher_->asked[0].inserted, u"héllo");
  EXPECT_EQ(switcher_->asked[0].with, "hello");
  EXPECT_EQ(switcher_->asked[0].targetId, write.target.id);
  EXPECT_EQ(switcher_->asked[0].grant, (ContextGrant{write.target.id, ContextReach::full, std::nullopt, true}));
}

TEST_F(InserterPort, TheLeaseIsAimedAtACrossedTargetWithTheFieldsStateOnly) {
  const auto write = planned();
  const auto held = DesktopTargetHandle::held(write.target)->captured;
  const auto lease = std::make_shared<ScriptedLease>();
  LeaseAuthority authority(lease);
  VelunorAgent::CapturedContext context;
  context.targetId = held.id;
  context.before = "Hello world";
  context.text = {VelunorCore::ContextText::captured{}};
  (void)authority.aim(held, context, true);
  ASSERT_EQ(lease->aimedAt.size(), 1u);
  EXPECT_EQ(lease->aimedAt[0].id, held.id);
  const auto handle = DesktopTargetHandle::of(lease->aimedAt[0].identity);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->captured(held.id), held);
  EXPECT_EQ(lease->fields,
            std::vector<VelunorCore::FieldState>{VelunorCore::fieldState(Convert::context(context), true)});
}

TEST(Convert, ASelectionWordCountTheCoreCannotHoldIsClamped) {
  const struct {
    std::optional<std::int64_t> words;
    std::optional<std::uint32_t> sent;
  } rows[] = {
      {5'000'000'000, std::numeric_limits<std::uint32_t>::max()}, {-1, 0}, {12, 12}, {std::nullopt, std::nullopt}};
  for (const auto& row : rows) {
    VelunorAgent::CapturedContext context;
    context.selectionWords = row.words;
    EXPECT_EQ(Convert::context(context).selectionWords, row.sent) << row.words.value_or(-999);
  }
}

TEST(Convert, AContextCarriesItsAnchorAsHalfOpenRange) {
  VelunorAgent::CapturedContext context;
  context.targetId = "t";
  context.operation = RequestedOperation::replaceSelection;
  context.anchor = {VelunorAgent::ContextAnchor::selection{{2, 7}}};
  context.before = "ab";
  context.selected = "cdefg";
  context.after = "h";
  context.documentLength = 8;
  context.localSelectionDigest = "digest";
  const auto converted = Convert::context(context);
  EXPECT_EQ(converted.anchor, (VelunorCore::ContextAnchor{VelunorCore::ContextAnchor::selection{{2, 7}}}));
  EXPECT_EQ(VelunorAgent::CapturedContext::fromCore(converted), context);
}

TEST(Convert, ASnapshotsReversedRangesBecomeEmptyAtTheirStart) {
  const struct {
    const char* what;
    VelunorCore::ContextAnchor anchor;
    std::optional<Utf16Range> span;
    VelunorCore::ContextAnchor anchorSent;
    std::optional<Utf16Range> spanSent;
  } rows[] = {
      {"reversed",
       {VelunorCore::ContextAnchor::selection{{8, 3}}},
       Utf16Range{8, 3},
       {VelunorCore::ContextAnchor::selection{{8, 8}}},
       Utf16Range{8, 8}},
      {"in order",
       {VelunorCore::ContextAnchor::selection{{3, 8}}},
       Utf16Range{1, 9},
       {VelunorCore::ContextAnchor::selection{{3, 8}}},
       Utf16Range{1, 9}},
      {"a caret and no span",
       {VelunorCore::ContextAnchor::caret{4}},
       std::nullopt,
       {VelunorCore::ContextAnchor::caret{4}},
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const VelunorCore::RevalidationSnapshot snapshot{
        "t", RequestedOperation::insert, row.anchor, row.span, "w", std::nullopt, std::nullopt, 12};
    auto expected = snapshot;
    expected.anchor = row.anchorSent;
    expected.span = row.spanSent;
    EXPECT_EQ(Convert::snapshot(snapshot), expected);
  }
}

// The assembled chain behind the inserter, writing into the editor's field.
class InserterOverTheChain : public InserterPort {
 protected:
  InserterOverTheChain() {
    world_.user().moveCaret(body_, 11);
    queue_.poll();
  }

  std::shared_ptr<VelunorAgent::DictationActionExecutor> chain_ = VelunorAgent::SystemActionExecution::make(
      trust_, detection_, capture_, preferences_, nullptr, nullptr, [](const VelunorAgent::InsertionDiagnostic&) {},
      [](std::string_view, const std::set<VelunorAgent::ApplicationPolicyOperation>&) { return true; }, nullptr,
      VelunorAgent::executionDesktop(systemBackends(), world_.pasteboard(), world_.clock(), queue_));
  std::shared_ptr<DesktopTextInserter> inserter_ =
      std::make_shared<DesktopTextInserter>(chain_, targets_, nullptr, queue_);
};

TEST_F(InserterOverTheChain, AWriteFromACoreThreadLandsAtTheCaretAndIsReportedApplied) {
  const auto write = planned();
  const auto lease = std::make_shared<ScriptedLease>();
  const auto reply = std::make_shared<KeptInsert>();
  fromCoreThread(queue_, [&] {
    EXPECT_TRUE(inserter_->execute(write.action, write.target, write.snapshot, {}, lease, reply).has_value());
  });
  for (int step = 0; reply->answers().empty() && step < 200; ++step) {
    drain();
    if (!reply->answers().empty() || world_.clock().pendingSleeps() == 0) break;
    world_.clock().advance(10ms);
  }
  EXPECT_EQ(body_.text(), u"Hello world again");
  EXPECT_EQ(reply->answers(), (std::vector<ActionExecution>{{ActionExecution::reported{
                                  ActionReport::applied{write.action.anchor.actionId, std::nullopt}}}}));
  EXPECT_TRUE(lease->claimed());
}

}  // namespace VelunorPorts::desktop_text_inserter_test

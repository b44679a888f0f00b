#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Execution/retargeting_action_executor.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::retargeting_test {
namespace {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;
using VelunorCore::DictationReaimAdmission;
using VelunorCore::DictationReaimGap;

ActionExecution reportedAs(ActionReport report) { return {ActionExecution::reported{std::move(report)}}; }
const std::string actionId = "00000000-0000-4000-8000-0000000000a1";
const ActionExecution applied = reportedAs({ActionReport::applied{actionId, std::nullopt}});
const ActionExecution gone =
    reportedAs({ActionReport::failed{actionId, std::nullopt, VelunorCore::ActionFailureReason::targetUnavailable}});
ActionExecution staleBy(VelunorCore::StaleReason reason) {
  return reportedAs({ActionReport::stale{actionId, std::nullopt, reason}});
}

// An inner executor answering what the test scripts, the last answer for
// every later call, and recording what it was asked to write where.
class ScriptedExecutor final : public DictationActionExecutor {
 public:
  struct Call {
    VelunorCore::InsertionRequest action;
    std::string targetId;
  };
  boost::asio::awaitable<ActionExecution> execute(VelunorCore::InsertionRequest action, ClearedTarget target,
                                                  VelunorCore::RevalidationSnapshot, VelunorCore::TargetSignals,
                                                  std::shared_ptr<ActionLease>) override {
    calls.push_back({std::move(action), target.target.id});
    if (onCall) onCall();
    co_return answers[std::min(calls.size(), answers.size()) - 1];
  }
  std::vector<ActionExecution> answers{gone, applied};
  std::vector<Call> calls;
  std::function<void()> onCall;
};

// The core's side of a live lease, answering the aim the test scripts.
class ScriptedAuthority final : public ActionLeaseAuthority {
 public:
  LeaseState state() override { return {LeaseState::live{}}; }
  bool isLive() override { return true; }
  bool claimed() override { return false; }
  VelunorCore::Aim aim(const CapturedTarget&, const CapturedContext&, bool) override { return answer; }
  void writes(const std::string& text) override { written.push_back(text); }
  void end() override {}
  bool claim(const std::string&) override { return true; }
  bool release(const std::string&) override { return true; }
  VelunorCore::Aim answer{VelunorCore::Aim::planned{}};
  std::vector<std::string> written;
};

class ReaimTest : public testing::WritingDesktop {
 protected:
  ActionExecution run(const Dictation& dictation, const std::shared_ptr<ActionLease>& lease) {
    std::optional<ActionExecution> answer;
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(queue_),
                          executor_.execute(dictation.action, dictation.target, dictation.snapshot, {}, lease),
                          [&](std::exception_ptr error, ActionExecution execution) {
                            EXPECT_FALSE(error);
                            answer = std::move(execution);
                          });
    while (queue_.poll() > 0) {
    }
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(ActionExecution{ActionExecution::invalidated{}});
  }
  static std::optional<ContextGrant> grantAll(const ClearedTarget& target) {
    return ContextGrant{target.target.id, VelunorCore::ContextReach::full, std::nullopt, false};
  }
  static std::shared_ptr<ActionLease> offering(ActionLease::Retarget retarget = grantAll) {
    return ActionLease::local(true, std::move(retarget), 0, [] { return true; });
  }
  static std::string textOf(const VelunorCore::InsertionRequest& action) {
    return std::get<VelunorCore::ActionEdit::insertText>(action.edit.value).text;
  }

  std::shared_ptr<ScriptedExecutor> inner_ = std::make_shared<ScriptedExecutor>();
  std::vector<std::string> events_;
  std::vector<ReaimReport> reports_;
  RetargetingActionExecutor executor_{inner_, detection_, contexts_, [this] { events_.push_back("retarget"); },
                                      [this](const ReaimReport& report) {
                                        reports_.push_back(report);
                                        events_.push_back("reaim");
                                      }};
};

TEST_F(ReaimTest, OnlyAFirstAnswerThatFoundTheTargetMovedIsTriedAgain) {
  using Reason = VelunorCore::StaleReason;
  const struct {
    const char* what;
    ActionExecution first;
    bool reaimed;
  } rows[] = {
      {"applied", applied, false},
      {"stale by revision", staleBy(Reason::revisionChanged), false},
      {"unverified",
       reportedAs({ActionReport::unverified{actionId, std::nullopt, VelunorCore::UnverifiedReason::noReadback}}),
       false},
      {"another failure",
       reportedAs({ActionReport::failed{actionId, std::nullopt, VelunorCore::ActionFailureReason::secureTarget}}),
       false},
      {"invalidated", ActionExecution{ActionExecution::invalidated{}}, false},
      {"target unavailable", gone, true},
      {"stale by target", staleBy(Reason::targetChanged), true},
      {"stale by selection", staleBy(Reason::selectionChanged), true},
      {"stale by text", staleBy(Reason::textChanged), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    focusOn(body_);
    const auto dictation = begin();
    focusOn(search_);
    inner_->calls.clear();
    reports_.clear();
    inner_->answers = {row.first, applied};
    const auto answer = run(dictation, offering());
    EXPECT_EQ(inner_->calls.size(), row.reaimed ? 2u : 1u);
    EXPECT_EQ(answer, row.reaimed ? applied : row.first);
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].stop, row.reaimed ? ReaimStop::none : ReaimStop::notMoved);
  }
}

TEST_F(ReaimTest, EachStopAnswersTheFirstExecutionWithOneReport) {
  const auto authority = std::make_shared<ScriptedAuthority>();
  authority->answer = {VelunorCore::Aim::refused{}};
  const struct {
    const char* what;
    std::function<void(Dictation&)> change;
    Simulated* movedTo;
    std::function<std::shared_ptr<ActionLease>()> lease;
    ReaimReport report;
  } rows[] = {
      {"a replacement of the selection",
       [](Dictation& d) { d.action.edit = {VelunorCore::ActionEdit::replaceSelection{"x"}}; },
       &search_,
       [] { return offering(); },
       {ReaimStop::notInsert, std::nullopt, std::nullopt, std::nullopt}},
      {"an action for another target",
       [](Dictation& d) { d.action.anchor.targetId = "00000000-0000-4000-8000-0000000000ff"; },
       &search_,
       [] { return offering(); },
       {ReaimStop::unmatched, std::nullopt, std::nullopt, std::nullopt}},
      {"a lease no longer live",
       [](Dictation&) {},
       &search_,
       [] { return ActionLease::local(true, grantAll, 0, [] { return false; }); },
       {ReaimStop::leaseNotLive, std::nullopt, std::nullopt, std::nullopt}},
      {"no re-aim offered",
       [](Dictation&) {},
       &search_,
       [] { return offering(nullptr); },
       {ReaimStop::notOffered, std::nullopt, std::nullopt, std::nullopt}},
      {"a password field focused",
       [](Dictation&) {},
       &password_,
       [] { return offering(); },
       {ReaimStop::notAdmitted, std::nullopt, std::nullopt, DictationReaimAdmission::secureSubrole}},
      {"no grant",
       [](Dictation&) {},
       &search_,
       [] { return offering([](const ClearedTarget&) { return std::optional<ContextGrant>(); }); },
       {ReaimStop::notGranted, std::nullopt, std::nullopt, std::nullopt}},
      {"the aim refused",
       [](Dictation&) {},
       &search_,
       [&] { return ActionLease::over(authority, true, grantAll, 0); },
       {ReaimStop::templateRefused, ReaimAnchor::caret, std::nullopt, std::nullopt}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    focusOn(body_);
    auto dictation = begin();
    row.change(dictation);
    focusOn(*row.movedTo);
    inner_->calls.clear();
    reports_.clear();
    events_.clear();
    EXPECT_EQ(run(dictation, row.lease()), gone);
    EXPECT_EQ(inner_->calls.size(), 1u);
    EXPECT_EQ(reports_, std::vector{row.report});
    EXPECT_EQ(events_, std::vector<std::string>{"reaim"});
  }
}

TEST_F(ReaimTest, AFieldWithASelectionOffersNoCaret) {
  focusOn(body_);
  const auto dictation = begin();
  world_.user().edit(search_, u"picked words");
  focusOn(search_);
  world_.user().select(search_, 0, 6);
  EXPECT_EQ(run(dictation, offering()), gone);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].stop, ReaimStop::noCaret);
  EXPECT_EQ(reports_[0].anchor, ReaimAnchor::selection);
  EXPECT_EQ(inner_->calls.size(), 1u);
}

TEST_F(ReaimTest, AReaimedWriteIsReportedThenRunsOnceAtTheNewCaret) {
  const auto authority = std::make_shared<ScriptedAuthority>();
  focusOn(body_);
  const auto dictation = begin();
  world_.user().edit(search_, u"two words");
  focusOn(search_);
  inner_->onCall = [this] { events_.push_back("inner"); };
  EXPECT_EQ(run(dictation, ActionLease::over(authority, true, grantAll, 0)), applied);
  EXPECT_EQ(events_, (std::vector<std::string>{"inner", "reaim", "retarget", "inner"}));
  EXPECT_EQ(reports_, (std::vector{ReaimReport{ReaimStop::none, ReaimAnchor::caret, std::nullopt, std::nullopt}}));
  ASSERT_EQ(inner_->calls.size(), 2u);
  const auto& second = inner_->calls[1];
  EXPECT_NE(second.targetId, dictation.target.target.id);
  EXPECT_EQ(second.action.anchor.targetId, second.targetId);
  EXPECT_EQ(second.action.anchor.actionId, dictation.action.anchor.actionId);
  EXPECT_EQ(second.action.anchor.sessionId, dictation.action.anchor.sessionId);
  EXPECT_EQ(second.action.anchor.precondition,
            (VelunorCore::ActionPrecondition{{9, 9}, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(authority->written, std::vector{textOf(second.action)});
}

TEST_F(ReaimTest, TheTextIsFittedToTheNewCaretAsFarAsTheCoreTakesIt) {
  const struct {
    const char* what;
    std::u16string field;
    std::int64_t caret;
    std::string text;
    std::string written;
  } rows[] = {
      {"an empty field", u"", 0, " again", "again"},
      {"after a word, at the end", u"two words", 9, "again", " again"},
      {"at the start, before a word", u"words", 0, "again", "again "},
      {"the longest text the core takes, after a word", u"two words", 9, std::string(8000, 'x'),
       std::string(8000, 'x')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    focusOn(body_);
    const auto dictation = begin(RequestedOperation::insert, row.text);
    world_.user().edit(search_, row.field);
    focusOn(search_);
    world_.user().moveCaret(search_, row.caret);
    inner_->calls.clear();
    EXPECT_EQ(run(dictation, offering()), applied);
    ASSERT_EQ(inner_->calls.size(), 2u);
    EXPECT_EQ(textOf(inner_->calls[1].action), row.written);
    EXPECT_EQ(inner_->calls[1].action.anchor.precondition.selectionRange,
              (VelunorCore::SelectionRange{row.caret, row.caret}));
  }
}

TEST(ReaimReport, TheCapturedAnchorGivesTheReportsAnchorAndGap) {
  const struct {
    ContextAnchor captured;
    std::optional<ReaimAnchor> anchor;
    std::optional<DictationReaimGap> gap;
  } rows[] = {
      {{ContextAnchor::caret{3}}, ReaimAnchor::caret, std::nullopt},
      {{ContextAnchor::selection{{1, 4}}}, ReaimAnchor::selection, DictationReaimGap::none},
      {{ContextAnchor::unanchored{{ContextGap::selectionNotCaret{}}}},
       ReaimAnchor::selection,
       DictationReaimGap::selectionNotCaret},
      {{ContextAnchor::unanchored{{ContextGap::foreignGrant{}}}},
       ReaimAnchor::unanchored,
       DictationReaimGap::foreignGrant},
      {{ContextAnchor::unanchored{{ContextGap::boundsViolated{}}}},
       ReaimAnchor::unanchored,
       DictationReaimGap::boundsViolated},
      {{ContextAnchor::focusedWindow{}}, ReaimAnchor::focusedWindow, DictationReaimGap::none},
  };
  for (const auto& row : rows) {
    const auto report = ReaimReport::of(ReaimStop::noCaret, row.captured);
    EXPECT_EQ(report, (ReaimReport{ReaimStop::noCaret, row.anchor, row.gap, std::nullopt}));
  }
}

TEST(ReaimReport, RefusalCausesAndRawAnchorsKeepTheirNames) {
  using Cause = VelunorCore::TargetRefusalCause;
  using Reason = VelunorCore::UnknownSecureReason;
  EXPECT_EQ(reaimAdmission({Cause::secure{VelunorCore::SecureEvidence::secureSubrole}}),
            DictationReaimAdmission::secureSubrole);
  EXPECT_EQ(reaimAdmission({Cause::unknown{{Reason::captureFailed{VelunorCore::TargetCaptureFailure::elementGone}}}}),
            DictationReaimAdmission::elementGone);
  EXPECT_EQ(reaimAdmission({Cause::unknown{{Reason::secureEventInput{}}}}), DictationReaimAdmission::secureEventInput);
  EXPECT_EQ(reaimAdmission({Cause::unknown{{Reason::shapeChanged{}}}}), DictationReaimAdmission::shapeChanged);
  for (const auto anchor : allReaimAnchors) EXPECT_EQ(reaimAnchor(rawValue(anchor)), anchor);
  EXPECT_EQ(reaimAnchor("Caret"), std::nullopt);
}

}  // namespace
}  // namespace VelunorAgent::retargeting_test

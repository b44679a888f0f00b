// The forms every generated type of the dictation's families takes on the
// shell's side: values hash as they compare, payload-free enums list their
// cases in tag order with their names, and a double stands in for the
// dictation handle wherever its protocol is held.

#include <gtest/gtest.h>

#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VelunorCore/generated/audio_values_converters.hpp"
#include "VelunorCore/generated/dictation_handle_objects.hpp"
#include "VelunorCore/generated/dictation_phase_converters.hpp"
#include "VelunorCore/generated/execution_converters.hpp"
#include "VelunorCore/generated/protocol_values_converters.hpp"
#include "VelunorCore/generated/session_readouts_converters.hpp"
#include "record_hashes.hpp"
#include "run_awaitable.hpp"

namespace VelunorCore::testing::session_forms {

SessionCensus census() {
  return SessionCensus{true, false, true, false, true, false, 3, true, false, true, 40, false, true, false, true};
}

DictationPhase listening(std::uint64_t attempt, std::optional<std::string> partial) {
  return DictationPhase{DictationPhase::listening{DictationAttemptId{attempt}, std::move(partial)}};
}

TEST(SessionForms, EqualValuesHashEquallyAndAChangedFieldChangesTheHash) {
  // A record of plain fields.
  auto fewerTimers = census();
  fewerTimers.timers = 2;
  auto noAttempt = census();
  noAttempt.attempt = false;
  auto noSnapshot = census();
  noSnapshot.previewing = false;
  expectHashFollowsFields<SessionCensus>(census(),
                                         {{"timers", fewerTimers}, {"attempt", noAttempt}, {"last field", noSnapshot}});
  // An enum with payloads: the case, each field, and an optional inside.
  expectHashFollowsFields<DictationPhase>(
      listening(7, "hi"), {
                              {"attempt", listening(8, "hi")},
                              {"partial text", listening(7, "ho")},
                              {"partial absent", listening(7, std::nullopt)},
                              {"empty partial", listening(7, "")},
                              {"case", DictationPhase{DictationPhase::executing{DictationAttemptId{7}}}},
                              {"idle", DictationPhase{DictationPhase::idle{true}}},
                          });
  expectHashFollowsFields<DictationPhase>(DictationPhase{DictationPhase::idle{true}},
                                          {{"not armed", DictationPhase{DictationPhase::idle{false}}}});
  // An optional field of a record: present, absent, or another value.
  const CaptureStartReport report{0.02, true, 0.001, true, 480, 48000, 2};
  auto withoutOffset = report;
  withoutOffset.firstSampleOffset = std::nullopt;
  auto laterOffset = report;
  laterOffset.firstSampleOffset = 0.002;
  auto zeroOffset = report;
  zeroOffset.firstSampleOffset = 0.0;
  expectHashFollowsFields<CaptureStartReport>(
      report, {{"offset absent", withoutOffset}, {"offset later", laterOffset}, {"offset zero", zeroOffset}});
  // Payload-free enums hash by case.
  expectHashFollowsFields<TriggerStatus>(TriggerStatus::registered, {{"signedOut", TriggerStatus::signedOut},
                                                                     {"unavailable", TriggerStatus::unavailable}});

  const std::unordered_set<DictationPhase> phases{listening(1, "a"), listening(1, std::nullopt), listening(2, "a")};
  EXPECT_EQ(phases.size(), 3u);
  EXPECT_TRUE(phases.contains(listening(1, std::nullopt)));
  EXPECT_FALSE(phases.contains(listening(2, std::nullopt)));
}

// Each enum's cases in tag order, named as it names them.
template <typename E>
void expectCases(const std::vector<std::pair<E, std::string_view>>& expected) {
  const auto& all = allCases<E>();
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].second);
    EXPECT_EQ(all[i], expected[i].first);
    EXPECT_EQ(static_cast<std::int32_t>(all[i]), static_cast<std::int32_t>(i + 1)) << "tags count from 1";
    EXPECT_EQ(caseName(all[i]), expected[i].second);
  }
}

TEST(SessionForms, PayloadFreeEnumsListTheirCasesInTagOrderWithTheirNames) {
  expectCases<HoldIntent>({{HoldIntent::dictate, "dictate"}, {HoldIntent::replaceSelection, "replaceSelection"}});
  expectCases<TriggerStatus>({{TriggerStatus::registered, "registered"},
                              {TriggerStatus::signedOut, "signedOut"},
                              {TriggerStatus::unavailable, "unavailable"}});
  expectCases<SystemDisruption>(
      {{SystemDisruption::sleep, "sleep"}, {SystemDisruption::sessionResigned, "sessionResigned"}});
  expectCases<DictationCancel>({{DictationCancel::user, "user"},
                                {DictationCancel::holdCancelled, "holdCancelled"},
                                {DictationCancel::signedOut, "signedOut"},
                                {DictationCancel::sleep, "sleep"},
                                {DictationCancel::sessionResigned, "sessionResigned"},
                                {DictationCancel::terminated, "terminated"}});
  expectCases<SessionOutcome>({{SessionOutcome::applied, "applied"},
                               {SessionOutcome::failed, "failed"},
                               {SessionOutcome::unverified, "unverified"},
                               {SessionOutcome::stale, "stale"},
                               {SessionOutcome::rejected, "rejected"}});
  expectCases<SwitchOutcome>({{SwitchOutcome::switched, "switched"},
                              {SwitchOutcome::copyOffered, "copyOffered"},
                              {SwitchOutcome::unavailable, "unavailable"}});
  // The list is usable where a constant is needed.
  static_assert(allCases<LatencyMark>().size() == 16);
  static_assert(allCases<LatencyMark>().back() == LatencyMark::terminal);
  static_assert(caseName(LatencyMark::final) == "final");
}

// The dictation handle's part that a menu model reads, as a test double
// gives it: no core and no handle behind it.
class IdleDictation final : public CoreDictationProtocol {
 public:
  void answerLearning(bool stop) const override { learning.push_back(stop); }
  void applicationPolicyChanged() const override {}
  bool canCopyRecovery() const override { return false; }
  void cancel() const override { ++cancels; }
  SessionCensus census() const override { return {}; }
  bool claimsEscapeNow() const override { return false; }
  bool copyLastHeard() const override { return false; }
  bool copyRecovery() const override { return false; }
  bool copyTemplateAlternative() const override { return false; }
  void dismissRecovery() const override {}
  bool isBusy() const override { return true; }
  std::optional<std::string> lastHeard() const override { return "last words"; }
  void markMutation() const override {}
  void microphoneChoiceChanged() const override {}
  DictationPhase phase() const override { return listening(4, "so far"); }
  void practiceStart(const std::shared_ptr<PracticeReport>&) const override {}
  void practiceStop() const override {}
  boost::asio::awaitable<SwitchOutcome> switchTemplate() const override { co_return SwitchOutcome::copyOffered; }
  std::optional<TemplateView> template_() const override { return std::nullopt; }
  boost::asio::awaitable<SwitchOutcome> useHeardInstead() const override { co_return SwitchOutcome::switched; }

  mutable std::vector<bool> learning;
  mutable int cancels = 0;
};

// Reads what a menu shows and gives the user's commands, through the
// protocol alone.
struct MenuReading {
  bool busy;
  std::optional<std::string> heard;
  DictationPhase phase;
};
MenuReading readAndCancel(const CoreDictationProtocol& dictation) {
  dictation.answerLearning(true);
  dictation.cancel();
  return MenuReading{dictation.isBusy(), dictation.lastHeard(), dictation.phase()};
}

TEST(SessionForms, ADoubleStandsInWhereTheDictationProtocolIsHeld) {
  const std::shared_ptr<CoreDictationProtocol> dictation = std::make_shared<IdleDictation>();
  const auto read = readAndCancel(*dictation);
  EXPECT_TRUE(read.busy);
  EXPECT_EQ(read.heard, std::optional<std::string>("last words"));
  EXPECT_EQ(read.phase, listening(4, "so far"));
  EXPECT_EQ(run(dictation->switchTemplate()), SwitchOutcome::copyOffered);
  EXPECT_EQ(run(dictation->useHeardInstead()), SwitchOutcome::switched);
  const auto& double_ = static_cast<const IdleDictation&>(*dictation);
  EXPECT_EQ(double_.learning, std::vector<bool>{true});
  EXPECT_EQ(double_.cancels, 1);

  // The wrapper is one too: its handle-less form never reaches the core,
  // and dropping it frees nothing.
  const std::shared_ptr<CoreDictationProtocol> wrapper = std::make_shared<CoreDictation>(CoreDictation::NoHandle{});
  EXPECT_NE(dynamic_cast<const CoreDictation*>(wrapper.get()), nullptr);
}

}  // namespace VelunorCore::testing::session_forms

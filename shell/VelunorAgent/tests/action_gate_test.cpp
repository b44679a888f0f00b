#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::action_gate_test {

using VelunorCore::ActionExecution;
using VelunorCore::ActionFailureReason;
using VelunorCore::ActionReport;
using VelunorCore::ApplicationExecutionTransport;
using VelunorCore::ContentTier;
using VelunorCore::StaleReason;
using Refusal = RevalidationRefusal;

ActionExecution failed(ActionFailureReason reason) {
  return {ActionExecution::reported{
      ActionReport{ActionReport::failed{"00000000-0000-4000-8000-0000000000a1", std::nullopt, reason}}}};
}
ActionExecution stale(StaleReason reason) {
  return {ActionExecution::reported{
      ActionReport{ActionReport::stale{"00000000-0000-4000-8000-0000000000a1", std::nullopt, reason}}}};
}
const ActionExecution invalidated{ActionExecution::invalidated{}};
ActionGateRefusal revalidation(Refusal code) { return {ActionGateRefusal::revalidation{code}}; }
std::string digest(const std::string& text) { return VelunorCore::textSha256Hex(text); }

class ActionGateTest : public testing::WritingDesktop {
 protected:
  // The gate over a dictation, with a body that records its call.
  ActionExecution perform(const Dictation& dictation, const std::shared_ptr<ActionLease>& lease,
                          ApplicationExecutionTransport transport = ApplicationExecutionTransport::direct) {
    return gate_.perform(dictation.action, dictation.target, dictation.snapshot, {}, lease, transport,
                         [&](const VerifiedAnchor& anchor, MutationPermit) {
                           anchors_.push_back(anchor);
                           return ActionReport{ActionReport::applied{dictation.action.anchor.actionId, std::nullopt}};
                         });
  }
  std::vector<VerifiedAnchor> anchors_;
};

TEST_F(ActionGateTest, EachCheckRefusesInTurnWithTheCoresReportAndNothingIsWritten) {
  const struct {
    const char* what;
    std::function<void()> meanwhile;
    std::function<std::shared_ptr<ActionLease>()> lease;
    ActionExecution execution;
    std::optional<ActionGateRefusal> refusal;
  } rows[] = {
      {"the lease ended", nullptr,
       [] {
         auto lease = liveLease();
         lease->end();
         return lease;
       },
       invalidated, ActionGateRefusal{ActionGateRefusal::leaseLost{}}},
      {"the policy refuses direct insertion",
       [this] {
         refused_.insert({"com.example.editor", ApplicationPolicyOperation::directInsert});
       },
       nullptr, failed(ActionFailureReason::capabilityMissing),
       ActionGateRefusal{ActionGateRefusal::applicationPolicy{}}},
      {"trust withdrawn before the revalidation", [this] { world_.setTrusted(false); }, nullptr,
       failed(ActionFailureReason::permissionDenied), revalidation(Refusal::untrusted)},
      {"the field became secure", [this] { body_.subrole(VelunorPlatform::Simulated::Subrole::secureTextField); },
       nullptr, failed(ActionFailureReason::secureTarget), revalidation(Refusal::secure)},
      {"the caret moved", [this] { world_.user().moveCaret(body_, 3); }, nullptr, stale(StaleReason::selectionChanged),
       revalidation(Refusal::selectionMoved)},
      {"the text around the caret was edited", [this] { world_.user().edit(body_, u"Hello there"); }, nullptr,
       stale(StaleReason::textChanged), revalidation(Refusal::textDiffers)},
      {"the length changed, the caret where it was",
       [this] {
         world_.user().edit(body_, u"Hello world!!");
         world_.user().moveCaret(body_, 11);
       },
       nullptr, stale(StaleReason::textChanged), revalidation(Refusal::lengthChanged)},
      {"the user went to another field", [this] { focusOn(search_); }, nullptr, stale(StaleReason::targetChanged),
       revalidation(Refusal::focusChanged)},
      {"the field went away", [this] { world_.user().destroy(body_); }, nullptr,
       failed(ActionFailureReason::targetUnavailable), revalidation(Refusal::targetGone)},
      {"the application stopped answering", [this] { editor_.answering(false); }, nullptr,
       failed(ActionFailureReason::targetUnavailable), revalidation(Refusal::unresponsive)},
      {"trust withdrawn after the revalidation", [this] { gateTrust_->withdrawn = true; }, nullptr,
       failed(ActionFailureReason::permissionDenied), ActionGateRefusal{ActionGateRefusal::mutationGate{}}},
      {"the field unavailable to the mutation gate",
       [this] {
         gateDetection_->verdict = SecureVerdict{SecureVerdict::unknown{
             {VelunorCore::UnknownSecureReason::captureFailed{TargetCaptureFailure::unresponsive}}}};
       },
       nullptr, failed(ActionFailureReason::targetUnavailable), ActionGateRefusal{ActionGateRefusal::mutationGate{}}},
      {"the field turned secure for the mutation gate",
       [this] {
         gateDetection_->verdict = SecureVerdict{SecureVerdict::secure{VelunorCore::SecureEvidence::secureSubrole}};
       },
       nullptr, failed(ActionFailureReason::targetUnavailable), ActionGateRefusal{ActionGateRefusal::mutationGate{}}},
      {"the claim was lost after the lease looked live", nullptr,
       [] { return ActionLease::local(true, nullptr, 0, [asked = 0]() mutable { return asked++ == 0; }); }, invalidated,
       ActionGateRefusal{ActionGateRefusal::leaseLost{}}},
  };
  for (const auto& row : rows) {
    focusOn(body_);
    const auto dictation = begin();
    refusals_.clear();
    if (row.meanwhile) row.meanwhile();
    queue_.poll();
    const auto lease = row.lease ? row.lease() : liveLease();
    EXPECT_EQ(perform(dictation, lease), row.execution) << row.what;
    EXPECT_EQ(refusals_, std::vector<ActionGateRefusal>{*row.refusal}) << row.what;
    EXPECT_TRUE(anchors_.empty()) << row.what;
    EXPECT_EQ(passes_, 0) << row.what;
    EXPECT_EQ(body_.deliveries(), std::vector<VelunorPlatform::Simulated::Delivery>{}) << row.what;
    if (row.refusal == revalidation(Refusal::secure)) {
      EXPECT_EQ(world_.asked(VelunorPlatform::Simulated::Ask::text), 0) << row.what << ": no text read";
    }
    // Put the desktop back for the next row.
    world_.setTrusted(true);
    editor_.answering(true);
    body_.subrole(VelunorPlatform::Simulated::Subrole::none);
    refused_.clear();
    gateTrust_->withdrawn = false;
    gateDetection_->verdict.reset();
    if (!body_.isDestroyed()) world_.user().edit(body_, u"Hello world");
  }
}

TEST_F(ActionGateTest, APassHandsTheBodyTheVerifiedAnchorAndClaimsTheAction) {
  const auto dictation = begin();
  const auto lease = liveLease();
  EXPECT_EQ(perform(dictation, lease), (ActionExecution{ActionExecution::reported{ActionReport{ActionReport::applied{
                                           "00000000-0000-4000-8000-0000000000a1", std::nullopt}}}}));
  EXPECT_EQ(passes_, 1);
  EXPECT_TRUE(refusals_.empty());
  ASSERT_EQ(anchors_.size(), 1u);
  EXPECT_EQ(anchors_[0], (VerifiedAnchor{"00000000-0000-4000-8000-0000000000a1",
                                         dictation.target.target.id,
                                         {11, 11},
                                         VelunorCore::Utf16Range{0, 11},
                                         digest("Hello world"),
                                         digest("Hello world"),
                                         digest(""),
                                         11,
                                         ContentTier::window}));
  EXPECT_EQ(lease->state(), (LeaseState{LeaseState::claimed{"00000000-0000-4000-8000-0000000000a1"}}));

  // A claimed lease lets no second attempt through.
  EXPECT_EQ(perform(dictation, lease), invalidated);
  EXPECT_EQ(passes_, 1);
}

TEST_F(ActionGateTest, AFailedReadOfTheLiveFieldRefusesByItsReadAndStatus) {
  const struct {
    ElementReadFailure failure;
    Refusal selectedRange;
    Refusal length;
    Refusal text;
  } rows[] = {
      {ElementReadFailure::cannotComplete, Refusal::unresponsive, Refusal::unresponsive, Refusal::unresponsive},
      {ElementReadFailure::apiDisabled, Refusal::untrusted, Refusal::untrusted, Refusal::untrusted},
      {ElementReadFailure::invalidElement, Refusal::targetGone, Refusal::targetGone, Refusal::targetGone},
      {ElementReadFailure::attributeUnsupported, Refusal::selectionMoved, Refusal::lengthChanged, Refusal::textDiffers},
      {ElementReadFailure::noValue, Refusal::selectionMoved, Refusal::lengthChanged, Refusal::textDiffers},
      {ElementReadFailure::notImplemented, Refusal::selectionMoved, Refusal::lengthChanged, Refusal::textDiffers},
      {ElementReadFailure::other, Refusal::unresponsive, Refusal::lengthChanged, Refusal::textDiffers},
  };
  using VelunorPlatform::Simulated::Ask;
  const Ask reads[] = {Ask::selectedRange, Ask::characterCount, Ask::text};
  for (const auto& row : rows) {
    const Refusal expected[] = {row.selectedRange, row.length, row.text};
    for (std::size_t read = 0; read < std::size(reads); ++read) {
      const auto dictation = begin();
      refusals_.clear();
      body_.fail(reads[read], row.failure);
      const auto result = gate_.revalidation->revalidate(dictation.action, dictation.target, dictation.snapshot, {});
      EXPECT_EQ(result, (Revalidation{Revalidation::refused{expected[read]}}))
          << static_cast<int>(reads[read]) << " " << static_cast<int>(row.failure);
      body_.answer(reads[read]);
    }
  }
}

TEST_F(ActionGateTest, ASpanThatCutsAnEmojiInTwoIsNotTheText) {
  // The snapshot's span ends between the two halves of the emoji.
  world_.user().edit(body_, u"Hi \U0001F600");
  world_.user().moveCaret(body_, 3);
  auto dictation = begin();
  ASSERT_EQ(dictation.snapshot.span, (VelunorCore::Utf16Range{0, 5}));
  dictation.snapshot.span = VelunorCore::Utf16Range{0, 4};
  EXPECT_EQ(gate_.revalidation->revalidate(dictation.action, dictation.target, dictation.snapshot, {}),
            (Revalidation{Revalidation::refused{Refusal::textDiffers}}));
}

TEST_F(ActionGateTest, AWindowWithoutATextPositionTakesOnlyAPlainPasteWithNothingToCompare) {
  world_.user().focus(zed_);
  queue_.poll();
  auto dictation = begin();
  ASSERT_EQ(dictation.target.target.facts.insertion, InsertionRoute::pasteOnly);
  ASSERT_EQ(dictation.snapshot.anchor, (VelunorCore::ContextAnchor{VelunorCore::ContextAnchor::focusedWindow{}}));
  EXPECT_EQ(gate_.revalidation->revalidate(dictation.action, dictation.target, dictation.snapshot, {}),
            (Revalidation{Revalidation::verified{VerifiedAnchor{"00000000-0000-4000-8000-0000000000a1",
                                                                dictation.target.target.id,
                                                                {0, 0},
                                                                std::nullopt,
                                                                std::nullopt,
                                                                std::nullopt,
                                                                std::nullopt,
                                                                std::nullopt,
                                                                ContentTier::position}}}));

  auto withLength = dictation;
  withLength.snapshot.documentLength = 0;
  auto withoutActivity = dictation;
  withoutActivity.target.target.identity.inputActivity.reset();
  for (const auto* refused : {&withLength, &withoutActivity})
    EXPECT_EQ(gate_.revalidation->revalidate(refused->action, refused->target, refused->snapshot, {}),
              (Revalidation{Revalidation::refused{Refusal::anchorMissing}}));

  // Where the desktop counts no presses, the window alone checks the target.
  auto uncounted = withoutActivity;
  uncounted.target.target.identity.inputCounted = false;
  EXPECT_TRUE(std::holds_alternative<Revalidation::verified>(
      gate_.revalidation->revalidate(uncounted.action, uncounted.target, uncounted.snapshot, {}).value));
}

TEST(RevalidationSnapshot, IsBuiltFromTheCapturedContext) {
  using Core = VelunorCore::RevalidationSnapshot;
  using VelunorCore::Utf16Range;
  const auto context = [](ContextAnchor anchor, bool captured, std::string before, std::string selected,
                          std::string after, std::optional<std::string> local = std::nullopt) {
    CapturedContext made;
    made.targetId = "t";
    made.operation = RequestedOperation::replaceSelection;
    made.anchor = std::move(anchor);
    if (captured) made.text = ContextText{ContextText::captured{}};
    made.before = std::move(before);
    made.selected = std::move(selected);
    made.after = std::move(after);
    made.documentLength = 20;
    made.localSelectionDigest = std::move(local);
    return made;
  };
  const ContextAnchor caret{ContextAnchor::caret{4}};
  const ContextAnchor selection{ContextAnchor::selection{UTF16Span{4, 6}}};
  const auto core = [](ContextAnchor anchor, std::optional<Utf16Range> span, std::optional<std::string> window,
                       std::optional<std::string> selected, std::optional<std::string> around) {
    return Core{"t", RequestedOperation::replaceSelection, anchor.core(), span, window, selected, around, 20};
  };
  const struct {
    const char* what;
    CapturedContext context;
    Core snapshot;
  } rows[] = {
      {"a caret with its text", context(caret, true, "ab\u00e9d", "", "xy"),
       core(caret, Utf16Range{0, 6}, digest("ab\u00e9dxy"), digest(""), digest("ab\u00e9dxy"))},
      {"a selection with its text", context(selection, true, "abcd", "ef", "g"),
       core(selection, Utf16Range{0, 7}, digest("abcdefg"), digest("ef"), digest("abcdg"))},
      {"text before the caret longer than the caret's offset", context(caret, true, "abcde", "", ""),
       core(caret, std::nullopt, std::nullopt, digest(""), std::nullopt)},
      {"a selected text that does not fill the selection", context(selection, true, "", "e", ""),
       core(selection, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
      {"a caret without captured text", context(caret, false, "", "", ""),
       core(caret, std::nullopt, std::nullopt, digest(""), std::nullopt)},
      {"a selection without text but with its local digest", context(selection, false, "", "", "", "d1"),
       core(selection, Utf16Range{4, 6}, "d1", "d1", digest(""))},
      {"a selection without text or digest", context(selection, false, "", "", ""),
       core(selection, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
      {"an empty selection with a digest",
       context(ContextAnchor{ContextAnchor::selection{UTF16Span{4, 4}}}, false, "", "", "", "d1"),
       core(ContextAnchor{ContextAnchor::selection{UTF16Span{4, 4}}}, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt)},
      {"a focused window", context(ContextAnchor{ContextAnchor::focusedWindow{}}, true, "", "", ""),
       core(ContextAnchor{ContextAnchor::focusedWindow{}}, std::nullopt, std::nullopt, std::nullopt, std::nullopt)},
  };
  for (const auto& row : rows) EXPECT_EQ(revalidationSnapshot(row.context), row.snapshot) << row.what;
}

TEST(RevalidationSnapshot, WellFormedUnitsPairEverySurrogate) {
  const struct {
    std::u16string units;
    bool wellFormed;
  } rows[] = {
      {u"", true},
      {u"a\U0001F600b", true},
      {u"\xD83D", false},
      {u"\xDE00", false},
      {std::u16string{u'a', 0xD83D, u'b'}, false},
      {u"\xDE00\xD83D", false},
  };
  for (const auto& row : rows) EXPECT_EQ(isWellFormedUtf16(row.units), row.wellFormed) << row.units.size();
  EXPECT_EQ(utf8Repairing(u"a\xD83D"), "a\xEF\xBF\xBD");
  EXPECT_EQ(utf16Length("a\u00e9\U0001F600"), 4);
}

}  // namespace VelunorAgent::action_gate_test

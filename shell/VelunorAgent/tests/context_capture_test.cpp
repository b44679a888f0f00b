#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Context/accessibility_context_capture.hpp"
#include "VelunorAgent/Context/context_preference_policy.hpp"
#include "target_desktop.hpp"

namespace VelunorAgent::context_capture_test {

using VelunorCore::ContextOmission;
using VelunorCore::SecureVerdict;
using VelunorCore::UnknownSecureReason;
using VelunorPlatform::Simulated::Ask;

ContextGap gap(auto kind) { return ContextGap{kind}; }

class ContextCaptureTest : public testing::TargetDesktop {
 protected:
  ContextCaptureTest() {
    auto capture = makeCapture();
    detection_ = SystemSecureTargetDetection::make(capture, queue_);
    contexts_ = std::make_shared<AccessibilityContextCapture>(trust_, tree_, detection_, queue_);
  }

  // The focused field, admitted.
  ClearedTarget admitted() {
    const auto admission = detection_->admit();
    const auto* cleared = std::get_if<TargetAdmission::cleared>(&admission.value);
    EXPECT_NE(cleared, nullptr);
    return cleared ? cleared->target : ClearedTarget{};
  }
  // The reads that reached the field.
  struct Reads {
    std::uint64_t ranges;
    std::uint64_t lengths;
    std::uint64_t texts;
    friend bool operator==(const Reads&, const Reads&) = default;
  };
  Reads reads() const {
    return {world_.asked(Ask::selectedRange), world_.asked(Ask::characterCount), world_.asked(Ask::text)};
  }
  // A selection is context for its replacement; an insertion needs a caret.
  CapturedContext captured(ContextReach reach = ContextReach::full,
                           RequestedOperation operation = RequestedOperation::replaceSelection) {
    const auto target = admitted();
    world_.forgetAsks();
    return contexts_->capture(target, operation, reach);
  }

  std::shared_ptr<SecureTargetDetection> detection_;
  std::shared_ptr<AccessibilityContextCapture> contexts_;
};

TEST_F(ContextCaptureTest, TheCoresReadsAreServedInItsOrderAndOnlyAsOftenAsItAsks) {
  world_.user().select(body_, 6, 5);
  const auto context = captured();
  EXPECT_EQ(context.before, "Hello ");
  EXPECT_EQ(context.selected, "world");
  EXPECT_EQ(context.after, "");
  EXPECT_EQ(context.documentLength, 11);
  EXPECT_EQ(context.anchor, (ContextAnchor{ContextAnchor::selection{UTF16Span{6, 11}}}));
  EXPECT_EQ(context.text, (ContextText{ContextText::captured{}}));
  EXPECT_EQ(context.selectionWords, 1);
  // The shape for the recheck, the selection, the length, the one text
  // read, and the selection again.
  EXPECT_EQ(world_.askedInOrder(), (std::vector<Ask>{Ask::role, Ask::subrole, Ask::selectedRange, Ask::characterCount,
                                                     Ask::text, Ask::selectedRange}));
  EXPECT_EQ(reads(), (Reads{2, 1, 1}));
}

TEST_F(ContextCaptureTest, TheTextReadIsTheCoresWindowAroundTheSelection) {
  const auto& bounds = ContextWindow::bounds();
  const auto before = static_cast<std::size_t>(bounds.beforeUnits);
  const auto after = static_cast<std::size_t>(bounds.afterUnits);
  world_.user().edit(body_, std::u16string(before + 100, u'a') + std::u16string(after + 100, u'b'));
  world_.user().moveCaret(body_, static_cast<std::int64_t>(before + 100));
  const auto window = captured(ContextReach::full, RequestedOperation::insert);
  EXPECT_EQ(window.anchor, (ContextAnchor{ContextAnchor::caret{static_cast<std::int64_t>(before + 100)}}));
  // One read of the window: the bounds either side of the caret.
  EXPECT_EQ(world_.textAsked(), (std::vector<UTF16Span>{{100, static_cast<std::int64_t>(100 + before + after)}}));
  EXPECT_FALSE(window.before.empty());
  EXPECT_EQ(window.before.find_first_not_of('a'), std::string::npos);
  EXPECT_EQ(window.after.find_first_not_of('b'), std::string::npos);

  const auto largest = static_cast<std::int64_t>(bounds.selectionUnits);
  const struct {
    std::int64_t selected;
    std::vector<UTF16Span> reads;
  } rows[] = {{largest, {{0, largest}}}, {largest + 1, {}}};
  for (const auto& row : rows) {
    world_.user().edit(body_, std::u16string(static_cast<std::size_t>(row.selected), u'c'));
    world_.user().select(body_, 0, row.selected);
    const auto context = captured();
    EXPECT_EQ(world_.textAsked(), row.reads) << row.selected;
    if (row.reads.empty()) {
      EXPECT_EQ(context.anchor, (ContextAnchor{ContextAnchor::unanchored{gap(ContextGap::selectionTooLarge{})}}));
    }
  }
}

TEST_F(ContextCaptureTest, ASelectionThatMovesWhileTheTextIsReadGivesNoText) {
  world_.user().select(body_, 6, 5);
  // A capture's last message is its second look at the selection: count
  // the messages of one capture, then move the caret right before that
  // look in the next.
  const auto measured = admitted();
  const auto start = world_.accessibilityMessages();
  contexts_->capture(measured, RequestedOperation::replaceSelection, ContextReach::full);
  const auto messages = world_.accessibilityMessages() - start;
  const auto target = admitted();
  world_.user().atAccessibilityMessage(world_.accessibilityMessages() + messages,
                                       [this] { world_.user().moveCaret(body_, 0); });
  const auto context = contexts_->capture(target, RequestedOperation::replaceSelection, ContextReach::full);
  EXPECT_EQ(context.text, (ContextText{ContextText::omitted{gap(ContextGap::changedDuringCapture{})}}));
  EXPECT_EQ(context.before + context.selected + context.after, "");
}

TEST_F(ContextCaptureTest, AnAnchorOnlyReachReadsTheSelectionAlone) {
  world_.user().select(body_, 6, 5);
  const auto context = captured(ContextReach::anchorOnly);
  EXPECT_EQ(context.text, (ContextText{ContextText::omitted{gap(ContextGap::selectionWithheld{})}}));
  EXPECT_EQ(world_.textAsked(), (std::vector<UTF16Span>{{6, 11}}));
  EXPECT_EQ(context.before, "");
  EXPECT_EQ(context.after, "");
  EXPECT_TRUE(context.localSelectionDigest.has_value());
}

TEST_F(ContextCaptureTest, OneCapturePerAdmissionAndNoneForAForeignGrant) {
  auto target = admitted();
  // An identifier with letters, so that its case can differ.
  target.target.id = "abcdef00-0000-4000-8000-00000000000f";
  const ClearedTarget copy = target;
  std::string upper = target.target.id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  world_.forgetAsks();

  const struct {
    const char* what;
    std::string grantId;
    ContextGap gap;
    bool reads;
  } rows[] = {
      // The upper-case identifier differs only in its letters' case.
      {"a foreign grant", upper, gap(ContextGap::foreignGrant{}), false},
      {"the first capture", target.target.id, gap(ContextGap::notRequested{}), true},
      {"a copy's second capture", target.target.id, gap(ContextGap::alreadyCaptured{}), false},
  };
  for (const auto& row : rows) {
    const auto before = reads();
    const auto context = contexts_->capture(copy, RequestedOperation::replaceSelection,
                                            ContextGrant{row.grantId, ContextReach::full, {}, false});
    EXPECT_EQ(context.targetId, target.target.id) << row.what;
    EXPECT_EQ(context.operation, RequestedOperation::replaceSelection) << row.what;
    if (row.reads) {
      EXPECT_NE(reads(), before) << row.what;
      EXPECT_TRUE(target.contextLatch->claimed()) << row.what;
      continue;
    }
    EXPECT_EQ(reads(), before) << row.what << ": nothing was read";
    EXPECT_EQ(context, CapturedContext::omitted(target.target.id, RequestedOperation::replaceSelection, row.gap))
        << row.what;
    EXPECT_EQ(context.anchor, (ContextAnchor{ContextAnchor::unanchored{row.gap}})) << row.what;
  }
}

TEST_F(ContextCaptureTest, HandlesOfNoElementAnswerOnlyTrustAndTheRecheck) {
  struct Foreign final : OpaqueTargetHandles {};
  auto target = admitted();
  target.target.identity.handles = std::make_shared<const Foreign>();
  const auto reads = contexts_->reads(target);
  EXPECT_TRUE(reads->trusted());
  EXPECT_EQ(
      reads->recheck(),
      (SecureVerdict{SecureVerdict::unknown{{UnknownSecureReason::captureFailed{TargetCaptureFailure::unreadable}}}}));
  EXPECT_EQ(reads->selectedRange(), std::nullopt);
  EXPECT_EQ(reads->documentLength(), std::nullopt);
  EXPECT_EQ(reads->text({0, 1}), std::nullopt);
  world_.setTrusted(false);
  EXPECT_FALSE(reads->trusted());

  world_.setTrusted(true);
  const auto real = contexts_->reads(admitted());
  EXPECT_EQ(real->selectedRange(), (VelunorCore::Utf16Range{11, 11}));
  EXPECT_EQ(real->text({0, 5}), (std::vector<std::uint16_t>{'H', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(real->text({5, 0}), std::nullopt) << "an inverted range";
}

TEST_F(ContextCaptureTest, APasswordFieldIsNeverReadForText) {
  focusOn(password_);
  const auto captured = capture_->capture();
  ASSERT_TRUE(captured);
  const ClearedTarget target{*captured};
  EXPECT_TRUE(FocusedContextCapture::contextTarget(target).secureField);
  world_.forgetAsks();
  const auto context = contexts_->capture(target, RequestedOperation::insert, ContextReach::full);
  EXPECT_EQ(context.before + context.selected + context.after, "");
  EXPECT_EQ(world_.asked(Ask::text), 0u);
}

TEST(ContextAnchorConversion, AnchorsCrossToTheCoreAndBack) {
  using Core = VelunorCore::ContextAnchor;
  const struct {
    const char* what;
    Core core;
    ContextAnchor shell;
    Core back;
  } rows[] = {
      {"a caret", {Core::caret{7}}, {ContextAnchor::caret{7}}, {Core::caret{7}}},
      {"a selection", {Core::selection{{2, 9}}}, {ContextAnchor::selection{{2, 9}}}, {Core::selection{{2, 9}}}},
      {"an inverted selection",
       {Core::selection{{9, 2}}},
       {ContextAnchor::selection{{9, 9}}},
       {Core::selection{{9, 9}}}},
      {"no anchor",
       {Core::unanchored{ContextGap{ContextGap::untrusted{}}}},
       {ContextAnchor::unanchored{ContextGap{ContextGap::untrusted{}}}},
       {Core::unanchored{ContextGap{ContextGap::untrusted{}}}}},
      {"a focused window", {Core::focusedWindow{}}, {ContextAnchor::focusedWindow{}}, {Core::focusedWindow{}}},
  };
  for (const auto& row : rows) {
    const auto shell = ContextAnchor::fromCore(row.core);
    EXPECT_EQ(shell, row.shell) << row.what;
    EXPECT_EQ(shell.core(), row.back) << row.what;
  }
}

TEST(ContextPreferencePolicy, AGrantIsAdoptedOnlyForItsOwnTarget) {
  ClearedTarget target;
  target.target.id = "00000000-0000-4000-8000-00000000000a";
  EXPECT_EQ(ContextPreferencePolicy::adopt(target, target.target.id, ContextReach::anchorOnly, std::nullopt, true),
            (ContextGrant{target.target.id, ContextReach::anchorOnly, std::nullopt, true}));
  EXPECT_EQ(
      ContextPreferencePolicy::adopt(target, target.target.id, ContextReach::full, ContextOmission::notFresh, false),
      (ContextGrant{target.target.id, ContextReach::full, ContextOmission::notFresh, false}));
  for (const auto* other : {"00000000-0000-4000-8000-00000000000A", "00000000-0000-4000-8000-00000000000b"})
    EXPECT_EQ(ContextPreferencePolicy::adopt(target, other, ContextReach::full, std::nullopt, false), std::nullopt)
        << other;
}

}  // namespace VelunorAgent::context_capture_test

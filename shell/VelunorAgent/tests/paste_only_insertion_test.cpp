#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "VelunorAgent/Execution/Paste/paste_only_continuation.hpp"
#include "VelunorAgent/Simulated/Execution/simulated_paste_menu.hpp"
#include "VelunorAgent/Execution/Paste/paste_only_insertion.hpp"
#include "VelunorAgent/Simulated/Keys/session_input_activity.hpp"
#include "writing_desktop.hpp"

namespace VelunorAgent::testing {
namespace {

using PlatformElement = VelunorPlatform::AccessibilityElement;
using Reason = VelunorCore::ActionFailureReason;
using namespace std::chrono_literals;

// A route whose press answers what the test scripts.
class RefusingPasteMenu final : public PasteMenu<int> {
 public:
  Lookup find(const ClearedTarget&) override { return {Lookup::found{1}}; }
  std::optional<bool> enabled(const int&) override { return true; }
  std::optional<int> alternative(const int&, const ClearedTarget&) override { return std::nullopt; }
  std::expected<void, ElementWriteFailure> press(int, const VerifiedAnchor&, MutationPermit) override {
    return std::unexpected(refusal);
  }
  ElementWriteFailure refusal = ElementWriteFailure::attributeUnsupported;
};

class PasteOnlyTest : public WritingDesktop {
 protected:
  PasteOnlyTest() {
    editor_.menu("Edit").addMenuItem("Paste", u'V', 0, true).pastes();
    world_.user().copy(u"the user's own");
  }
  // A dictation into the editor's field, routed as a field taking text only
  // by paste.
  Dictation pasteOnly() {
    auto dictation = begin();
    dictation.target.target.facts.insertion = VelunorCore::InsertionRoute::pasteOnly;
    return dictation;
  }
  static VerifiedAnchor anchorOf(const Dictation& dictation) {
    const auto& range = dictation.action.anchor.precondition.selectionRange;
    VerifiedAnchor anchor;
    anchor.actionId = dictation.action.anchor.actionId;
    anchor.targetId = dictation.target.target.id;
    anchor.range = {range.start, range.end};
    return anchor;
  }
  std::shared_ptr<ClipboardPasteWriter<PlatformElement>> writerFor(const Dictation& dictation) {
    auto lookup = menu_.find(dictation.target);
    const auto* found = std::get_if<VelunorAgent::Simulated::SimulatedPasteMenu::Lookup::found>(&lookup.value);
    EXPECT_NE(found, nullptr);
    return std::make_shared<ClipboardPasteWriter<PlatformElement>>(
        pasteboard_, menu_, found ? found->item : PlatformElement{}, pasteboard_.lastOwnerChange());
  }
  static std::optional<Reason> failure(const VelunorCore::ActionReport& report) {
    const auto* failed = std::get_if<VelunorCore::ActionReport::failed>(&report.value);
    return failed ? std::optional(failed->error) : std::nullopt;
  }

  SystemPasteboard pasteboard_{world_.pasteboard()};
  VelunorAgent::Simulated::SimulatedPasteMenu menu_{world_};
};

TEST_F(PasteOnlyTest, AnAcceptedPasteStaysUnverifiedWithoutReadingTheField) {
  const auto dictation = pasteOnly();
  PasteOnlyInsertion<PlatformElement> insertion{writerFor(dictation)};
  const auto textReads = world_.asked(VelunorPlatform::Simulated::Ask::text);
  const auto report = insertion.insert(dictation.action, dictation.target, anchorOf(dictation), permit(dictation),
                                       ReadbackDetail::off());
  EXPECT_TRUE(std::holds_alternative<VelunorCore::ActionReport::unverified>(report.result.value));
  EXPECT_EQ(report.trace.readback,
            VelunorCore::Readback{VelunorCore::Readback::unavailable{VelunorCore::ReadbackGap::noContentCheck}});
  EXPECT_EQ(report.trace.write, VelunorCore::WriteOutcome::accepted);
  EXPECT_EQ(report.trace.writes, 1u);
  EXPECT_EQ(report.trace.operation, VelunorCore::RequestedOperation::insert);
  EXPECT_FALSE(report.pending.has_value());
  EXPECT_EQ(world_.asked(VelunorPlatform::Simulated::Ask::text), textReads);
  EXPECT_EQ(body_.deliveries().back(),
            (VelunorPlatform::Simulated::Delivery{VelunorPlatform::Simulated::Delivery::Kind::paste, u" again"}));
}

TEST_F(PasteOnlyTest, WhatAPasteCannotDoIsRefusedBeforeThePasteboardIsTouched) {
  using Operation = VelunorCore::RequestedOperation;
  const struct {
    const char* what;
    std::function<void(Dictation&, VerifiedAnchor&)> change;
    Reason reason;
    Operation operation = Operation::insert;
  } rows[] = {
      {"a replacement with no selection under its anchor",
       [](Dictation& d, VerifiedAnchor&) {
         d.action.anchor.precondition.selectionRange = {0, 5};
         d.action.edit = {VelunorCore::ActionEdit::replaceSelection{"x"}};
       },
       Reason::unsupportedAction, Operation::replaceSelection},
      {"a replacement of a selection the field does not show",
       [](Dictation& d, VerifiedAnchor& at) {
         d.action.anchor.precondition.selectionRange = {0, 5};
         at.range = {0, 5};
         d.action.edit = {VelunorCore::ActionEdit::replaceSelection{"x"}};
         d.target.target.facts.operations.readSelection = false;
       },
       Reason::unsupportedAction, Operation::replaceSelection},
      {"a replacement where the field withdraws it",
       [](Dictation& d, VerifiedAnchor& at) {
         d.action.anchor.precondition.selectionRange = {0, 5};
         at.range = {0, 5};
         d.action.edit = {VelunorCore::ActionEdit::replaceSelection{"x"}};
         d.target.target.facts.operations.replaceSelection = false;
       },
       Reason::unsupportedAction, Operation::replaceSelection},
      {"a field written directly",
       [](Dictation& d, VerifiedAnchor&) { d.target.target.facts.insertion = VelunorCore::InsertionRoute::direct; },
       Reason::capabilityMissing},
      {"an anchor of another action", [](Dictation&, VerifiedAnchor& at) { at.actionId = "other"; },
       Reason::executionFailed},
      {"an anchor in another target", [](Dictation&, VerifiedAnchor& at) { at.targetId = "other"; },
       Reason::executionFailed},
      {"a selection",
       [](Dictation&, VerifiedAnchor& at) {
         at.range = {0, 1};
       },
       Reason::unsupportedAction},
      {"no live element", [](Dictation& d, VerifiedAnchor&) { d.target.target.identity.handles = nullptr; },
       Reason::targetUnavailable},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    auto dictation = pasteOnly();
    PasteOnlyInsertion<PlatformElement> insertion{writerFor(dictation)};
    auto permitted = permit(dictation);
    auto at = anchorOf(dictation);
    row.change(dictation, at);
    const auto owner = pasteboard_.lastOwnerChange();
    const auto report =
        insertion.insert(dictation.action, dictation.target, at, std::move(permitted), ReadbackDetail::off());
    EXPECT_EQ(failure(report.result), row.reason);
    EXPECT_EQ(report.trace.writes, 0u);
    EXPECT_EQ(report.trace.operation, row.operation);
    EXPECT_EQ(pasteboard_.lastOwnerChange(), owner);
  }
}

// Over the selection read for it, in a field that shows its text, the
// paste replaces the selection as a person's paste does.
TEST_F(PasteOnlyTest, APasteReplacesTheSelectionItWasAnchoredOver) {
  world_.user().select(body_, 0, 5);
  auto dictation = pasteOnly();
  dictation.target.target.facts.operations.readSelection = true;
  dictation.target.target.facts.operations.replaceSelection = true;
  dictation.action.anchor.precondition.selectionRange = {0, 5};
  dictation.action.edit = {VelunorCore::ActionEdit::replaceSelection{"Goodbye"}};
  PasteOnlyInsertion<PlatformElement> insertion{writerFor(dictation)};
  const auto report = insertion.insert(dictation.action, dictation.target, anchorOf(dictation), permit(dictation),
                                       ReadbackDetail::off());
  EXPECT_TRUE(std::holds_alternative<VelunorCore::ActionReport::unverified>(report.result.value));
  EXPECT_EQ(report.trace.operation, VelunorCore::RequestedOperation::replaceSelection);
  EXPECT_EQ(report.trace.writes, 1u);
  EXPECT_EQ(body_.deliveries().back(),
            (VelunorPlatform::Simulated::Delivery{VelunorPlatform::Simulated::Delivery::Kind::paste, u"Goodbye"}));
}

TEST_F(PasteOnlyTest, ARefusedPressIsAMissingCapability) {
  const auto dictation = pasteOnly();
  RefusingPasteMenu refusing;
  PasteOnlyInsertion<int> insertion{
      std::make_shared<ClipboardPasteWriter<int>>(pasteboard_, refusing, 1, pasteboard_.lastOwnerChange())};
  const auto report = insertion.insert(dictation.action, dictation.target, anchorOf(dictation), permit(dictation),
                                       ReadbackDetail::off());
  EXPECT_EQ(failure(report.result), Reason::capabilityMissing);
  EXPECT_EQ(report.trace.write, VelunorCore::WriteOutcome::attributeUnsupported);
  EXPECT_EQ(report.trace.writes, 1u);
}

class PasteOnlyContinuationTest : public PasteOnlyTest {
 protected:
  VelunorCore::InsertionRequest withText(const Dictation& dictation, std::string text) {
    auto action = dictation.action;
    action.edit = {VelunorCore::ActionEdit::insertText{std::move(text)}};
    return action;
  }
  std::string textOf(const VelunorCore::InsertionRequest& action) {
    return std::get<VelunorCore::ActionEdit::insertText>(action.edit.value).text;
  }

  PasteOnlyContinuation continuation_{
      [this](const PlatformElement& a, const PlatformElement& b) { return tree_->same(a, b); },
      [this] { return std::optional(VelunorAgent::Simulated::inputActivityOf(world_.keyboard())); }};
};

TEST_F(PasteOnlyContinuationTest, TheNextDictationIsSpacedAfterTheLastPasteOnlyWhileNothingHappenedBetween) {
  const struct {
    const char* what;
    bool delivered;
    std::function<void(VelunorPlatform::Simulated::User&, Simulated&)> between;
    std::int64_t keyPresses;
    FallbackClock::Instant later;
    bool intoOtherField;
    bool fitted;
  } rows[] = {
      {"nothing between, within ten minutes", true, [](VelunorPlatform::Simulated::User&, Simulated&) {}, 0, 600s,
       false, true},
      {"more than ten minutes later", true, [](VelunorPlatform::Simulated::User&, Simulated&) {}, 0, 601s, false,
       false},
      {"a press not accepted", false, [](VelunorPlatform::Simulated::User&, Simulated&) {}, 0, 1s, false, false},
      {"a click in the field", true,
       [](VelunorPlatform::Simulated::User& user, Simulated& field) { user.click(field); }, 0, 1s, false, false},
      {"the gesture's own key", true, [](VelunorPlatform::Simulated::User& user, Simulated&) { user.press(97); }, 1, 1s,
       false, true},
      {"one key more than the gesture's", true,
       [](VelunorPlatform::Simulated::User& user, Simulated&) {
         user.press(97);
         user.press(97);
       },
       1, 1s, false, false},
      {"a key with a negative count of own keys", true,
       [](VelunorPlatform::Simulated::User& user, Simulated&) { user.press(97); }, -1, 1s, false, false},
      {"another element", true, [](VelunorPlatform::Simulated::User&, Simulated&) {}, 0, 1s, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    focusOn(body_);
    const auto first = pasteOnly();
    const FallbackClock::Instant pastedAt = 1000s;
    continuation_.pressed(withText(first, "hello"), first.target, row.delivered, pastedAt);
    row.between(world_.user(), body_);
    if (row.intoOtherField) focusOn(search_);
    const auto second = row.intoOtherField ? pasteOnly() : first;
    const auto fitted =
        continuation_.fitted(withText(second, "world"), second.target, row.keyPresses, pastedAt + row.later);
    EXPECT_EQ(textOf(fitted), row.fitted ? " world" : "world");
  }
}

// A spreadsheet's sheet pastes over what its current cell holds: the next
// dictation, nothing pressed between, is pasted with the words the cell
// took before, and so is the one after it; a key between (the person moved
// to another cell, or typed) leaves it as it came.
TEST_F(PasteOnlyContinuationTest, IntoASheetTheNextDictationIsPastedWithTheWordsTheCellTookBefore) {
  auto dictation = pasteOnly();
  dictation.target.target.identity.sheet = true;
  continuation_.pressed(withText(dictation, "Forty two"), dictation.target, true, 0s);
  const auto second = continuation_.fitted(withText(dictation, "and more"), dictation.target, 0, 1s);
  EXPECT_EQ(textOf(second), "Forty two and more");
  continuation_.pressed(second, dictation.target, true, 1s);
  EXPECT_EQ(textOf(continuation_.fitted(withText(dictation, "Done."), dictation.target, 0, 2s)),
            "Forty two and more Done.");
  world_.user().press(97);
  EXPECT_EQ(textOf(continuation_.fitted(withText(dictation, "Done."), dictation.target, 0, 3s)), "Done.");
}

TEST_F(PasteOnlyContinuationTest, OnlyAnInsertedTextIsFittedOrRemembered) {
  const auto dictation = pasteOnly();
  continuation_.pressed(withText(dictation, "hello"), dictation.target, true, 0s);
  auto replacing = dictation.action;
  replacing.anchor.precondition.selectionRange = {0, 5};
  replacing.edit = {VelunorCore::ActionEdit::replaceSelection{"world"}};
  EXPECT_EQ(continuation_.fitted(replacing, dictation.target, 0, 1s), replacing);
  EXPECT_EQ(textOf(continuation_.fitted(withText(dictation, "world"), dictation.target, 0, 1s)), " world")
      << "a request left as it came keeps the memory";
  continuation_.pressed(replacing, dictation.target, true, 2s);
  EXPECT_EQ(textOf(continuation_.fitted(withText(dictation, "world"), dictation.target, 0, 3s)), "world");
}

TEST_F(PasteOnlyContinuationTest, AFitThatChangesNothingOrThatTheCoreRefusesLeavesTheRequestAsItCame) {
  // The core takes at most 8000 scalars: a leading space on the longest
  // text would make it one too many.
  const struct {
    const char* what;
    std::string text;
    std::string used;
  } rows[] = {
      {"already spaced", " world", " world"},
      {"the longest text the core takes", std::string(8000, 'x'), std::string(8000, 'x')},
      {"one scalar shorter", std::string(7999, 'x'), " " + std::string(7999, 'x')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const auto dictation = pasteOnly();
    continuation_.pressed(withText(dictation, "hello"), dictation.target, true, 0s);
    const auto asked = withText(dictation, row.text);
    const auto fitted = continuation_.fitted(asked, dictation.target, 0, 1s);
    EXPECT_EQ(textOf(fitted), row.used);
    EXPECT_EQ(fitted.anchor, asked.anchor);
  }
}

}  // namespace
}  // namespace VelunorAgent::testing

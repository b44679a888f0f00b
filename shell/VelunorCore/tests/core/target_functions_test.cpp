// The core's target functions as the shell calls them from its main thread,
// lending them the test tree's ports over a field in memory: the core calls
// the lent port back on the calling thread before it returns, and holds
// none of the shell's objects afterwards. What admission, the recheck and
// the context read decide is the core's rule; here the shell's half of each.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/core_call.hpp"
#include "VelunorCore/generated/dictation_phase.hpp"
#include "VelunorCore/generated/port_failure_converters.hpp"
#include "VelunorCore/generated/target_context_converters.hpp"
#include "VelunorCore/generated/target_ports_converters.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "held_ports.hpp"
#include "ports/target_ports.hpp"

namespace VelunorCore::testing::target_functions {

void expectAllOnThisThread(const CallLog& log) {
  for (const auto& call : log.calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.method;
}

using Methods = std::vector<std::string>;

// Each call through the core's proxy of the port, which the core makes from
// the shell's handle as it would for its own use.
template <typename Port>
std::uint64_t lent(const std::shared_ptr<Port>& port) {
  return BoundaryConverter<std::shared_ptr<Port>>::lower(port);
}

TEST(TargetIdentityShell, TheElementComesBackAsTheVeryObjectAndLeavesNoHandle) {
  const auto field = std::make_shared<SharedField>();
  const auto target = std::make_shared<FieldTarget>(field);
  const std::shared_ptr<FocusedTarget> port = target;
  const auto pending = coreCallWithError<TargetCaptureError>(
      [&](CoreCallStatus* status) { return velunor_ffi_fn_method_focusedtarget_begin(lent(port), status); },
      [](CoreBuffer raw) { return liftBuffer<PendingTarget>(raw); });
  ASSERT_TRUE(pending);
  ASSERT_EQ(target->elements().size(), 1u);
  const std::shared_ptr<ForeignTargetHandle> element = target->elements()[0];
  EXPECT_EQ(pending->identity.handle, element);
  const auto captured = coreCallWithError<TargetCaptureError>(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_focusedtarget_complete(lent(port), lowerBuffer(*pending), status);
      },
      [](CoreBuffer raw) { return liftBuffer<CapturedTarget>(raw); });
  ASSERT_TRUE(captured);
  EXPECT_EQ(captured->identity.handle, element);
  const auto compared = coreCallWithError<PortFailure>(
      [&](CoreCallStatus* status) {
        return velunor_ffi_fn_method_focusedtarget_compare(lent(port), lowerBuffer(*captured), status);
      },
      [](CoreBuffer raw) { return liftBuffer<TargetComparison>(raw); });
  ASSERT_TRUE(compared);
  EXPECT_EQ(*compared, TargetComparison{TargetComparison::same{}});
  for (const auto* method : {"complete", "compare"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(target->log.of(method).size(), 1u);
    EXPECT_EQ(target->log.of(method)[0].element, element);
  }
  EXPECT_EQ(held<ForeignTargetHandle>(), 0u);
  EXPECT_EQ(held<FocusedTarget>(), 0u);

  // One capture written twice holds two handles of the element; each read
  // takes its own out and yields the element itself.
  const auto first = lowerBuffer(*captured);
  const auto second = lowerBuffer(*captured);
  EXPECT_EQ(held<ForeignTargetHandle>(), 2u);
  EXPECT_EQ(liftBuffer<CapturedTarget>(first).identity.handle, element);
  EXPECT_EQ(liftBuffer<CapturedTarget>(second).identity.handle, element);
  EXPECT_EQ(held<ForeignTargetHandle>(), 0u);
}

struct Admission : ::testing::Test {
  std::shared_ptr<SharedField> field = std::make_shared<SharedField>();
  std::shared_ptr<FieldAdmission> capture = std::make_shared<FieldAdmission>(field);
};

TEST_F(Admission, AnAdmittedCaptureHoldsItsTargetAndTheCoreKeepsNoHandle) {
  EXPECT_EQ(admitTarget(capture), std::nullopt);
  EXPECT_EQ(capture->log.methods(), (Methods{"begin", "complete"}));
  expectAllOnThisThread(capture->log);
  ASSERT_TRUE(capture->captured);
  EXPECT_EQ(capture->captured->id, FieldTarget::kTargetId);
  const auto elements = capture->reading.elements();
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(capture->captured->identity.handle, elements[0]) << "the element handed out at begin";
  EXPECT_EQ(held<AdmissionCapture>(), 0u);
  EXPECT_EQ(held<ForeignTargetHandle>(), 0u);
}

TEST_F(Admission, ABeginThatFailsIsRefusedAsTheFailureOfItsNameWithoutAName) {
  const struct {
    Script<PendingTarget, TargetCaptureError>::Answer thrown;
    TargetCaptureFailure failure;
  } cases[] = {
      {TargetCaptureError::Untrusted, TargetCaptureFailure::untrusted},
      {TargetCaptureError::ElementGone, TargetCaptureFailure::elementGone},
      {TargetCaptureError::ApplicationPolicy, TargetCaptureFailure::applicationPolicy},
      // Anything but its typed error reads as an unreadable element.
      {Thrown{"the tree went away"}, TargetCaptureFailure::unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(caseName(c.failure));
    const auto capture = std::make_shared<FieldAdmission>(field);
    capture->reading.beginAnswer.set(c.thrown);
    const auto refusal = admitTarget(capture);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->cause, (TargetRefusalCause{TargetRefusalCause::unknown{
                                  UnknownSecureReason{UnknownSecureReason::captureFailed{c.failure}}}}));
    EXPECT_EQ(refusal->applicationName, std::nullopt);
    EXPECT_EQ(capture->log.methods(), Methods{"begin"}) << "no complete, no name after a failed begin";
  }
  EXPECT_EQ(held<AdmissionCapture>(), 0u);
}

TEST_F(Admission, ARefusalAfterABeginAsksTheNameAndKeepsAnAbsentOneAbsent) {
  const struct {
    const char* name;
    bool secureField;
    std::optional<TargetCaptureError> completeFails;
    std::optional<std::string> applicationName;
    TargetRefusalCause cause;
  } cases[] = {
      {"a password field", true, std::nullopt, "Passwords",
       TargetRefusalCause{TargetRefusalCause::secure{SecureEvidence::secureSubrole}}},
      {"a password field of no name", true, std::nullopt, std::nullopt,
       TargetRefusalCause{TargetRefusalCause::secure{SecureEvidence::secureSubrole}}},
      {"a complete that failed", false, TargetCaptureError::ElementGone, "Notes",
       TargetRefusalCause{TargetRefusalCause::unknown{
           UnknownSecureReason{UnknownSecureReason::captureFailed{TargetCaptureFailure::elementGone}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field->change(
        [&](MemoryField& f) { f.hint = c.secureField ? SecureHint::secureSubrole : SecureHint::unclassified; });
    const auto capture = std::make_shared<FieldAdmission>(field);
    capture->reading.nameAnswer.set(c.applicationName);
    if (c.completeFails) capture->reading.completeAnswer.set(*c.completeFails);
    const auto refusal = admitTarget(capture);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->cause, c.cause);
    EXPECT_EQ(refusal->applicationName, c.applicationName) << "absent stays absent, not empty";
    EXPECT_EQ(capture->log.methods(), (Methods{"begin", "complete", "applicationName"}));
    expectAllOnThisThread(capture->log);
  }
  EXPECT_EQ(held<AdmissionCapture>(), 0u);
  EXPECT_EQ(held<ForeignTargetHandle>(), 0u);
}

TEST(ShapeRecheckShell, TheReReadShapeDecidesTheVerdict) {
  const ElementShape cleared{ElementRole::textField, ElementSubrole::none};
  const SecureVerdict notSecure{SecureVerdict::notSecure{}};
  const SecureVerdict secure{SecureVerdict::secure{SecureEvidence::secureSubrole}};
  const auto unknown = [](UnknownSecureReason reason) { return SecureVerdict{SecureVerdict::unknown{reason}}; };
  const auto failed = [&](TargetCaptureFailure failure) {
    return unknown(UnknownSecureReason{UnknownSecureReason::captureFailed{failure}});
  };
  const struct {
    const char* name;
    Script<TargetShape, TargetCaptureError>::Answer reread;
    SecureVerdict verdict;
  } cases[] = {
      {"the same shape", TargetShape{SecureHint::unclassified, cleared}, notSecure},
      {"another role", TargetShape{SecureHint::unclassified, {ElementRole::textArea, ElementSubrole::none}},
       unknown(UnknownSecureReason{UnknownSecureReason::shapeChanged{}})},
      {"another subrole", TargetShape{SecureHint::unclassified, {ElementRole::textField, ElementSubrole::searchField}},
       unknown(UnknownSecureReason{UnknownSecureReason::shapeChanged{}})},
      // A field that became a password field is never written.
      {"now a password field",
       TargetShape{SecureHint::unclassified, {ElementRole::textField, ElementSubrole::secureTextField}}, secure},
      {"now hinting secure", TargetShape{SecureHint::secureSubrole, cleared}, secure},
      {"gone", TargetCaptureError::ElementGone, failed(TargetCaptureFailure::elementGone)},
      {"unresponsive", TargetCaptureError::Unresponsive, failed(TargetCaptureFailure::unresponsive)},
      {"thrown", Thrown{"lost"}, failed(TargetCaptureFailure::unreadable)},
  };
  const auto field = std::make_shared<SharedField>();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reread = std::make_shared<FieldRecheck>(field);
    reread->answer.set(c.reread);
    EXPECT_EQ(recheckTarget(cleared, reread), c.verdict);
    EXPECT_EQ(reread->log.methods(), Methods{"recheckShape"}) << "once";
    expectAllOnThisThread(reread->log);
  }
  EXPECT_EQ(held<ShapeRecheck>(), 0u);
}

// No table lock is held while the shell answers: a recheck may lend the
// core another recheck from inside its own call.
TEST(ShapeRecheckShell, ARecheckMayLendAnotherFromInsideItsCall) {
  const ElementShape cleared{ElementRole::textArea, ElementSubrole::none};
  const auto field = std::make_shared<SharedField>();
  const auto outer = std::make_shared<FieldRecheck>(field);
  const auto inner = std::make_shared<FieldRecheck>(field);
  std::optional<SecureVerdict> nested;
  outer->during = [&] { nested = recheckTarget(cleared, inner); };
  EXPECT_EQ(recheckTarget(cleared, outer), (SecureVerdict{SecureVerdict::notSecure{}}));
  EXPECT_EQ(nested, (SecureVerdict{SecureVerdict::notSecure{}}));
  EXPECT_EQ(held<ShapeRecheck>(), 0u);
}

struct ContextRead : ::testing::Test {
  ContextTarget target(bool secureField = false) const {
    return ContextTarget{FieldTarget::kTargetId,
                         true,
                         AnchorAvailability{AnchorAvailability::utf16Range{}},
                         false,
                         false,
                         true,
                         true,
                         secureField};
  }
  CapturedContext read(const ContextTarget& target, RequestedOperation operation = RequestedOperation::insert) {
    return readContext(target, operation, ContextReach::full, reads);
  }

  std::shared_ptr<SharedField> field =
      std::make_shared<SharedField>(MemoryField{u"Dear Ann, see you", Utf16Range{9, 9}});
  std::shared_ptr<FieldReads> reads = std::make_shared<FieldReads>(field);
};

TEST_F(ContextRead, AReadAsksThePortInItsOrderOnTheCallingThread) {
  const auto context = read(target());
  EXPECT_EQ(context.anchor, (ContextAnchor{ContextAnchor::caret{9}}));
  EXPECT_EQ(context.text, (ContextText{ContextText::captured{}}));
  EXPECT_EQ(context.before, "Dear Ann,");
  EXPECT_EQ(context.after, " see you");
  EXPECT_EQ(reads->log.methods(),
            (Methods{"trusted", "recheck", "selectedRange", "documentLength", "text", "selectedRange"}));
  EXPECT_EQ(reads->asked(), std::vector<Utf16Range>{(Utf16Range{0, 17})}) << "one read, cut at both ends";
  expectAllOnThisThread(reads->log);
  EXPECT_EQ(held<ContextReads>(), 0u);
}

TEST_F(ContextRead, AnUntrustedReaderGetsNoFurtherCall) {
  field->change([](MemoryField& f) { f.trusted = false; });
  const auto context = read(target());
  EXPECT_EQ(context.anchor, (ContextAnchor{ContextAnchor::unanchored{ContextGap{ContextGap::untrusted{}}}}));
  EXPECT_EQ(context.text, (ContextText{ContextText::omitted{ContextGap{ContextGap::untrusted{}}}}));
  EXPECT_EQ(context.before, "");
  EXPECT_EQ(context.documentLength, std::nullopt);
  EXPECT_EQ(reads->log.methods(), Methods{"trusted"});
}

TEST_F(ContextRead, ASecureFieldsTextIsNeverAskedFor) {
  for (const auto operation : {RequestedOperation::insert, RequestedOperation::replaceSelection}) {
    SCOPED_TRACE(caseName(operation));
    field->change([&](MemoryField& f) {
      f.selection = operation == RequestedOperation::insert ? Utf16Range{9, 9} : Utf16Range{5, 8};
    });
    reads = std::make_shared<FieldReads>(field);
    const auto context = read(target(true), operation);
    EXPECT_EQ(context.before, "");
    EXPECT_EQ(context.selected, "");
    EXPECT_EQ(context.after, "");
    const auto methods = reads->log.methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "text"), 0);
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "recheck"), 0);
  }
}

// The units cross as the field holds them, a lone surrogate included: the
// core sees it and refuses to take the text.
TEST_F(ContextRead, TheFieldsUnitsReachTheCoreUnchanged) {
  field->change([](MemoryField& f) {
    f.text = u"ab";
    f.text.push_back(static_cast<char16_t>(0xD800));
    f.text += u"cd";
    f.selection = Utf16Range{5, 5};
  });
  const auto context = read(target());
  EXPECT_EQ(context.text, (ContextText{ContextText::omitted{ContextGap{ContextGap::illFormedText{}}}}));
  EXPECT_EQ(context.before, "");
}

TEST(HeldContextReads, AnswersTheGivenTextAndNothingOutsideIt) {
  std::vector<std::uint16_t> units(10, u'x');
  units[4] = 0xDC00;  // a lone low surrogate, carried as it is
  const auto reads = heldContextReads(units, Utf16Range{2, 5}, 10);
  EXPECT_NE(dynamic_cast<ContextReadsImpl*>(reads.get()), nullptr);
  EXPECT_TRUE(reads->trusted());
  EXPECT_EQ(reads->recheck(), (SecureVerdict{SecureVerdict::notSecure{}}));
  EXPECT_EQ(reads->selectedRange(), (Utf16Range{2, 5}));
  EXPECT_EQ(reads->documentLength(), 10);
  const struct {
    Utf16Range range;
    std::optional<std::vector<std::uint16_t>> units;
  } cases[] = {
      {{8, 12}, std::nullopt}, {{10, 10}, std::vector<std::uint16_t>{}},           {{3, 2}, std::nullopt},
      {{-1, 2}, std::nullopt}, {{3, 5}, std::vector<std::uint16_t>{u'x', 0xDC00}}, {{0, 10}, units},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.range.start) + ".." + std::to_string(c.range.end));
    EXPECT_EQ(reads->text(c.range), c.units);
  }
  const auto unknown = heldContextReads({}, std::nullopt, std::nullopt);
  EXPECT_EQ(unknown->selectedRange(), std::nullopt);
  EXPECT_EQ(unknown->documentLength(), std::nullopt);
}

CapturedContext caretContext(std::int64_t caret, std::string before, std::string after,
                             std::optional<std::int64_t> length) {
  return CapturedContext{FieldTarget::kTargetId,
                         RequestedOperation::insert,
                         ContextAnchor{ContextAnchor::caret{caret}},
                         ContextText{ContextText::captured{}},
                         std::move(before),
                         "",
                         std::move(after),
                         length,
                         std::nullopt,
                         std::nullopt};
}

TEST(FieldStateShell, ClassifiesTheCapturedContext) {
  auto unanchored = caretContext(0, "", "", std::nullopt);
  unanchored.anchor = ContextAnchor{ContextAnchor::unanchored{ContextGap{ContextGap::selectionNotCaret{}}}};
  unanchored.text = ContextText{ContextText::omitted{ContextGap{ContextGap::selectionNotCaret{}}}};
  auto selected = caretContext(0, "", "", std::nullopt);
  selected.anchor = ContextAnchor{ContextAnchor::selection{Utf16Range{0, 3}}};
  const struct {
    const char* name;
    CapturedContext context;
    bool allowed;
    FieldState state;
  } cases[] = {
      {"nothing in it, context off", caretContext(0, "", "", 0), false, FieldState::unknown},
      {"nothing in it", caretContext(0, "", "", 0), true, FieldState::empty},
      {"a line break after the caret", caretContext(0, "", "\nlater", 6), true, FieldState::empty},
      {"a paragraph separator after it", caretContext(0, "", "\u2029later", 6), true, FieldState::empty},
      {"a line break, context off", caretContext(0, "", "\nlater", 6), false, FieldState::hasText},
      {"a caret after the start", caretContext(3, "", "", std::nullopt), false, FieldState::hasText},
      {"a selection", selected, false, FieldState::hasText},
      {"a selection met by an insert", unanchored, false, FieldState::hasText},
      {"text after the caret", caretContext(0, "", "more", std::nullopt), true, FieldState::hasText},
      {"no length, nothing read", caretContext(0, "", "", std::nullopt), true, FieldState::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fieldState(c.context, c.allowed), c.state);
  }
}

TEST(SelectionWordCountShell, CountsRunsThatHoldALetterOrDigit) {
  const struct {
    const char* text;
    std::uint64_t words;
  } cases[] = {
      {"  ", 0},       {"a b", 2},
      {"-- x", 1},     {"", 0},
      {"a\u00A0b", 2},  // no-break space is white space
      {"3 apples", 2}, {"\u00E9t\u00E9 !", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(selectionWordCount(c.text), c.words);
  }
}

}  // namespace VelunorCore::testing::target_functions

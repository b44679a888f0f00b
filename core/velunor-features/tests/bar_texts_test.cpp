#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/features/bar/bar_drawn.hpp"
#include "velunor/features/bar/bar_endings.hpp"
#include "velunor/features/bar/bar_failure.hpp"
#include "velunor/features/bar/bar_held_template.hpp"
#include "velunor/features/bar/bar_model.hpp"
#include "velunor/features/bar/bar_replacing.hpp"
#include "velunor/features/bar/split_partial.hpp"
#include "velunor/features/context/hold_key.hpp"

namespace velunor::features::bar::texts_tests {
namespace {

using protocol::generated::ActionFailureReason;
using protocol::generated::ActionRejectionReason;
using protocol::generated::ReliabilityWarning;
using protocol::generated::ReliabilityWarningDetail;
using protocol::generated::RequestedOperation;
using protocol::generated::SessionOutcome;
using session::DictationFailure;
using session::DictationRefusal;
using session::ReplacementRefusal;
using session::reliability::ReliabilityWarningReport;
using Detail = ReliabilityWarningDetail;

BarDrawn failure(BarFailure code) { return BarDrawn{BarDrawn::Failure{code}}; }

BarDrawn refusal(std::optional<std::string> application, std::string headline, bool app_settings, Detail warning) {
  return BarDrawn{BarDrawn::Refusal{.application = std::move(application),
                                    .headline = std::move(headline),
                                    .app_settings = app_settings,
                                    .warning = warning}};
}

BarDrawn unsupported(std::optional<std::string> application, bool clipboard_helps, bool paste_target) {
  return BarDrawn{BarDrawn::Unsupported{BarUnsupported{
      .application = std::move(application), .clipboard_helps = clipboard_helps, .paste_target = paste_target}}};
}

BarDrawn replacement_refused(std::optional<std::string> application, ReplacementRefusal why) {
  return BarDrawn{
      BarDrawn::ReplacementRefused{BarReplacementRefused{.application = std::move(application), .refusal = why}}};
}

const BarDrawn hidden{BarDrawn::Hidden{}};

TEST(BarFailures, CodeByDictationFailureDependsOnExecutingForOfflineAndService) {
  struct Row {
    DictationFailure failure;
    BarFailure before;
    BarFailure executing;
  };
  const DictationFailure service{session::DictationServiceRefusal{session::DictationServiceRefusal::Upgrade{503}}};
  const Row rows[] = {
      {{DictationFailure::Offline{}}, BarFailure::ConnectionLost, BarFailure::ConnectionLostWhileWriting},
      {{session::DictationMicrophoneFailure{session::DictationMicrophoneFailure::Stalled{}}},
       BarFailure::MicrophoneStopped,
       BarFailure::MicrophoneStopped},
      {{DictationFailure::NotPermitted{}}, BarFailure::NotPermitted, BarFailure::NotPermitted},
      {{DictationFailure::SignedOut{}}, BarFailure::SignedOut, BarFailure::SignedOut},
      {{DictationFailure::UpdateRequired{}}, BarFailure::UpdateRequired, BarFailure::UpdateRequired},
      {{DictationFailure::TooLong{}}, BarFailure::TooLong, BarFailure::TooLong},
      {service, BarFailure::ServiceSilent, BarFailure::Stopped},
      {{session::DictationAccessLimit::fairUse}, BarFailure::FairUseLimit, BarFailure::FairUseLimit},
      {{DictationFailure::OutcomeUnknown{}}, BarFailure::OutcomeUnknown, BarFailure::OutcomeUnknown},
      {{DictationFailure::Internal{}}, BarFailure::Stopped, BarFailure::Stopped},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(failure_of(row.failure, false), row.before) << row.failure;
    EXPECT_EQ(failure_of(row.failure, true), row.executing) << row.failure;
  }
  EXPECT_EQ(static_cast<int>(BarFailure::FairUseLimit), 22);
  EXPECT_EQ(static_cast<int>(BarFailure::Stopped), 20);
}

TEST(BarFailures, SentencesCarryTheirFlagsAndActions) {
  struct Row {
    BarFailure code;
    std::string headline;
    std::optional<std::string> detail;
    bool microphone;
    bool lost;
    bool retry;
    std::optional<BarIntent> action;
  };
  const Row rows[] = {
      {BarFailure::ConnectionLost, "Lost the connection", "Nothing was inserted", false, true, true, {}},
      {BarFailure::ConnectionLostWhileWriting,
       "Lost the connection",
       "Check the app before you go on",
       false,
       true,
       false,
       {}},
      {BarFailure::MicrophoneBlocked,
       "macOS is blocking the microphone",
       {},
       true,
       false,
       false,
       BarIntent{BarIntent::openMicrophoneSettings{}}},
      {BarFailure::ChosenMicrophoneMissing, "Your chosen microphone isn't connected", {}, true, false, false, {}},
      {BarFailure::NothingInserted, "Velunor didn't insert anything", {}, false, false, false, {}},
      {BarFailure::AccessibilityOff, "Velunor can't type until Accessibility is on", "Nothing was inserted", false,
       false, false, BarIntent{BarIntent::openAccessibilitySettings{}}},
      {BarFailure::NotPermitted, "The service didn't allow this dictation", "Nothing was inserted", false, false, false,
       BarIntent{BarIntent::appSettings{}}},
      {BarFailure::SignedOut,
       "Sign in again to keep dictating",
       {},
       false,
       false,
       false,
       BarIntent{BarIntent::signIn{}}},
      {BarFailure::UpdateRequired,
       "Update Velunor to carry on",
       {},
       false,
       false,
       false,
       BarIntent{BarIntent::update{}}},
      {BarFailure::ServiceSilent, "Velunor's service didn't answer", "Nothing was inserted", false, false, false, {}},
      {BarFailure::FairUseLimit,
       "You've reached the fair-use limit for now",
       "Nothing was inserted",
       false,
       false,
       false,
       {}},
  };
  for (const Row& row : rows) {
    const BarSentence said = sentence(row.code);
    const int code = static_cast<int>(row.code);
    EXPECT_EQ(said.headline, row.headline) << code;
    EXPECT_EQ(said.detail, row.detail) << code;
    EXPECT_EQ(said.microphone, row.microphone) << code;
    EXPECT_EQ(said.lost, row.lost) << code;
    EXPECT_EQ(said.retry, row.retry) << code;
    EXPECT_EQ(said.action, row.action) << code;
  }
}

TEST(BarFailures, ReplacementSentences) {
  const BarSentence unconfirmed = replacement_sentence(BarFailure::WriteUnconfirmed);
  EXPECT_EQ(unconfirmed.headline, "Couldn't confirm the replacement");
  EXPECT_EQ(unconfirmed.detail, "Check the app before you go on");
  EXPECT_FALSE(unconfirmed.microphone || unconfirmed.lost || unconfirmed.retry || unconfirmed.action);

  // A lost connection keeps its tone and retry; only the detail changes.
  BarSentence lost = sentence(BarFailure::ConnectionLost);
  lost.detail = "Nothing was replaced";
  EXPECT_EQ(replacement_sentence(BarFailure::ConnectionLost), lost);
  EXPECT_EQ(replacement_sentence(BarFailure::CursorMoved), sentence(BarFailure::CursorMoved));
}

TEST(BarTexts, SpokenFormAddsTheRetryLineOnlyWithAHoldKey) {
  const BarSentence lost = sentence(BarFailure::ConnectionLost);
  EXPECT_EQ(lost.spoken("fn"), "Lost the connection. Nothing was inserted. Try again, hold fn");
  EXPECT_EQ(lost.spoken(std::nullopt), "Lost the connection. Nothing was inserted");
  // An action replaces the retry.
  BarSentence with_action = lost;
  with_action.action = BarIntent{BarIntent::signIn{}};
  EXPECT_EQ(with_action.spoken("fn"), "Lost the connection. Nothing was inserted");
  EXPECT_EQ(sentence(BarFailure::SignedOut).spoken("fn"), "Sign in again to keep dictating");
}

session::target::TargetRefusal target(session::target::TargetRefusalCause cause) {
  return session::target::TargetRefusal{
      .cause = cause, .application_name = "Notes", .reliability_target = {}, .boundary = {}};
}

TEST(BarEndings, RefusedByRefusalAndTargetCause) {
  using session::target::SecureEvidence;
  using session::target::TargetCaptureFailure;
  using session::target::TargetRefusalCause;
  using session::target::UnknownSecureReason;
  using Input = audio::microphone::MicrophoneInputFailure;
  const auto captured = [](TargetCaptureFailure why) {
    return DictationRefusal{target(TargetRefusalCause::unknown(UnknownSecureReason::capture_failed(why)))};
  };
  struct Row {
    DictationRefusal refusal;
    BarDrawn drawn;
    ReliabilityWarningReport warning;
  };
  const std::string click = "Click into a text field first";
  const std::string access = "Velunor couldn't access this text field";
  const std::string password = "Velunor couldn't access this password field";
  const Row rows[] = {
      {{DictationRefusal::MicrophoneBlocked{audio::microphone::MicrophoneAuthorization::Denied}},
       failure(BarFailure::MicrophoneBlocked),
       {ReliabilityWarning::failure, Detail::microphoneBlocked}},
      {{DictationRefusal::NoInput{Input{Input::ChosenInputMissing{}}}},
       failure(BarFailure::ChosenMicrophoneMissing),
       {ReliabilityWarning::failure, Detail::chosenMicrophoneMissing}},
      {{DictationRefusal::NoInput{Input{Input::NoInputChosen{}}}},
       failure(BarFailure::NoMicrophone),
       {ReliabilityWarning::failure, Detail::noMicrophone}},
      {captured(TargetCaptureFailure::untrusted),
       failure(BarFailure::AccessibilityOff),
       {ReliabilityWarning::failure, Detail::notTrusted}},
      {{target(TargetRefusalCause::secure(SecureEvidence::secureSubrole))},
       refusal("Notes", password, false, Detail::passwordField),
       {ReliabilityWarning::refusal, Detail::passwordField}},
      {captured(TargetCaptureFailure::noFocusedElement),
       refusal("Notes", click, false, Detail::unverifiable),
       {ReliabilityWarning::refusal, Detail::unverifiable}},
      {captured(TargetCaptureFailure::noFocusedApplication), refusal("Notes", click, false, Detail::unverifiable), {}},
      {captured(TargetCaptureFailure::elementGone), refusal("Notes", click, false, Detail::unverifiable), {}},
      {{target(TargetRefusalCause::unknown(UnknownSecureReason::unclassified_role()))},
       refusal("Notes", "Can't type in this control yet", false, Detail::unverifiable),
       {}},
      {captured(TargetCaptureFailure::unreadable), refusal("Notes", access, false, Detail::unverifiable), {}},
      {{target(TargetRefusalCause::unknown(UnknownSecureReason::secure_event_input()))},
       refusal("Notes", access, false, Detail::unverifiable),
       {}},
      {{DictationRefusal::ApplicationOff{}},
       refusal("Mail", "Velunor stays off", true, Detail::applicationOff),
       {ReliabilityWarning::refusal, Detail::applicationOff}},
      {{DictationRefusal::OutsidePractice{}},
       failure(BarFailure::OutsidePractice),
       {ReliabilityWarning::failure, Detail::outsidePractice}},
      {{ReplacementRefusal::Changed},
       replacement_refused("Mail", ReplacementRefusal::Changed),
       {ReliabilityWarning::replacement, Detail::cursorMoved}},
      {{ReplacementRefusal::TooLarge},
       replacement_refused("Mail", ReplacementRefusal::TooLarge),
       {ReliabilityWarning::replacement, Detail::none}},
  };
  for (const Row& row : rows) {
    const BarDrawn drawn = refused(row.refusal, "Mail");
    EXPECT_EQ(drawn, row.drawn) << row.refusal;
    if (row.warning != ReliabilityWarningReport{}) {
      EXPECT_EQ(drawn.reliability_warning(), row.warning) << row.refusal;
    }
  }
}

session::ports::DictationSummary summary_of(RequestedOperation operation = RequestedOperation::insert) {
  session::ports::DictationSummary summary;
  summary.application_name = "Notes";
  summary.operation = operation;
  return summary;
}

TEST(BarEndings, CompletedByOutcomeFailureRejectionAndReport) {
  const BarClipboardReport restore_failed{
      .used_clipboard = true, .restore_failed = true, .consent_would_help = false, .paste_accepted = true};
  const BarClipboardReport consent_helps{
      .used_clipboard = false, .restore_failed = false, .consent_would_help = true, .paste_accepted = false};
  const BarClipboardReport pasted{
      .used_clipboard = true, .restore_failed = false, .consent_would_help = false, .paste_accepted = true};
  const auto failing = [](ActionFailureReason why, bool clipboard_editor = false) {
    auto summary = summary_of();
    summary.local_failure = why;
    summary.clipboard_editor_target = clipboard_editor;
    return summary;
  };
  const auto rejecting = [](ActionRejectionReason why, RequestedOperation operation = RequestedOperation::insert,
                            bool paste_only = false) {
    auto summary = summary_of(operation);
    summary.rejection = why;
    summary.paste_only_target = paste_only;
    return summary;
  };
  auto paste_only = summary_of();
  paste_only.paste_only_target = true;
  auto paste_only_replace = paste_only;
  paste_only_replace.operation = RequestedOperation::replaceSelection;

  struct Row {
    const char* name;
    SessionOutcome outcome;
    std::optional<session::ports::DictationSummary> summary;
    std::optional<BarClipboardReport> report;
    bool consent;
    BarDrawn drawn;
  };
  const std::string access = "Velunor couldn't access this text field";
  const std::string password = "Velunor couldn't access this password field";
  const Row rows[] = {
      {"applied", SessionOutcome::Applied, summary_of(), {}, false, hidden},
      {"a failed restore wins over success", SessionOutcome::Applied, summary_of(), restore_failed, false,
       BarDrawn{BarDrawn::ClipboardNotRestored{}}},
      {"a failed restore wins over failure", SessionOutcome::Stale, summary_of(), restore_failed, false,
       BarDrawn{BarDrawn::ClipboardNotRestored{}}},
      {"failed unsupported, consent would help", SessionOutcome::Failed,
       failing(ActionFailureReason::unsupportedAction), consent_helps, false, unsupported("Notes", true, false)},
      {"failed unsupported, consent already given", SessionOutcome::Failed,
       failing(ActionFailureReason::capabilityMissing, true), consent_helps, true, unsupported("Notes", false, true)},
      {"failed secure",
       SessionOutcome::Failed,
       failing(ActionFailureReason::secureTarget),
       {},
       false,
       refusal("Notes", password, false, Detail::passwordField)},
      {"failed permission",
       SessionOutcome::Failed,
       failing(ActionFailureReason::permissionDenied),
       {},
       false,
       failure(BarFailure::AccessibilityOff)},
      {"failed otherwise",
       SessionOutcome::Failed,
       failing(ActionFailureReason::executionFailed),
       {},
       false,
       failure(BarFailure::CannotTypeHere)},
      {"failed without summary", SessionOutcome::Failed, {}, {}, false, failure(BarFailure::CannotTypeHere)},
      {"unverified paste accepted", SessionOutcome::Unverified, paste_only, pasted, false, hidden},
      {"unverified paste accepted while replacing", SessionOutcome::Unverified, paste_only_replace, pasted, false,
       failure(BarFailure::WriteUnconfirmed)},
      {"unverified without report",
       SessionOutcome::Unverified,
       paste_only,
       {},
       false,
       failure(BarFailure::WriteUnconfirmed)},
      {"stale", SessionOutcome::Stale, summary_of(), {}, false, failure(BarFailure::CursorMoved)},
      {"rejected mismatch on a paste-only target",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::operationMismatch, RequestedOperation::insert, true),
       {},
       false,
       unsupported("Notes", true, false)},
      {"rejected capability, consent given",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::capabilityMissing, RequestedOperation::insert, true),
       {},
       true,
       unsupported("Notes", false, false)},
      {"rejected secure",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::secureTarget),
       {},
       false,
       refusal("Notes", password, false, Detail::passwordField)},
      {"rejected precondition, replacing",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::preconditionMissing, RequestedOperation::replaceSelection),
       {},
       false,
       failure(BarFailure::CursorMoved)},
      {"rejected precondition, inserting",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::preconditionMissing),
       {},
       false,
       failure(BarFailure::SelectionNotReplaceable)},
      {"rejected disabled",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::actionDisabled),
       {},
       false,
       refusal("Notes", "Velunor stays off", true, Detail::applicationOff)},
      {"rejected empty",
       SessionOutcome::Rejected,
       rejecting(ActionRejectionReason::emptyTranscript),
       {},
       false,
       failure(BarFailure::NothingHeard)},
      {"rejected without reason",
       SessionOutcome::Rejected,
       summary_of(),
       {},
       false,
       failure(BarFailure::NothingInserted)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(completed(row.outcome, row.summary, row.report, row.consent), row.drawn) << row.name;
  }
}

TEST(BarEndings, ForReplacement) {
  // The detail of a moved cursor does not mention insertion: it stays.
  EXPECT_EQ(for_replacement(failure(BarFailure::CursorMoved), "Notes"), failure(BarFailure::CursorMoved));
  const BarDrawn cannot_type = for_replacement(failure(BarFailure::CannotTypeHere), "Notes");
  EXPECT_EQ(cannot_type, BarDrawn{BarDrawn::ReplacementFailure{BarFailure::CannotTypeHere}});
  EXPECT_EQ(cannot_type.sentence()->detail, "Nothing was replaced");
  EXPECT_EQ(cannot_type.reliability_warning(),
            (ReliabilityWarningReport{ReliabilityWarning::replacementFailure, Detail::notTyped}));
  EXPECT_EQ(for_replacement(failure(BarFailure::WriteUnconfirmed), {}),
            BarDrawn{BarDrawn::ReplacementFailure{BarFailure::WriteUnconfirmed}});
  EXPECT_EQ(for_replacement(unsupported({}, true, false), "Notes"),
            replacement_refused("Notes", ReplacementRefusal::Unsupported));
  EXPECT_EQ(for_replacement(unsupported("Mail", true, false), "Notes"),
            replacement_refused("Mail", ReplacementRefusal::Unsupported));
  const BarDrawn stays_off = refusal("Notes", "Velunor stays off", true, Detail::applicationOff);
  EXPECT_EQ(for_replacement(stays_off, "Notes"), stays_off);
}

TEST(BarTexts, NoticeHeadlinesWithAndWithoutAnApplication) {
  struct Row {
    BarDrawn drawn;
    std::string headline;
  };
  const Row rows[] = {
      {unsupported("Notes", false, false), "Notes won't take text directly"},
      {unsupported("", false, false), "Velunor couldn't type here"},
      {unsupported({}, false, false), "Velunor couldn't type here"},
      {unsupported("Notes", false, true), "Velunor couldn\u2019t paste into this field"},
      {replacement_refused("Notes", ReplacementRefusal::Unsupported), "Notes can't replace selected text"},
      {replacement_refused("Notes", ReplacementRefusal::Unreadable), "Notes can't replace selected text"},
      {replacement_refused("", ReplacementRefusal::Unsupported), "This app can't replace selected text"},
      {replacement_refused({}, ReplacementRefusal::Unreadable), "This app can't replace selected text"},
      {replacement_refused({}, ReplacementRefusal::NoSelection), "Select the words to replace first"},
      {replacement_refused({}, ReplacementRefusal::TooLarge), "That selection is too long to replace"},
      {replacement_refused({}, ReplacementRefusal::Changed), "Your cursor moved, so nothing changed"},
  };
  for (const Row& row : rows) {
    const auto said = row.drawn.sentence();
    ASSERT_TRUE(said) << row.headline;
    EXPECT_EQ(said->headline, row.headline);
  }
  // Only the unsupported notice has a detail, and it offers the clipboard
  // when that would help.
  EXPECT_EQ(unsupported("Notes", true, false).sentence()->action, BarIntent{BarIntent::useClipboard{}});
  EXPECT_EQ(unsupported("Notes", false, false).sentence()->action, std::nullopt);
  EXPECT_EQ(unsupported("Notes", false, false).sentence()->detail, "Nothing was inserted");
  EXPECT_EQ(replacement_refused("Notes", ReplacementRefusal::Unsupported).sentence(),
            (BarSentence{.headline = "Notes can't replace selected text",
                         .detail = {},
                         .microphone = false,
                         .lost = false,
                         .retry = false,
                         .action = {}}));
}

TEST(BarTexts, ReplaceHintNamesTheShortcutWithItsAddedModifier) {
  struct Row {
    context::HoldKey key;
    std::vector<std::string> chips;
    std::string detail;
  };
  const Row rows[] = {
      {context::HoldKey::optionSpace, {"\u21e7", "\u2325", "space"}, "To replace it, hold \u21e7 \u2325 space"},
      {context::HoldKey::rightOption, {"\u21e7", "right \u2325"}, "To replace it, hold \u21e7 right \u2325"},
      {context::HoldKey::fn, {"\u2325", "fn"}, "To replace it, hold \u2325 fn"},
  };
  for (const Row& row : rows) {
    BarModel model;
    const ReplacementShortcut shortcut{ReplacementShortcut::registered{row.key}};
    const BarDrawn hint = model.ended(failure(BarFailure::SelectionNotReplaceable), shortcut);
    EXPECT_EQ(hint, BarDrawn{BarDrawn::ReplaceHint{row.chips}}) << row.detail;
    EXPECT_EQ(hint.sentence()->headline, "Velunor can't type over a selection yet");
    EXPECT_EQ(hint.sentence()->detail, row.detail);
    // Any other failure, or no registered shortcut, keeps the frame.
    EXPECT_EQ(model.ended(failure(BarFailure::CannotTypeHere), shortcut), failure(BarFailure::CannotTypeHere));
  }
  BarModel model;
  EXPECT_EQ(model.ended(failure(BarFailure::SelectionNotReplaceable),
                        ReplacementShortcut{ReplacementShortcut::unavailable{}}),
            failure(BarFailure::SelectionNotReplaceable));
}

TEST(BarTexts, ReliabilityWarningOfEachFrame) {
  struct Row {
    BarDrawn drawn;
    ReliabilityWarningReport warning;
  };
  const Row rows[] = {
      {failure(BarFailure::ConnectionLost), {ReliabilityWarning::failure, Detail::lostConnection}},
      {failure(BarFailure::Stopped), {ReliabilityWarning::failure, Detail::stopped}},
      {failure(BarFailure::FairUseLimit), {ReliabilityWarning::failure, Detail::fairUse}},
      {refusal({}, "Velunor stays off", true, Detail::applicationOff),
       {ReliabilityWarning::refusal, Detail::applicationOff}},
      {BarDrawn{BarDrawn::ClipboardNotRestored{}}, {ReliabilityWarning::clipboard, Detail::restoreFailed}},
      {unsupported({}, true, true), {ReliabilityWarning::unsupported, Detail::none}},
      {replacement_refused({}, ReplacementRefusal::Changed), {ReliabilityWarning::replacement, Detail::cursorMoved}},
      {replacement_refused({}, ReplacementRefusal::NoSelection), {ReliabilityWarning::replacement, Detail::none}},
      {BarDrawn{BarDrawn::ReplacementFailure{BarFailure::ConnectionLost}},
       {ReliabilityWarning::replacementFailure, Detail::lostConnection}},
      {BarDrawn{BarDrawn::ReplaceHint{{"\u2325", "fn"}}}, {ReliabilityWarning::replaceHint, Detail::overSelection}},
      {hidden, {}},
      {BarDrawn{BarDrawn::Dormant{}}, {}},
      {BarDrawn{BarDrawn::Writing{}}, {}},
      {BarDrawn{BarDrawn::TemplateNoteFrame{{BarTemplateNoteKind::CopiedInstead{}}}}, {}},
  };
  for (const Row& row : rows) EXPECT_EQ(row.drawn.reliability_warning(), row.warning) << row.warning;

  // Every code up to 20 is recorded with the reason at its own position
  // plus one; the reason is chosen by name, so the gap at 21 leaves the
  // fair-use limit on its own reason.
  for (int code = 0; code <= 20; ++code) {
    EXPECT_EQ(static_cast<int>(warning_detail(static_cast<BarFailure>(code)).value()), code + 1) << code;
  }
}

TEST(BarTexts, ReplacingSelectionOpeningAndFragment) {
  struct Row {
    std::optional<std::uint32_t> words;
    std::optional<std::string> application;
    std::string selection;
  };
  const Row rows[] = {
      {3, "Notes", "3 words in Notes"},
      {1, "Notes", "1 word in Notes"},
      {1, {}, "1 word"},
      {3, "", "3 words"},
      {0, "Notes", "the selection in Notes"},
      {0, {}, "the selection"},
      {{}, "Notes", "the selection in Notes"},
      {{}, "", "the selection"},
  };
  for (const Row& row : rows) {
    const BarReplacing replacing{.application = row.application, .words = row.words};
    EXPECT_EQ(replacing.selection(), row.selection);
    EXPECT_EQ(replacing.opening(), "Replacing " + row.selection);
    EXPECT_EQ(replacing.fragment(), "\u2014 replacing " + row.selection);
  }
}

TEST(BarTexts, SplitPartial) {
  struct Row {
    std::string text;
    std::optional<std::string> previous;
    std::string confirmed;
    std::string unconfirmed;
  };
  const Row rows[] = {
      {"hello there friend", {}, "", "hello there friend"},
      {"hello there friend", "hello world", "hello", "there friend"},
      {"hello there friend", "hello there", "hello there", "friend"},
      // Runs of White_Space (a tab, a no-break space, a line separator) are
      // one separator; leading and trailing ones count for nothing.
      {"  hello \t\u00a0there\u2028friend ", "hello  there", "hello there", "friend"},
      // Words compare byte for byte: case and normal form matter.
      {"Hello there", "hello there", "", "Hello there"},
      {"caf\u00e9 noir", "cafe\u0301 noir", "", "caf\u00e9 noir"},
      {"", "hello", "", ""},
      {"hello", "hello there", "hello", ""},
  };
  for (const Row& row : rows) {
    const std::optional<std::string_view> previous =
        row.previous ? std::optional<std::string_view>(*row.previous) : std::nullopt;
    EXPECT_EQ(split_partial(row.text, previous), (BarPartial{row.confirmed, row.unconfirmed})) << row.text;
  }
}

session::TemplateView view_of(bool formatted = true) {
  session::TemplateView view;
  view.name = "Email";
  view.words = 42;
  view.inserted =
      formatted ? protocol::generated::TemplateInserted::formatted : protocol::generated::TemplateInserted::plain;
  view.switchable = true;
  return view;
}

TEST(BarHeldTemplates, KindOfEachView) {
  auto asking = view_of();
  asking.asking = true;
  asking.copy_offered = true;
  auto text_changed = view_of();
  text_changed.copy_offered = true;
  text_changed.text_changed = true;
  auto copy_only = view_of();
  copy_only.copy_offered = true;
  struct Row {
    session::TemplateView view;
    BarHeldTemplateKind kind;
  };
  const Row rows[] = {{asking, BarHeldTemplateKind::asking},
                      {text_changed, BarHeldTemplateKind::textChanged},
                      {copy_only, BarHeldTemplateKind::copyOnly},
                      {view_of(), BarHeldTemplateKind::inserted}};
  for (const Row& row : rows) {
    EXPECT_EQ(BarHeldTemplate::of(row.view, "Mail", false).kind, row.kind) << static_cast<int>(row.kind);
  }

  auto full = view_of();
  full.missing_sections = {"Greeting"};
  full.sign_off = protocol::generated::TemplateSignOff::leftOutUnreadable;
  const BarHeldTemplate held = BarHeldTemplate::of(full, "Mail", true);
  EXPECT_EQ(held, (BarHeldTemplate{.name = "Email",
                                   .missing = {"Greeting"},
                                   .application = "Mail",
                                   .words = 42,
                                   .formatted = true,
                                   .sign_off_unreadable = true,
                                   .replace_registered = true,
                                   .switchable = true,
                                   .kind = BarHeldTemplateKind::inserted}));
  EXPECT_EQ(held.kept(), (BarHeldTemplate{.name = "Email",
                                          .missing = {},
                                          .application = "Mail",
                                          .words = 42,
                                          .formatted = true,
                                          .sign_off_unreadable = false,
                                          .replace_registered = false,
                                          .switchable = false,
                                          .kind = BarHeldTemplateKind::kept}));
}

TEST(BarHeldTemplates, HeadlinesWithAndWithoutAnApplication) {
  const auto headline = [](BarHeldTemplateKind kind, bool formatted, std::optional<std::string> application) {
    BarHeldTemplate held = BarHeldTemplate::of(view_of(formatted), std::move(application), false);
    held.kind = kind;
    return held.headline();
  };
  using K = BarHeldTemplateKind;
  EXPECT_EQ(headline(K::asking, true, "Mail"),
            "Third time you've switched Email template off in Mail. Stop using it automatically here?");
  EXPECT_EQ(headline(K::asking, true, {}),
            "Third time you've switched Email template off in this app. Stop using it automatically here?");
  EXPECT_EQ(headline(K::kept, true, ""), "OK, Email template stays automatic in this app.");
  EXPECT_EQ(headline(K::kept, true, "Mail"), "OK, Email template stays automatic in Mail.");
  EXPECT_EQ(headline(K::inserted, true, "Mail"), "Email template \u00b7 42 words into Mail");
  EXPECT_EQ(headline(K::copyOnly, false, "Mail"), "42 words into Mail");
  EXPECT_EQ(headline(K::textChanged, false, {}), "42 words into this app");
}

TEST(BarHeldTemplates, DetailsOfAFormattedTemplateOnly) {
  struct Row {
    bool formatted;
    bool sign_off_unreadable;
    std::vector<std::string> details;
  };
  const std::string not_dictated = "Greeting, Closing not dictated, left blank";
  const std::string sign_off = "Sign-off left out: Velunor couldn't read below your cursor";
  const std::string fill_in = "Select [not dictated] and hold to fill it in";
  const Row rows[] = {
      {true, false, {not_dictated, fill_in}},
      {true, true, {not_dictated, sign_off, fill_in}},
      {false, true, {}},
  };
  for (const Row& row : rows) {
    auto view = view_of(row.formatted);
    view.missing_sections = {"Greeting", "Closing"};
    if (row.sign_off_unreadable) view.sign_off = protocol::generated::TemplateSignOff::leftOutUnreadable;
    const BarHeldTemplate held = BarHeldTemplate::of(view, "Mail", true);
    EXPECT_EQ(held.details(), row.details);
    EXPECT_EQ(held.frame().details, row.details);
  }
  // The fill-in hint needs the replace shortcut; no missing section, no
  // hint and no not-dictated line.
  auto view = view_of();
  view.missing_sections = {"Greeting"};
  EXPECT_EQ(BarHeldTemplate::of(view, "Mail", false).details(),
            std::vector<std::string>{"Greeting not dictated, left blank"});
  EXPECT_EQ(BarHeldTemplate::of(view_of(), "Mail", true).details(), std::vector<std::string>{});
  auto asked = BarHeldTemplate::of(view, "Mail", true);
  asked.kind = BarHeldTemplateKind::asking;
  EXPECT_EQ(asked.details(), std::vector<std::string>{});
  EXPECT_EQ(BarHeldTemplate::of(view, "Mail", false).spoken(),
            "Email template \u00b7 42 words into Mail. Greeting not dictated, left blank");
}

TEST(BarHeldTemplates, LeadAndActionsOfEachKind) {
  const auto control = [](std::string title, BarIntent intent) {
    return BarControl{.title = std::move(title), .intent = std::move(intent)};
  };
  const BarIntent switch_{BarIntent::switchTemplate{}};
  const BarIntent copy{BarIntent::copyTemplateAlternative{}};
  struct Row {
    BarHeldTemplateKind kind;
    bool formatted;
    bool switchable;
    BarTemplateLead lead;
    std::vector<BarControl> actions;
  };
  using K = BarHeldTemplateKind;
  const Row rows[] = {
      {K::inserted, true, true, BarTemplateLead::inserted, {control("Use without template", switch_)}},
      {K::inserted, false, true, BarTemplateLead::inserted, {control("Use Email template", switch_)}},
      {K::inserted, true, false, BarTemplateLead::inserted, {}},
      {K::textChanged,
       true,
       true,
       BarTemplateLead::textChanged,
       {control("Text changed \u2014 copy version without template", copy)}},
      {K::textChanged,
       false,
       true,
       BarTemplateLead::textChanged,
       {control("Text changed \u2014 copy version with Email template", copy)}},
      {K::copyOnly, true, true, BarTemplateLead::copyOnly, {control("Copy version without template", copy)}},
      {K::copyOnly, false, true, BarTemplateLead::copyOnly, {control("Copy version with Email template", copy)}},
      {K::asking,
       true,
       true,
       BarTemplateLead::asking,
       {control("Stop", BarIntent{BarIntent::learningStop{}}), control("Keep", BarIntent{BarIntent::learningKeep{}})}},
      {K::kept, true, true, BarTemplateLead::inserted, {}},
  };
  for (const Row& row : rows) {
    auto view = view_of(row.formatted);
    view.switchable = row.switchable;
    BarHeldTemplate held = BarHeldTemplate::of(view, "Mail", false);
    held.kind = row.kind;
    const BarTemplate look = held.frame();
    EXPECT_EQ(look.lead, row.lead) << static_cast<int>(row.kind);
    EXPECT_EQ(look.actions, row.actions) << static_cast<int>(row.kind) << " formatted " << row.formatted;
    EXPECT_EQ(look.headline, held.headline());
  }
}

TEST(BarHeldTemplates, NoteHeadlines) {
  using N = BarTemplateNoteKind;
  EXPECT_EQ(N{N::NewMessageOnly{}}.headline(), "Templates apply to a new message");
  EXPECT_EQ(N{N::NotInApp{"Slack"}}.headline(), "Templates don't apply in Slack");
  EXPECT_EQ(N{N::CouldNotApply{}}.headline(), "Couldn't lay this out safely, so it's without template");
  EXPECT_EQ(N{N::CopiedInstead{}}.headline(), "Couldn't replace it safely, so it's copied");
}

TEST(BarRecords, EqualityCoversEveryFieldDeeply) {
  const auto state_with = [](BarIntent intent) {
    BarNotice notice{.id = "bar.failure",
                     .headline = "h",
                     .detail = {},
                     .symbol = BarNoticeSymbol::warning,
                     .tone = BarNoticeTone::neutral,
                     .action = BarControl{.title = "Open Settings", .intent = intent},
                     .retry = {}};
    return BarState{.frame = {BarFrame::notice{notice}}, .recovery = {}, .announcement = "h", .edge = BarEdge::bottom};
  };
  EXPECT_NE(state_with(BarIntent{BarIntent::openMicrophoneSettings{}}),
            state_with(BarIntent{BarIntent::openAccessibilitySettings{}}));
  EXPECT_NE(BarIntent{BarIntent::hover{true}}, BarIntent{BarIntent::hover{false}});
  EXPECT_EQ(state_with(BarIntent{BarIntent::signIn{}}), state_with(BarIntent{BarIntent::signIn{}}));
  EXPECT_NE(BarDrawn{BarDrawn::Dormant{}}, hidden);
}

}  // namespace
}  // namespace velunor::features::bar::texts_tests

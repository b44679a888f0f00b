#include "velunor/session/execution/direct_write.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <ostream>

#include "velunor/protocol/views/action.hpp"

namespace velunor::session::execution::readback {

namespace {

namespace generated = protocol::generated;
using generated::ActionFailureReason;
using generated::ReliabilityCaretCheck;
using generated::ReliabilityLengthCheck;
using generated::UnverifiedReason;
using Kind = Readback::Kind;

bool is_unconfirmed(const Readback& readback) noexcept {
  return readback.kind() == Kind::unavailable && readback.gap() == ReadbackGap::unconfirmed;
}

generated::ReliabilityLengthDelta delta_of(std::int64_t distance) noexcept {
  if (distance == 1) return generated::ReliabilityLengthDelta::one;
  if (distance <= 5) return generated::ReliabilityLengthDelta::few;
  if (distance <= 20) return generated::ReliabilityLengthDelta::some;
  return generated::ReliabilityLengthDelta::many;
}

ReliabilityLengthCheck length_check(std::int64_t current, std::int64_t before, std::int64_t expected) noexcept {
  if (current == expected) return ReliabilityLengthCheck::expected;
  if (current == before) return ReliabilityLengthCheck::unchanged;
  if (current == expected - 1) return ReliabilityLengthCheck::shorterByOne;
  if (current == expected + 1) return ReliabilityLengthCheck::longerByOne;
  return current < expected ? ReliabilityLengthCheck::shorter : ReliabilityLengthCheck::longer;
}

generated::SecureState secure_state(const target::SecureVerdict& verdict) noexcept {
  if (std::holds_alternative<target::SecureVerdict::NotSecure>(verdict.value)) return generated::SecureState::notSecure;
  if (std::holds_alternative<target::SecureEvidence>(verdict.value)) return generated::SecureState::secure;
  return generated::SecureState::unknown;
}

struct ChosenRead {
  target::Utf16Range range;
  JudgeMode mode = JudgeMode::WholeText;
  std::int64_t offset = 0;
};

}  // namespace

std::optional<ActionFailureReason> InsertionVerdict::failure() const noexcept {
  if (const auto* reason = std::get_if<ActionFailureReason>(&detail_)) return *reason;
  return std::nullopt;
}

std::optional<UnverifiedReason> InsertionVerdict::unverified_reason() const noexcept {
  if (const auto* reason = std::get_if<UnverifiedReason>(&detail_)) return *reason;
  return std::nullopt;
}

std::ostream& operator<<(std::ostream& out, const InsertionVerdict& verdict) {
  switch (verdict.kind()) {
    case InsertionVerdict::Kind::applied:
      return out << "applied";
    case InsertionVerdict::Kind::failed:
      return out << "failed(" << *verdict.failure() << ')';
    case InsertionVerdict::Kind::unverified:
      return out << "unverified(" << *verdict.unverified_reason() << ')';
  }
  return out;
}

InsertionVerdict verdict_of(const Readback& readback, WriteOutcome outcome) {
  // A write that never reached the field decides alone.
  if (outcome == WriteOutcome::apiDisabled) return InsertionVerdict::failed(ActionFailureReason::permissionDenied);
  if (outcome == WriteOutcome::invalidElement) return InsertionVerdict::failed(ActionFailureReason::targetUnavailable);
  if (readback.kind() == Kind::matches) {
    return InsertionVerdict::applied();
  }
  if (outcome == WriteOutcome::cannotComplete) {
    return InsertionVerdict::unverified(UnverifiedReason::Interrupted);
  }
  if (readback.kind() == Kind::differs) {
    return InsertionVerdict::unverified(UnverifiedReason::NoReadback);
  }
  switch (outcome) {
    case WriteOutcome::attributeUnsupported:
    case WriteOutcome::notImplemented:
      return InsertionVerdict::failed(ActionFailureReason::capabilityMissing);
    case WriteOutcome::illegalArgument:
      return InsertionVerdict::failed(ActionFailureReason::executionFailed);
    default:
      return InsertionVerdict::unverified(UnverifiedReason::NoReadback);
  }
}

const DirectWrite* WritePlan::write() const noexcept {
  const auto* planned = std::get_if<Write>(&value);
  return planned == nullptr ? nullptr : &planned->write;
}

std::optional<ActionFailureReason> WritePlan::refused() const noexcept {
  if (const auto* reason = std::get_if<ActionFailureReason>(&value)) return *reason;
  return std::nullopt;
}

namespace direct {

WritePlan plan_write(const generated::DictationAction& action, const DirectTarget& target, const ReadbackAnchor& anchor,
                     InsertionTrace& trace) {
  const auto* insert = std::get_if<generated::InsertText>(&action.value());
  const auto* replace = std::get_if<generated::ReplaceSelection>(&action.value());
  if (insert == nullptr && replace == nullptr) {
    return {ActionFailureReason::unsupportedAction};
  }
  if (target.insertion == target::InsertionRoute::pasteOnly ||
      (target.insertion == target::InsertionRoute::clipboardEditor && !target.clipboard)) {
    return {ActionFailureReason::capabilityMissing};
  }
  // The write goes only where it was planned and verified: the action, the
  // anchor and the target to be written all name the same field.
  const auto frame = protocol::views::action::anchor(action);
  if (frame.action_id != anchor.action_id || frame.target_id != anchor.target_id ||
      target.target_id != anchor.target_id) {
    return {ActionFailureReason::executionFailed};
  }
  const bool empty_range = anchor.range.end <= anchor.range.start;
  if ((insert != nullptr && !empty_range) || (replace != nullptr && empty_range)) {
    return {ActionFailureReason::unsupportedAction};
  }
  if (replace != nullptr) {
    const auto& selection = frame.precondition.selection_range();
    if (selection.start() != anchor.range.start || selection.end() != anchor.range.end) {
      return {ActionFailureReason::executionFailed};
    }
  }
  const std::optional<ReadbackReach> reach = ReadbackReach::of(anchor);
  if (!reach) {
    return {ActionFailureReason::capabilityMissing};
  }
  trace.origin = origin(*reach);
  const generated::ActionText& text = insert != nullptr ? insert->text() : replace->text();
  return {WritePlan::Write{DirectWrite{insert != nullptr ? generated::RequestedOperation::insert
                                                         : generated::RequestedOperation::replaceSelection,
                                       text.text(), text.value().units, *reach},
                           trace}};
}

std::variant<std::u16string, generated::ReliabilityReadbackUnreadableBy> read(ReadbackReads& reads, std::int64_t start,
                                                                              std::int64_t end,
                                                                              std::uint32_t& counter) {
  std::u16string out;
  for (const target::Utf16Range& chunk : chunks(start, end)) {
    ++counter;
    const std::optional<std::u16string> units = reads.text(chunk);
    if (!units) {
      return generated::ReliabilityReadbackUnreadableBy::readFailed;
    }
    if (static_cast<std::int64_t>(units->size()) != chunk.end - chunk.start) {
      return generated::ReliabilityReadbackUnreadableBy::sizeMismatch;
    }
    out.append(*units);
  }
  return out;
}

namespace {

// One read back of a write: what its steps share, from the write's reach to
// the readback they settle on.
struct ReadBackPass {
  ReadBackPass(ReadbackReads& reads, const DirectTarget& target, const DirectWrite& write, InsertionTrace& trace)
      : reads(reads), target(target), write(write), trace(trace) {}

  ReadbackReads& reads;
  const DirectTarget& target;
  const DirectWrite& write;
  InsertionTrace& trace;
  const ReadbackReach& reach = write.reach;
  const std::u16string& inserted = write.inserted;
  const std::int64_t n = static_cast<std::int64_t>(inserted.size());
  const std::optional<std::int64_t> before = reach.document_length;
  const std::int64_t expected = before.value_or(0) - reach.replaced + n;
  bool detail = false;
  std::optional<std::int64_t> current;
  std::optional<Readback> readback;
  std::optional<ChosenRead> chosen;

  // The trace's checks as nothing has been read yet.
  void reset_trace();
  // The field rechecked before anything is read: the read back as it ends
  // when the field may not be read, nothing when it may.
  std::optional<ReadBack> recheck(bool verify_identity);
  // A clipboard editor's text area that took only a line break's worth of
  // insert: its whole text is the document.
  bool line_break_document() const;
  // The document's length read and checked against what the write expects.
  void check_length();
  // The range to read and how to judge it, or a readback decided without a
  // read.
  void choose_read();
  // The document differs without a read; one diagnostic read may say where.
  void differs_without_read(ReadbackExtraRead& extra);
  // The chosen range read and judged, and where an insert differs, how.
  void read_chosen();
  // Where the caret is after the write.
  void check_caret();
  // The readback as the caret and the length confirm it, the trace's
  // detail kept only where the result explains it.
  Readback settle();
};

void ReadBackPass::reset_trace() {
  trace.length = ReliabilityLengthCheck::notChecked;
  trace.difference.reset();
  trace.caret = ReliabilityCaretCheck::unread;
  trace.delta.reset();
  trace.unreadable_by.reset();
}

std::optional<ReadBack> ReadBackPass::recheck(bool verify_identity) {
  const target::SecureVerdict recheck = reads.recheck();
  trace.recheck = secure_state(recheck);
  // A password field is never read, not even to verify a write.
  if (std::holds_alternative<target::SecureEvidence>(recheck.value)) {
    return ReadBack{false, Readback::unavailable(ReadbackGap::recheck)};
  }
  if (const auto* unknown = std::get_if<target::UnknownSecureReason>(&recheck.value)) {
    if (unknown->kind() == target::UnknownSecureReason::Kind::captureFailed ||
        unknown->kind() == target::UnknownSecureReason::Kind::shapeChanged) {
      return ReadBack{unknown->capture_failure() == target::TargetCaptureFailure::unresponsive,
                      Readback::unavailable(ReadbackGap::recheck)};
    }
  }
  if (verify_identity && !reads.same_identity()) {
    return ReadBack{false, Readback::unavailable(ReadbackGap::recheck)};
  }
  return std::nullopt;
}

bool ReadBackPass::line_break_document() const {
  return target.clipboard && trace.write == WriteOutcome::accepted &&
         target.insertion == target::InsertionRoute::clipboardEditor &&
         target.role == generated::TargetRole::textArea && write.operation == generated::RequestedOperation::insert &&
         trace.tier == target::ContentTier::window && trace.origin == generated::ReliabilityOrigin::lineBreakOnly;
}

void ReadBackPass::check_length() {
  if (!before) return;
  current = reads.document_length();
  if (!current) {
    trace.length = ReliabilityLengthCheck::unreadable;
    readback = Readback::unavailable(ReadbackGap::lengthUnreadable);
    return;
  }
  trace.length = length_check(*current, *before, expected);
  if (detail) {
    const std::int64_t distance = *current > expected ? *current - expected : expected - *current;
    if (distance > 0) trace.delta = delta_of(distance);
  }
}

void ReadBackPass::choose_read() {
  const bool window_usable = reach.span && reach.window_digest && reach.span->start <= reach.caret &&
                             reach.caret + reach.replaced <= reach.span->end;
  if (line_break_document() && n > 0 && before &&
      ((n == 1 && inserted != u"\n" && current == 1) || (n > 1 && current == n))) {
    chosen = ChosenRead{{0, n}, JudgeMode::WholeText, 0};
  } else if (window_usable) {
    const target::Utf16Range span = *reach.span;
    const std::int64_t offset = reach.caret - span.start;
    if (!before || current == expected) {
      chosen = ChosenRead{{span.start, span.end - reach.replaced + n},
                          reach.replaced == 0 ? JudgeMode::InsertWindow : JudgeMode::ReplaceWindow,
                          offset};
    } else if (current == before) {
      chosen = ChosenRead{span, JudgeMode::UnchangedWindow, offset};
    } else if (reach.replaced == 0 && current == *before + n - 1) {
      chosen = ChosenRead{{span.start, span.end + n - 1}, JudgeMode::OneShortWindow, offset};
    }
  } else if (!before) {
    readback = Readback::unavailable(ReadbackGap::noContentCheck);
  } else if (current == *before + n) {
    chosen = ChosenRead{{reach.caret, reach.caret + n}, JudgeMode::WholeText, 0};
  } else if (current == before) {
    readback = Readback::unchanged();
  }
}

void ReadBackPass::differs_without_read(ReadbackExtraRead& extra) {
  readback = Readback::differs();
  if (detail && before && reads.detail_on() && !extra.spent) {
    extra.spent = true;
    const std::int64_t low = std::min(std::max<std::int64_t>(reach.caret, 0), std::max<std::int64_t>(*current, 0));
    const std::int64_t high = std::min(reach.caret + n, *current);
    if (low < high) {
      std::uint32_t own_counter = 0;
      const auto units = read(reads, low, high, own_counter);
      if (const auto* text = std::get_if<std::u16string>(&units)) {
        trace.difference = difference(*text, inserted);
      }
    }
  }
}

void ReadBackPass::read_chosen() {
  const auto units = read(reads, chosen->range.start, chosen->range.end, trace.text_reads);
  if (const auto* failure = std::get_if<generated::ReliabilityReadbackUnreadableBy>(&units)) {
    if (detail) trace.unreadable_by = *failure;
    readback = Readback::unavailable(ReadbackGap::textUnreadable);
    return;
  }
  const std::u16string& text = std::get<std::u16string>(units);
  readback = judge(text, chosen->mode, chosen->offset, inserted, reach.window_digest, reach.around_digest);
  if ((chosen->mode == JudgeMode::InsertWindow || chosen->mode == JudgeMode::WholeText) &&
      readback->kind() == Kind::differs && detail) {
    const auto length = static_cast<std::int64_t>(text.size());
    const std::int64_t from = std::max<std::int64_t>(reach.caret - chosen->range.start, 0);
    const std::int64_t to = std::min(reach.caret - chosen->range.start + n, length);
    if (from < to) {
      trace.difference = difference(
          std::u16string_view(text).substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)),
          inserted);
    }
  }
}

void ReadBackPass::check_caret() {
  const std::optional<target::Utf16Range> selected = reads.selected_range();
  if (!selected) return;
  if (selected->start == selected->end && selected->start == reach.caret + n) {
    trace.caret = ReliabilityCaretCheck::afterInserted;
  } else if (*selected == target::Utf16Range{reach.caret, reach.caret + n}) {
    trace.caret = ReliabilityCaretCheck::insertedSelected;
  } else if (selected->start == selected->end && selected->start == reach.caret) {
    trace.caret = ReliabilityCaretCheck::atAnchor;
  } else {
    trace.caret = ReliabilityCaretCheck::elsewhere;
  }
}

Readback ReadBackPass::settle() {
  Readback result = *readback;
  const bool after_inserted = trace.caret == ReliabilityCaretCheck::afterInserted;
  if (result.kind() == Kind::matches && !after_inserted &&
      ((target.clipboard && trace.identical) ||
       (line_break_document() && trace.length != ReliabilityLengthCheck::expected))) {
    result = Readback::unavailable(ReadbackGap::unconfirmed);
  }
  if (trace.length == ReliabilityLengthCheck::shorterByOne && trace.write != WriteOutcome::accepted) {
    result = Readback::differs();
  }
  if (result.kind() == Kind::matches && !(before && reach.span && reach.window_digest)) {
    const bool confirmed = after_inserted || (trace.caret == ReliabilityCaretCheck::insertedSelected &&
                                              !(reach.replaced >= 1 && reach.replaced == n));
    if (!confirmed) result = Readback::unavailable(ReadbackGap::unconfirmed);
  }

  if (result.kind() == Kind::matches || is_unconfirmed(result)) {
    trace.difference.reset();
    trace.delta.reset();
    trace.unreadable_by.reset();
  } else if (result.kind() == Kind::differs) {
    trace.unreadable_by.reset();
  } else {
    trace.difference.reset();
    trace.delta.reset();
    if (result.gap() != ReadbackGap::textUnreadable) trace.unreadable_by.reset();
  }
  return result;
}

}  // namespace

ReadBack read_back(ReadbackReads& reads, const DirectTarget& target, const DirectWrite& write, bool verify_identity,
                   ReadbackExtraRead& extra, InsertionTrace& trace) {
  ReadBackPass pass(reads, target, write, trace);
  pass.reset_trace();
  if (std::optional<ReadBack> refused = pass.recheck(verify_identity)) return *refused;
  // Whether the shell collects diagnostic detail, asked once the field may
  // be read.
  pass.detail = reads.detail_on();
  pass.check_length();
  if (!pass.readback) pass.choose_read();
  if (!pass.readback && !pass.chosen) {
    pass.differs_without_read(extra);
  } else if (!pass.readback) {
    pass.read_chosen();
  }
  pass.check_caret();
  return {false, pass.settle()};
}

AfterWrite after_write(const DirectWrite& write, const DirectTarget& target, WriteOutcome outcome, bool attempted,
                       ReadbackReads& reads, ReadbackExtraRead& extra, InsertionTrace& trace) {
  trace.identical = write.reach.identical(write.inserted);
  trace.writes = attempted ? 1 : 0;
  trace.write = attempted ? std::optional<WriteOutcome>(outcome) : std::nullopt;
  if (outcome == WriteOutcome::apiDisabled || outcome == WriteOutcome::invalidElement) {
    trace.readback = Readback::unavailable(ReadbackGap::notDelivered);
    return {InsertionVerdict::failed(outcome == WriteOutcome::apiDisabled ? ActionFailureReason::permissionDenied
                                                                          : ActionFailureReason::targetUnavailable),
            std::nullopt};
  }
  const ReadBack read = read_back(reads, target, write, false, extra, trace);
  Readback readback = read.readback;
  if (outcome != WriteOutcome::accepted && trace.identical && readback.kind() == Kind::matches) {
    readback = Readback::unchanged();
  }
  trace.readback = readback;
  const InsertionVerdict verdict = verdict_of(readback, outcome);
  const bool verify_identity = read.retry_unresponsive && outcome == WriteOutcome::accepted && !target.clipboard;
  return {verdict, PendingReadback(write, target, trace.identical, verify_identity, outcome, verdict)};
}

}  // namespace direct

PendingReadback::Reread PendingReadback::reread(ReadbackReads& reads, ReadbackExtraRead& extra,
                                                InsertionTrace& trace) const {
  const direct::ReadBack read = direct::read_back(reads, target_, write_, verify_identity_, extra, trace);
  const bool same_text_not_accepted = identical_ && outcome_ != WriteOutcome::accepted;
  const Readback counted =
      same_text_not_accepted && read.readback.kind() == Kind::matches ? Readback::unchanged() : read.readback;
  return {counted, read.readback};
}

std::optional<Settle> Settle::start(const InsertionTrace& trace, const PendingReadback& pending) {
  if (!trace.readback || !trace.write) {
    return std::nullopt;
  }
  const WriteOutcome outcome = *trace.write;
  const bool settling_outcome =
      outcome == WriteOutcome::accepted || outcome == WriteOutcome::cannotComplete || outcome == WriteOutcome::other;
  const bool inconclusive = trace.readback->kind() == Kind::unchanged || is_unconfirmed(*trace.readback);
  if (!pending.verify_identity() && !(settling_outcome && inconclusive)) {
    return std::nullopt;
  }
  return Settle(pending.write().reach.document_length, outcome, *trace.readback);
}

std::optional<std::chrono::milliseconds> Settle::next_delay() const noexcept {
  const auto& delays = settle_delays;
  if (polls_ == 0) {
    return delays[0];
  }
  if ((last_.kind() == Kind::unchanged || is_unconfirmed(last_)) && polls_ < delays.size()) {
    return delays[polls_];
  }
  return std::nullopt;
}

void Settle::record(const Readback& readback) noexcept {
  ++polls_;
  last_ = readback;
}

InsertionVerdict Settle::finish(InsertionTrace& trace) const {
  trace.settle_polls =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(polls_, std::numeric_limits<std::uint32_t>::max()));
  trace.readback = last_;
  trace.not_applied = last_.kind() == Kind::unchanged && outcome_ == WriteOutcome::accepted && document_length_ &&
                      *document_length_ > 0;
  if (outcome_ == WriteOutcome::invalidElement) return InsertionVerdict::failed(ActionFailureReason::targetUnavailable);
  if (outcome_ == WriteOutcome::apiDisabled) return InsertionVerdict::failed(ActionFailureReason::permissionDenied);
  if (trace.not_applied) return InsertionVerdict::failed(ActionFailureReason::capabilityMissing);
  return verdict_of(last_, outcome_);
}

}  // namespace velunor::session::execution::readback

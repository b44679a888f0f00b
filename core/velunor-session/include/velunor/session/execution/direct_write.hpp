#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/live_kinds.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/reliability_write_vocab.hpp"
#include "velunor/session/execution/readback.hpp"
#include "velunor/session/target/facts.hpp"
#include "velunor/session/target/secure_verdict.hpp"

// Planning a direct write into a field, judging it from the field's read-back
// right after the write, and re-reading while the field settles.
namespace velunor::session::execution::readback {

// The field as the shell's direct writer sees it.
struct DirectTarget {
  protocol::generated::TargetId target_id;
  target::InsertionRoute insertion = target::InsertionRoute::none;
  protocol::generated::TargetRole role = protocol::generated::TargetRole::other;
  // The clipboard capability was accepted for this dictation.
  bool clipboard = false;
};

struct DirectWrite {
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  std::string text;
  std::u16string inserted;
  ReadbackReach reach;
};

// What the shell's write call answered.
enum class WriteOutcome : std::uint8_t {
  accepted,
  cannotComplete,
  apiDisabled,
  invalidElement,
  attributeUnsupported,
  illegalArgument,
  notImplemented,
  other,
};

class InsertionVerdict {
 public:
  enum class Kind : std::uint8_t { applied, failed, unverified };

  static InsertionVerdict applied() noexcept { return InsertionVerdict(Kind::applied, std::monostate{}); }
  static InsertionVerdict failed(protocol::generated::ActionFailureReason reason) noexcept {
    return InsertionVerdict(Kind::failed, reason);
  }
  static InsertionVerdict unverified(protocol::generated::UnverifiedReason reason) noexcept {
    return InsertionVerdict(Kind::unverified, reason);
  }

  Kind kind() const noexcept { return kind_; }
  // Present exactly for failed.
  std::optional<protocol::generated::ActionFailureReason> failure() const noexcept;
  // Present exactly for unverified.
  std::optional<protocol::generated::UnverifiedReason> unverified_reason() const noexcept;

  friend bool operator==(const InsertionVerdict&, const InsertionVerdict&) = default;

 private:
  using Detail =
      std::variant<std::monostate, protocol::generated::ActionFailureReason, protocol::generated::UnverifiedReason>;
  InsertionVerdict(Kind kind, Detail detail) noexcept : kind_(kind), detail_(detail) {}
  Kind kind_;
  Detail detail_;
};

std::ostream& operator<<(std::ostream& out, const InsertionVerdict& verdict);

// The verdict a readback gives for the write call's answer; a write that
// never reached the field (API disabled, invalid element) fails whatever
// was read.
InsertionVerdict verdict_of(const Readback& readback, WriteOutcome outcome);

// The facts of one insertion, as the reliability report carries them.
struct InsertionTrace {
  target::ContentTier tier = target::ContentTier::position;
  std::optional<WriteOutcome> write;
  std::optional<protocol::generated::SecureState> recheck;
  std::optional<Readback> readback;
  protocol::generated::ReliabilityLengthCheck length = protocol::generated::ReliabilityLengthCheck::notChecked;
  protocol::generated::ReliabilityOrigin origin = protocol::generated::ReliabilityOrigin::notChecked;
  protocol::generated::ReliabilityCaretCheck caret = protocol::generated::ReliabilityCaretCheck::unread;
  std::uint32_t writes = 0;
  std::uint32_t text_reads = 0;
  std::uint32_t settle_polls = 0;
  bool not_applied = false;
  protocol::generated::RequestedOperation operation = protocol::generated::RequestedOperation::insert;
  bool identical = false;
  std::optional<protocol::generated::ReliabilityReadbackDifference> difference;
  std::optional<protocol::generated::ReliabilityLengthDelta> delta;
  std::optional<protocol::generated::ReliabilityReadbackUnreadableBy> unreadable_by;
};

// How the core reads the field back through the shell.
class ReadbackReads {
 public:
  virtual ~ReadbackReads() = default;
  virtual target::SecureVerdict recheck() = 0;
  // The focused element is still the one written.
  virtual bool same_identity() = 0;
  virtual std::optional<std::int64_t> document_length() = 0;
  virtual std::optional<std::u16string> text(target::Utf16Range range) = 0;
  virtual std::optional<target::Utf16Range> selected_range() = 0;
  // The shell collects diagnostic detail.
  virtual bool detail_on() = 0;
};

// The single diagnostic extra read of one insertion has been spent.
struct ReadbackExtraRead {
  bool spent = false;
};

struct WritePlan {
  struct Write {
    DirectWrite write;
    // The trace as planning left it.
    InsertionTrace trace;
  };
  std::variant<Write, protocol::generated::ActionFailureReason> value;

  const DirectWrite* write() const noexcept;
  std::optional<protocol::generated::ActionFailureReason> refused() const noexcept;
};

namespace direct {

// The write of an insertText or replaceSelection action, or why it cannot be
// verified; sets the trace's origin.
WritePlan plan_write(const protocol::generated::DictationAction& action, const DirectTarget& target,
                     const ReadbackAnchor& anchor, InsertionTrace& trace);

// [start, end) read chunk by chunk, each read counted.
std::variant<std::u16string, protocol::generated::ReliabilityReadbackUnreadableBy> read(ReadbackReads& reads,
                                                                                        std::int64_t start,
                                                                                        std::int64_t end,
                                                                                        std::uint32_t& counter);

struct ReadBack {
  // The recheck failed because the application did not respond.
  bool retry_unresponsive = false;
  Readback readback;
};

ReadBack read_back(ReadbackReads& reads, const DirectTarget& target, const DirectWrite& write, bool verify_identity,
                   ReadbackExtraRead& extra, InsertionTrace& trace);

}  // namespace direct

class PendingReadback {
 public:
  PendingReadback(DirectWrite write, DirectTarget target, bool identical, bool verify_identity, WriteOutcome outcome,
                  InsertionVerdict verdict)
      : write_(std::move(write)),
        target_(std::move(target)),
        identical_(identical),
        verify_identity_(verify_identity),
        outcome_(outcome),
        verdict_(verdict) {}

  struct Reread {
    // The readback that counts for the verdict, and the one as read.
    Readback counted;
    Readback read;
  };
  Reread reread(ReadbackReads& reads, ReadbackExtraRead& extra, InsertionTrace& trace) const;

  bool verify_identity() const noexcept { return verify_identity_; }
  WriteOutcome outcome() const noexcept { return outcome_; }
  const InsertionVerdict& verdict() const noexcept { return verdict_; }
  const DirectWrite& write() const noexcept { return write_; }

 private:
  DirectWrite write_;
  DirectTarget target_;
  bool identical_;
  bool verify_identity_;
  WriteOutcome outcome_;
  InsertionVerdict verdict_;
};

namespace direct {

struct AfterWrite {
  InsertionVerdict verdict;
  std::optional<PendingReadback> pending;
};

AfterWrite after_write(const DirectWrite& write, const DirectTarget& target, WriteOutcome outcome, bool attempted,
                       ReadbackReads& reads, ReadbackExtraRead& extra, InsertionTrace& trace);

}  // namespace direct

// The waits before each poll while the field settles.
inline constexpr std::array<std::chrono::milliseconds, 4> settle_delays = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(100), std::chrono::milliseconds(150),
    std::chrono::milliseconds(200)};

// The polls made while the field settles after an inconclusive readback.
class Settle {
 public:
  // A settle when the trace's readback and write outcome call for one.
  static std::optional<Settle> start(const InsertionTrace& trace, const PendingReadback& pending);

  // 50, 100, 150 then 200 ms while the field reads unchanged or unconfirmed;
  // none when the shell finishes.
  std::optional<std::chrono::milliseconds> next_delay() const noexcept;
  void record(const Readback& readback) noexcept;
  std::uint64_t polls() const noexcept { return polls_; }

  InsertionVerdict finish(InsertionTrace& trace) const;

 private:
  Settle(std::optional<std::int64_t> document_length, WriteOutcome outcome, Readback last) noexcept
      : document_length_(document_length), outcome_(outcome), last_(last) {}
  std::optional<std::int64_t> document_length_;
  std::uint64_t polls_ = 0;
  WriteOutcome outcome_;
  Readback last_;
};

}  // namespace velunor::session::execution::readback

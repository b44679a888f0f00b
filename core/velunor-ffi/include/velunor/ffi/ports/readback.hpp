#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/ffi/generated/values.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/session/execution/direct_write.hpp"
#include "velunor/session/target/facts.hpp"

// What the shell's direct-insertion executor asks the core around its write:
// the starting trace, the plan, the first readback and the re-reads (which
// read the field through the shell's reads, on the calling thread), the
// verdict and its report, and the settle polls. Each decision is the
// session's; these only carry it across.
//
// The generated records and the shell's reads are named here only (the
// generated header that declares them includes this one).
namespace velunor::ffi::generated {
class ReadbackReads;
struct Reread;
struct Settled;
struct FirstReadback;
}  // namespace velunor::ffi::generated

namespace velunor::ffi::ports {

namespace readback = session::execution::readback;

// The shell's reads of the written field as the session's, each method
// forwarded unchanged on the calling thread.
class ReadbackBridge final : public readback::ReadbackReads {
 public:
  explicit ReadbackBridge(std::shared_ptr<generated::ReadbackReads> shell) : shell_(std::move(shell)) {}

  session::target::SecureVerdict recheck() override;
  bool same_identity() override;
  std::optional<std::int64_t> document_length() override;
  std::optional<std::u16string> text(session::target::Utf16Range range) override;
  std::optional<session::target::Utf16Range> selected_range() override;
  bool detail_on() override;

  friend std::ostream& operator<<(std::ostream& out, const ReadbackBridge&) { return out << "ReadbackBridge"; }

 private:
  std::shared_ptr<generated::ReadbackReads> shell_;
};

// Whether one insertion's extra read was spent. The flag is copied out
// before a readback and stored back after it, so the lock is never held
// while the shell reads; two readbacks of one insertion at once may both
// spend the read.
class ReadbackExtraRead {
 public:
  static std::shared_ptr<ReadbackExtraRead> make() { return std::make_shared<ReadbackExtraRead>(); }

  readback::ReadbackExtraRead load() const;
  void store(readback::ReadbackExtraRead extra);

  friend std::ostream& operator<<(std::ostream& out, const ReadbackExtraRead&) { return out << "ReadbackExtraRead"; }

 private:
  mutable std::mutex mutex_;
  readback::ReadbackExtraRead extra_;
};

// The session's readback still open after the first one, with the shell's
// reads and the insertion's extra-read flag; it may be re-read any number of
// times.
class PendingReadback {
 public:
  PendingReadback(readback::PendingReadback pending, std::shared_ptr<generated::ReadbackReads> reads,
                  std::shared_ptr<ReadbackExtraRead> extra)
      : pending_(std::move(pending)), reads_(std::move(reads)), extra_(std::move(extra)) {}

  // The field read again; a match of an identical text after a write that
  // was not accepted counts as unchanged.
  generated::Reread reread(readback::InsertionTrace trace);
  // The recheck found the target unresponsive after an accepted write.
  bool retry_unresponsive_recheck() const noexcept { return pending_.verify_identity(); }

  const readback::PendingReadback& session() const noexcept { return pending_; }

  friend std::ostream& operator<<(std::ostream& out, const PendingReadback&) { return out << "PendingReadback"; }

 private:
  const readback::PendingReadback pending_;
  const std::shared_ptr<generated::ReadbackReads> reads_;
  const std::shared_ptr<ReadbackExtraRead> extra_;
};

// One settle loop: ask for the next wait, sleep, read, count the poll,
// until no wait is left; then finish.
class ReadbackSettle {
 public:
  explicit ReadbackSettle(readback::Settle settle) : settle_(settle) {}

  std::optional<std::uint32_t> next_sleep_ms() const;
  void polled(readback::Readback readback);
  generated::Settled finish(readback::InsertionTrace trace) const;

  friend std::ostream& operator<<(std::ostream& out, const ReadbackSettle&) { return out << "ReadbackSettle"; }

 private:
  mutable std::mutex mutex_;
  readback::Settle settle_;
};

readback::InsertionTrace insertion_trace(session::target::ContentTier tier,
                                         const protocol::generated::DictationAction& action);
readback::WritePlan insertion_plan_write(const protocol::generated::DictationAction& action,
                                         const readback::DirectTarget& target, const readback::ReadbackAnchor& anchor,
                                         readback::InsertionTrace trace);
generated::FirstReadback insertion_after_write(const readback::DirectWrite& planned,
                                               const readback::DirectTarget& target, readback::WriteOutcome write,
                                               bool attempted, std::shared_ptr<generated::ReadbackReads> reads,
                                               std::shared_ptr<ReadbackExtraRead> extra,
                                               readback::InsertionTrace trace);
readback::InsertionVerdict insertion_verdict_of(readback::WriteOutcome write, const readback::Readback& readback);
// The verdict as the report of the action, with no observed revision. The
// id is not checked here: the report's conversion into the protocol does.
generated::ActionReport insertion_verdict_result(const readback::InsertionVerdict& verdict,
                                                 const protocol::generated::ActionId& action_id);
// False for a write that never reached the field.
bool write_outcome_delivered(readback::WriteOutcome write) noexcept;
// The field read unchanged after a write it does not support.
bool insertion_refused_unchanged(const readback::InsertionTrace& trace) noexcept;
// As above, for an insertion, whose claim the executor gives back.
bool insertion_hands_back_claim(const readback::InsertionTrace& trace) noexcept;
std::optional<std::shared_ptr<ReadbackSettle>> insertion_settle(const readback::InsertionTrace& trace,
                                                                std::shared_ptr<PendingReadback> pending);
std::vector<session::target::Utf16Range> readback_chunks(const session::target::Utf16Range& range);
// The text made fit for the field; none when the session refuses it.
std::optional<protocol::generated::DictationAction> insertion_text_prepare(
    const protocol::generated::DictationAction& action, const session::target::TargetFacts& facts, bool terminal);

}  // namespace velunor::ffi::ports

#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/ffi/generated/target_ports.hpp"
#include "velunor/protocol/generated/live_literals.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_reads.hpp"
#include "velunor/session/target/focus_watch.hpp"
#include "velunor/session/target/focused_target.hpp"
#include "velunor/session/target/revalidation.hpp"

// The session's view of the focused field through the shell: capture,
// comparison, context reads and the focus watch, each a synchronous call on
// the calling core thread; and the functions the shell's capture code asks
// about a field.
namespace velunor::ffi::ports {

// The session's failure for the shell's capture error of the same case.
session::target::TargetCaptureFailure capture_failure(generated::TargetCaptureError error) noexcept;

// The shell's focused field as the session's.
class TargetBridge final : public session::ports::FocusedTarget {
 public:
  explicit TargetBridge(std::shared_ptr<generated::FocusedTarget> shell) : shell_(std::move(shell)) {}

  std::expected<session::target::PendingTarget, session::target::TargetCaptureFailure> begin() override;
  std::expected<session::target::CapturedTarget, session::target::TargetCaptureFailure> complete(
      session::target::PendingTarget pending) override;
  // A comparison the shell could not make counts as changed(unreadable).
  session::target::TargetComparison compare(const session::target::CapturedTarget& target) override;
  std::expected<session::target::TargetShape, session::target::TargetCaptureFailure> recheck_shape(
      const session::target::CapturedTarget& target) override;
  std::optional<std::string> application_name(const session::target::PendingTarget& pending) override;
  // The shell reports into a boundary FocusChanges around the session's;
  // a watch the shell could not start leaves the target unwatched.
  std::shared_ptr<session::ports::FocusWatch> watch(session::target::CapturedTarget target,
                                                    std::shared_ptr<session::target::FocusChanges> changes) override;
  std::shared_ptr<session::ports::ContextReads> context_reads(const session::target::CapturedTarget& target) override;

  friend std::ostream& operator<<(std::ostream& out, const TargetBridge&) { return out << "TargetBridge"; }

 private:
  std::shared_ptr<generated::FocusedTarget> shell_;
};

// A reader of one field at the boundary (the shell's, or a HeldReads) as the
// session's; every answer passes unchanged.
class ReadsBridge final : public session::ports::ContextReads {
 public:
  explicit ReadsBridge(std::shared_ptr<generated::ContextReads> reads) : reads_(std::move(reads)) {}

  bool trusted() override { return reads_->trusted(); }
  session::target::SecureVerdict recheck() override { return reads_->recheck(); }
  std::optional<session::target::Utf16Range> selected_range() override { return reads_->selected_range(); }
  std::optional<std::int64_t> document_length() override { return reads_->document_length(); }
  std::optional<std::u16string> text(std::int64_t start, std::int64_t end) override;

  friend std::ostream& operator<<(std::ostream& out, const ReadsBridge&) { return out << "ReadsBridge"; }

 private:
  std::shared_ptr<generated::ContextReads> reads_;
};

// Text the shell already holds, read without the accessibility API: always
// trusted, never secure. Immutable.
class HeldReads final : public generated::ContextReads {
 public:
  HeldReads(std::vector<std::uint16_t> units, std::optional<session::target::Utf16Range> selection,
            std::optional<std::int64_t> document_length)
      : units_(std::move(units)), selection_(selection), document_length_(document_length) {}

  bool trusted() override { return true; }
  session::target::SecureVerdict recheck() override { return session::target::SecureVerdict::not_secure(); }
  std::optional<session::target::Utf16Range> selected_range() override { return selection_; }
  std::optional<std::int64_t> document_length() override { return document_length_; }
  // The held units from start up to end; none unless 0 <= start <= end <=
  // the number of units.
  std::optional<std::vector<std::uint16_t>> text(const session::target::Utf16Range& range) override;

  friend std::ostream& operator<<(std::ostream& out, const HeldReads&) { return out << "HeldReads"; }

 private:
  const std::vector<std::uint16_t> units_;
  const std::optional<session::target::Utf16Range> selection_;
  const std::optional<std::int64_t> document_length_;
};

// The shell's focus watch as the session's.
class WatchBridge final : public session::ports::FocusWatch {
 public:
  explicit WatchBridge(std::shared_ptr<generated::FocusWatch> shell) : shell_(std::move(shell)) {}

  bool observes_element() override { return shell_->observes_element(); }
  void stop() override { shell_->stop(); }

  friend std::ostream& operator<<(std::ostream& out, const WatchBridge&) { return out << "WatchBridge"; }

 private:
  std::shared_ptr<generated::FocusWatch> shell_;
};

// The watch of a target nobody watches.
class NoWatch final : public session::ports::FocusWatch {
 public:
  bool observes_element() override { return false; }
  void stop() override {}

  friend std::ostream& operator<<(std::ostream& out, const NoWatch&) { return out << "NoWatch"; }
};

// Where the shell's watch reports: the session's collector of one held
// target, which serialises the reports and stops the watch outside its lock.
class FocusChanges final : public generated::FocusChanges {
 public:
  explicit FocusChanges(std::shared_ptr<session::target::FocusChanges> changes) : changes_(std::move(changes)) {}

  void changed(const session::target::FocusChange& change) override { changes_->changed(change); }
  void compared(const session::target::TargetComparison& comparison) override { changes_->compared(comparison); }
  bool is_active() override { return changes_->is_active(); }
  bool observes_element() override { return changes_->observes_element(); }
  void stop() override { changes_->stop(); }

 private:
  std::shared_ptr<session::target::FocusChanges> changes_;
};

// The session's classification of a captured context.
protocol::generated::FieldState field_state(const session::target::CapturedContext& context, bool context_allowed);

// The session's context read over the given reader.
session::target::CapturedContext read_context(const session::target::ContextTarget& target,
                                              protocol::generated::RequestedOperation operation,
                                              session::target::ContextReach reach,
                                              std::shared_ptr<generated::ContextReads> reads);

std::shared_ptr<generated::ContextReads> held_context_reads(std::vector<std::uint16_t> units,
                                                            std::optional<session::target::Utf16Range> selection,
                                                            std::optional<std::int64_t> document_length);

// The insertion with one space added or removed at its start, or its end.
std::string fit_insertion_leading(const std::string& text, std::optional<bool> before_joins);
std::string fit_insertion_trailing(const std::string& text, std::optional<bool> after_sets_apart);

// Whether text after this one joins its end without a space, and whether this
// one must be set apart from a word before it; none for the empty text.
std::optional<bool> insertion_end_joins(const std::string& text);
std::optional<bool> insertion_start_sets_apart(const std::string& text);

}  // namespace velunor::ffi::ports

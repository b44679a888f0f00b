#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/session/target/captured_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_reads.hpp"
#include "velunor/session/target/focus_watch.hpp"
#include "velunor/session/target/focused_target.hpp"
#include "velunor/session/target/secure_verdict.hpp"

// A text field held in memory, standing in for the shell's focused field:
// the capture, the text reads and the focus watch, with scripted answers and
// a log of every call, so that a test can prove a field was read or never
// read. Its watch reports changes through the attempt's FocusChanges from a
// thread of its own, as the shell does.
namespace velunor::session::testing {

// The numbered target id "00000000-0000-4000-8000-00000000000n".
protocol::generated::TargetId target_id(int number);

// An editable desktop text area that allows every operation on the direct
// route, with a selectable UTF-16 range.
target::CapturedTarget desktop_target(std::string bundle_id = "com.example.notes", int id = 1);

// A field reported by the phone keyboard extension.
target::CapturedTarget keyboard_target(protocol::generated::IosKeyboardType keyboard_type,
                                       protocol::generated::IosReturnKeyKind return_key_kind, int id = 1);

// How many times each port operation was called.
struct FieldCalls {
  int begin = 0;
  int complete = 0;
  int application_name = 0;
  int watch = 0;
  int context_reads = 0;
  int trusted = 0;
  int recheck = 0;
  int selected_range = 0;
  int document_length = 0;
  int text = 0;
  int watch_stops = 0;
  // The window of every `text` call, in order.
  std::vector<target::Utf16Range> text_windows;
};

class InMemoryField final : public ports::FocusedTarget, public std::enable_shared_from_this<InMemoryField> {
 public:
  // The field captured as `target`, holding `units` with `selection`; its
  // document length is known.
  static std::shared_ptr<InMemoryField> make(target::CapturedTarget target, std::u16string units = {},
                                             target::Utf16Range selection = {});
  InMemoryField(target::CapturedTarget target, std::u16string units, target::Utf16Range selection);
  ~InMemoryField() override;
  InMemoryField(const InMemoryField&) = delete;
  InMemoryField& operator=(const InMemoryField&) = delete;

  // The field as it is now.
  void set_text(std::u16string units, target::Utf16Range selection);
  std::u16string units() const;
  target::Utf16Range selection() const;
  void set_target(target::CapturedTarget target);
  target::CapturedTarget captured() const;
  void set_length_known(bool known);

  // Scripted answers.
  void fail_begin(target::TargetCaptureFailure failure);
  void fail_complete(target::TargetCaptureFailure failure);
  void set_application_name(std::optional<std::string> name);
  void set_trusted(bool trusted);
  void set_recheck(target::SecureVerdict verdict);
  // Answers of the next `selected_range` calls, in order (none: no range);
  // afterwards the field's own selection.
  void script_ranges(std::vector<std::optional<target::Utf16Range>> answers);
  // The answer of the next `text` call, whatever window it asks for.
  void script_text(std::optional<std::u16string> answer);
  // Whether the shell offers a reader for the field.
  void set_reader_available(bool available);
  // What the watch answers to `observes_element`.
  void set_watch_observes_element(bool observes);

  FieldCalls calls() const;

  // The watch's reports, delivered on the field's own thread to the
  // FocusChanges of every watch not yet stopped.
  void report(target::FocusChange change);
  void report(target::TargetComparison comparison);
  // Waits until every report so far was delivered.
  void await_reports();

  // The port.
  std::expected<target::PendingTarget, target::TargetCaptureFailure> begin() override;
  std::expected<target::CapturedTarget, target::TargetCaptureFailure> complete(target::PendingTarget pending) override;
  std::optional<std::string> application_name(const target::PendingTarget& pending) override;
  std::shared_ptr<ports::FocusWatch> watch(target::CapturedTarget target,
                                           std::shared_ptr<target::FocusChanges> changes) override;
  std::shared_ptr<ports::ContextReads> context_reads(const target::CapturedTarget& target) override;

 private:
  class Reads;
  class Watch;
  struct WatchRecord {
    std::weak_ptr<target::FocusChanges> changes;
    bool stopped = false;
  };
  using Report = std::variant<target::FocusChange, target::TargetComparison>;

  void enqueue(Report report);
  void deliver_reports();
  void stop_watch(std::size_t index);

  // The reader's operations, each logged.
  bool read_trusted();
  target::SecureVerdict read_recheck();
  std::optional<target::Utf16Range> read_selected_range();
  std::optional<std::int64_t> read_document_length();
  std::optional<std::u16string> read_text(std::int64_t start, std::int64_t end);

  mutable std::mutex mutex_;
  std::condition_variable reports_changed_;
  target::CapturedTarget target_;
  std::u16string units_;
  target::Utf16Range selection_;
  bool length_known_ = true;
  std::optional<target::TargetCaptureFailure> begin_failure_;
  std::optional<target::TargetCaptureFailure> complete_failure_;
  std::optional<std::string> application_name_ = "Notes";
  bool trusted_ = true;
  target::SecureVerdict recheck_ = target::SecureVerdict::not_secure();
  std::deque<std::optional<target::Utf16Range>> range_answers_;
  std::optional<std::optional<std::u16string>> text_answer_;
  bool reader_available_ = true;
  bool observes_element_ = true;
  FieldCalls calls_;
  std::vector<WatchRecord> watches_;
  std::deque<Report> reports_;
  bool delivering_ = false;
  bool shutting_down_ = false;
  std::thread reporter_;
};

}  // namespace velunor::session::testing

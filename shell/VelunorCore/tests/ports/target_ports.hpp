#pragma once

// The shell's target ports of the test tree, over one text field of another
// application held in memory: UTF-16 text, selection, role and subrole,
// secure hint and the process's trust. Every answer can be scripted (a
// value, a typed error, or a thrown exception) in place of reading the
// field, and every call is recorded with its thread and with the element
// the record it was given held.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"

namespace VelunorCore::testing {

// The field as the accessibility layer reports it.
struct MemoryField {
  std::u16string text;
  Utf16Range selection{0, 0};
  ElementShape shape{ElementRole::textArea, ElementSubrole::none};
  SecureHint hint = SecureHint::unclassified;
  bool trusted = true;
};

// The field, shared by the ports that read it and the test that changes it.
class SharedField {
 public:
  explicit SharedField(MemoryField field = {}) : field_(std::move(field)) {}
  MemoryField read() const;
  template <typename Change>
  void change(Change&& edit) {
    std::lock_guard lock(mutex_);
    edit(field_);
  }

 private:
  mutable std::mutex mutex_;
  MemoryField field_;
};

// The shell object behind the element, one per capture's begin; tests tell
// it by its address.
struct FieldElement final : ForeignTargetHandle {};

// One call a port received.
struct PortCall {
  std::string method;
  std::thread::id thread;
  // The element of the pending or captured target it was given, if any.
  std::shared_ptr<ForeignTargetHandle> element;
};

class CallLog {
 public:
  void add(std::string method, std::shared_ptr<ForeignTargetHandle> element = nullptr);
  std::vector<PortCall> calls() const;
  std::vector<std::string> methods() const;
  // The calls of one method.
  std::vector<PortCall> of(const std::string& method) const;
  // Blocks until `method` was called `count` times or more; false at the
  // limit, which only ends a test that already failed.
  bool waitFor(const std::string& method, std::size_t count = 1) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable added_;
  std::vector<PortCall> calls_;
};

// A method's answer that the port throws instead of answering.
struct Thrown {
  std::string message;
};

// What one method answers in place of reading the field, once set. `E` is
// the method's typed error, or std::monostate for a method without one.
template <typename T, typename E = std::monostate>
class Script {
 public:
  using Answer = std::variant<T, E, Thrown>;

  void set(Answer answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    answer_.reset();
  }

  // The scripted answer, else what `read` answers.
  template <typename Read>
  std::expected<T, BoundaryError<E>> answer(Read&& read) const {
    std::optional<Answer> scripted;
    {
      std::lock_guard lock(mutex_);
      scripted = answer_;
    }
    if (!scripted) return read();
    if (const auto* value = std::get_if<T>(&*scripted)) return *value;
    if (const auto* error = std::get_if<E>(&*scripted)) return std::unexpected(BoundaryError<E>(*error));
    throw std::runtime_error(std::get<Thrown>(*scripted).message);
  }
  // For a method without a typed error.
  template <typename Read>
  T plain(Read&& read) const {
    return *answer([&]() -> std::expected<T, BoundaryError<E>> { return read(); });
  }

 private:
  mutable std::mutex mutex_;
  std::optional<Answer> answer_;
};

// The facts the field reports once captured.
TargetFacts fieldFacts(const MemoryField& field);

// Reads the field's text and selection for one captured target.
class FieldReads final : public ContextReads {
 public:
  explicit FieldReads(std::shared_ptr<SharedField> field) : field_(std::move(field)) {}

  bool trusted() override;
  SecureVerdict recheck() override;
  std::optional<Utf16Range> selectedRange() override;
  std::optional<std::int64_t> documentLength() override;
  std::optional<std::vector<std::uint16_t>> text(const Utf16Range& range) override;

  CallLog log;
  Script<SecureVerdict> recheckAnswer;
  // Ranges `text` was asked for, in order.
  std::vector<Utf16Range> asked() const;

 private:
  std::shared_ptr<SharedField> field_;
  mutable std::mutex mutex_;
  std::vector<Utf16Range> asked_;
};

// The shell's watch of one captured element: reports through the core's
// changes object it was given, and accepts a stop from inside its own
// report.
class FieldWatch final : public FocusWatch {
 public:
  explicit FieldWatch(std::shared_ptr<FocusChanges> changes, bool observes = true)
      : changes_(std::move(changes)), observes_(observes) {}

  bool observesElement() override { return observes_; }
  void stop() override;

  // Tells the core of a change, as the element's observer would.
  void report(FocusChange change);
  void reportComparison(const TargetComparison& comparison);

  int stops() const { return stops_.load(); }
  // Whether a stop came while a report of this watch was being told.
  bool stoppedInsideReport() const { return stopped_inside_.load(); }

 private:
  std::shared_ptr<FocusChanges> changes_;
  const bool observes_;
  std::atomic<int> stops_{0};
  std::atomic<bool> reporting_{false};
  std::atomic<bool> stopped_inside_{false};
};

// The focused-target port over the field.
class FieldTarget final : public FocusedTarget {
 public:
  static constexpr const char* kTargetId = "00000000-0000-4000-8000-000000000001";
  static constexpr const char* kBundleId = "com.example.notes";

  explicit FieldTarget(std::shared_ptr<SharedField> field) : field_(std::move(field)) {}

  std::expected<PendingTarget, BoundaryError<TargetCaptureError>> begin() override;
  std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> complete(const PendingTarget& pending) override;
  std::expected<TargetComparison, BoundaryError<PortFailure>> compare(const CapturedTarget& captured) override;
  std::expected<TargetShape, BoundaryError<TargetCaptureError>> recheckShape(const CapturedTarget& captured) override;
  std::optional<std::string> applicationName(const PendingTarget& pending) override;
  std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> watch(
      const CapturedTarget& captured, const std::shared_ptr<FocusChanges>& changes) override;
  std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> contextReads(
      const CapturedTarget& captured) override;

  CallLog log;
  Script<PendingTarget, TargetCaptureError> beginAnswer;
  Script<CapturedTarget, TargetCaptureError> completeAnswer;
  Script<TargetComparison, PortFailure> compareAnswer;
  Script<TargetShape, TargetCaptureError> recheckAnswer;
  Script<std::optional<std::string>> nameAnswer;
  // A failure of `watch`; the changes object it was given is kept all the
  // same.
  Script<std::shared_ptr<FocusWatch>, PortFailure> watchAnswer;
  Script<std::optional<std::shared_ptr<ContextReads>>, PortFailure> readsAnswer;

  // What the port handed out and was given, in order.
  std::vector<std::shared_ptr<FieldElement>> elements() const;
  std::vector<std::shared_ptr<FocusChanges>> changes() const;
  std::vector<std::shared_ptr<FieldWatch>> watches() const;
  std::vector<std::shared_ptr<FieldReads>> reads() const;

 private:
  std::shared_ptr<SharedField> field_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FieldElement>> elements_;
  std::vector<std::shared_ptr<FocusChanges>> changes_;
  std::vector<std::shared_ptr<FieldWatch>> watches_;
  std::vector<std::shared_ptr<FieldReads>> reads_;
};

// One admission's capture of the field: keeps its own results, so that the
// shell can use the captured target once the admission returned.
class FieldAdmission final : public AdmissionCapture {
 public:
  explicit FieldAdmission(std::shared_ptr<SharedField> field) : reading(std::move(field)) {}

  std::expected<PendingTarget, BoundaryError<TargetCaptureError>> begin() override;
  std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> complete() override;
  std::optional<std::string> applicationName() override;

  CallLog log;
  // The field's reading, scripted as the focused-target port's is.
  FieldTarget reading;
  std::optional<PendingTarget> pending;
  std::optional<CapturedTarget> captured;
};

// Reads the cleared element's shape again for one recheck.
class FieldRecheck final : public ShapeRecheck {
 public:
  explicit FieldRecheck(std::shared_ptr<SharedField> field) : field_(std::move(field)) {}

  std::expected<TargetShape, BoundaryError<TargetCaptureError>> recheckShape() override;

  CallLog log;
  Script<TargetShape, TargetCaptureError> answer;
  // Runs inside the call, before it answers.
  std::function<void()> during;

 private:
  std::shared_ptr<SharedField> field_;
};

}  // namespace VelunorCore::testing

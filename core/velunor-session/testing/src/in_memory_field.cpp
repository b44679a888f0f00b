#include "velunor/session/testing/in_memory_field.hpp"

#include <cstdio>
#include <utility>

#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/target/context_reading.hpp"

namespace velunor::session::testing {

namespace generated = protocol::generated;
using target::Utf16Range;

namespace {

// The element of a field held in memory.
class InMemoryElement final : public target::ForeignElement {
 public:
  std::string_view kind() const noexcept override { return "InMemoryElement"; }
};

}  // namespace

generated::TargetId target_id(int number) {
  char text[40];
  std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", number);
  return *generated::TargetId::make(protocol::runtime::NativeText::from_text(text));
}

target::CapturedTarget desktop_target(std::string bundle_id, int id) {
  target::TargetFacts facts;
  facts.bundle_id = std::move(bundle_id);
  facts.role = generated::TargetRole::textArea;
  facts.editable = true;
  facts.secure_hint = target::SecureHint::unclassified;
  facts.operations = {
      .read_selection = true, .read_surrounding_text = true, .insert_at_caret = true, .replace_selection = true};
  facts.anchor = target::AnchorAvailability::utf16_range();
  facts.exposure = {.names_value = true,
                    .names_selected_text = true,
                    .names_string_for_range = true,
                    .value_settable = true,
                    .selected_text_settable = true};
  facts.insertion = target::InsertionRoute::direct;
  return target::CapturedTarget{
      .id = target_id(id),
      .facts = std::move(facts),
      .identity = target::TargetIdentity{.shape = {.role = target::ElementRole::textArea,
                                                   .subrole = target::ElementSubrole::none},
                                         .practice_field = false,
                                         .preview_field = false,
                                         .handle = target::ForeignTargetHandle(std::make_shared<InMemoryElement>())},
  };
}

target::CapturedTarget keyboard_target(generated::IosKeyboardType keyboard_type,
                                       generated::IosReturnKeyKind return_key_kind, int id) {
  target::CapturedTarget made = desktop_target("com.example.keyboard", id);
  made.facts.role = generated::TargetRole::textField;
  made.facts.keyboard = target::KeyboardContext{keyboard_type, return_key_kind};
  made.identity.shape.role = target::ElementRole::textField;
  return made;
}

// The reader the shell hands out for the field.
class InMemoryField::Reads final : public ports::ContextReads {
 public:
  explicit Reads(std::shared_ptr<InMemoryField> field) : field_(std::move(field)) {}
  bool trusted() override { return field_->read_trusted(); }
  target::SecureVerdict recheck() override { return field_->read_recheck(); }
  std::optional<Utf16Range> selected_range() override { return field_->read_selected_range(); }
  std::optional<std::int64_t> document_length() override { return field_->read_document_length(); }
  std::optional<std::u16string> text(std::int64_t start, std::int64_t end) override {
    return field_->read_text(start, end);
  }

 private:
  const std::shared_ptr<InMemoryField> field_;
};

// One watch; its stop asks the FocusChanges whether it is still active, as
// a shell does before it tears its observers down, so a stop made under the
// FocusChanges' lock would deadlock.
class InMemoryField::Watch final : public ports::FocusWatch {
 public:
  Watch(std::weak_ptr<InMemoryField> field, std::size_t index, bool observes,
        std::weak_ptr<target::FocusChanges> changes)
      : field_(std::move(field)), index_(index), observes_(observes), changes_(std::move(changes)) {}
  bool observes_element() override { return observes_; }
  void stop() override {
    if (const auto field = field_.lock()) field->stop_watch(index_);
    if (const auto changes = changes_.lock()) static_cast<void>(changes->is_active());
  }

 private:
  const std::weak_ptr<InMemoryField> field_;
  const std::size_t index_;
  const bool observes_;
  const std::weak_ptr<target::FocusChanges> changes_;
};

std::shared_ptr<InMemoryField> InMemoryField::make(target::CapturedTarget target, std::u16string units,
                                                   Utf16Range selection) {
  return std::make_shared<InMemoryField>(std::move(target), std::move(units), selection);
}

InMemoryField::InMemoryField(target::CapturedTarget target, std::u16string units, Utf16Range selection)
    : target_(std::move(target)), units_(std::move(units)), selection_(selection) {}

InMemoryField::~InMemoryField() {
  {
    const std::lock_guard lock(mutex_);
    shutting_down_ = true;
  }
  reports_changed_.notify_all();
  if (reporter_.joinable()) reporter_.join();
}

void InMemoryField::set_text(std::u16string units, Utf16Range selection) {
  const std::lock_guard lock(mutex_);
  units_ = std::move(units);
  selection_ = selection;
}

std::u16string InMemoryField::units() const {
  const std::lock_guard lock(mutex_);
  return units_;
}

Utf16Range InMemoryField::selection() const {
  const std::lock_guard lock(mutex_);
  return selection_;
}

void InMemoryField::set_target(target::CapturedTarget target) {
  const std::lock_guard lock(mutex_);
  target_ = std::move(target);
}

target::CapturedTarget InMemoryField::captured() const {
  const std::lock_guard lock(mutex_);
  return target_;
}

void InMemoryField::set_length_known(bool known) {
  const std::lock_guard lock(mutex_);
  length_known_ = known;
}

void InMemoryField::fail_begin(target::TargetCaptureFailure failure) {
  const std::lock_guard lock(mutex_);
  begin_failure_ = failure;
}

void InMemoryField::fail_complete(target::TargetCaptureFailure failure) {
  const std::lock_guard lock(mutex_);
  complete_failure_ = failure;
}

void InMemoryField::set_application_name(std::optional<std::string> name) {
  const std::lock_guard lock(mutex_);
  application_name_ = std::move(name);
}

void InMemoryField::set_trusted(bool trusted) {
  const std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void InMemoryField::set_recheck(target::SecureVerdict verdict) {
  const std::lock_guard lock(mutex_);
  recheck_ = verdict;
}

void InMemoryField::script_ranges(std::vector<std::optional<Utf16Range>> answers) {
  const std::lock_guard lock(mutex_);
  range_answers_.assign(answers.begin(), answers.end());
}

void InMemoryField::script_text(std::optional<std::u16string> answer) {
  const std::lock_guard lock(mutex_);
  text_answer_.emplace(std::move(answer));
}

void InMemoryField::set_reader_available(bool available) {
  const std::lock_guard lock(mutex_);
  reader_available_ = available;
}

void InMemoryField::set_watch_observes_element(bool observes) {
  const std::lock_guard lock(mutex_);
  observes_element_ = observes;
}

FieldCalls InMemoryField::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::expected<target::PendingTarget, target::TargetCaptureFailure> InMemoryField::begin() {
  const std::lock_guard lock(mutex_);
  ++calls_.begin;
  if (begin_failure_) return std::unexpected(*begin_failure_);
  target::PendingTarget pending = target::PendingTarget::of(target_);
  pending.shape.secure_hint = target_.facts.secure_hint;
  return pending;
}

std::expected<target::CapturedTarget, target::TargetCaptureFailure> InMemoryField::complete(target::PendingTarget) {
  const std::lock_guard lock(mutex_);
  ++calls_.complete;
  if (complete_failure_) return std::unexpected(*complete_failure_);
  return target_;
}

std::optional<std::string> InMemoryField::application_name(const target::PendingTarget&) {
  const std::lock_guard lock(mutex_);
  ++calls_.application_name;
  return application_name_;
}

std::shared_ptr<ports::FocusWatch> InMemoryField::watch(target::CapturedTarget,
                                                        std::shared_ptr<target::FocusChanges> changes) {
  const std::lock_guard lock(mutex_);
  ++calls_.watch;
  watches_.push_back(WatchRecord{changes, false});
  if (!reporter_.joinable()) reporter_ = std::thread([this] { deliver_reports(); });
  return std::make_shared<Watch>(weak_from_this(), watches_.size() - 1, observes_element_, changes);
}

std::shared_ptr<ports::ContextReads> InMemoryField::context_reads(const target::CapturedTarget&) {
  const std::lock_guard lock(mutex_);
  ++calls_.context_reads;
  if (!reader_available_) return nullptr;
  return std::make_shared<Reads>(shared_from_this());
}

void InMemoryField::report(target::FocusChange change) { enqueue(change); }
void InMemoryField::report(target::TargetComparison comparison) { enqueue(comparison); }

void InMemoryField::enqueue(Report report) {
  {
    const std::lock_guard lock(mutex_);
    reports_.push_back(report);
  }
  reports_changed_.notify_all();
}

void InMemoryField::await_reports() {
  std::unique_lock lock(mutex_);
  reports_changed_.wait(lock, [&] { return (reports_.empty() && !delivering_) || !reporter_.joinable(); });
}

void InMemoryField::deliver_reports() {
  std::unique_lock lock(mutex_);
  while (true) {
    reports_changed_.wait(lock, [&] { return shutting_down_ || !reports_.empty(); });
    if (shutting_down_) return;
    const Report report = reports_.front();
    reports_.pop_front();
    std::vector<std::shared_ptr<target::FocusChanges>> receivers;
    for (const WatchRecord& record : watches_) {
      if (record.stopped) continue;
      if (auto changes = record.changes.lock()) receivers.push_back(std::move(changes));
    }
    delivering_ = true;
    lock.unlock();
    for (const auto& changes : receivers) {
      if (const auto* change = std::get_if<target::FocusChange>(&report)) {
        changes->changed(*change);
      } else {
        changes->compared(std::get<target::TargetComparison>(report));
      }
    }
    receivers.clear();
    lock.lock();
    delivering_ = false;
    reports_changed_.notify_all();
  }
}

void InMemoryField::stop_watch(std::size_t index) {
  const std::lock_guard lock(mutex_);
  ++calls_.watch_stops;
  watches_[index].stopped = true;
}

bool InMemoryField::read_trusted() {
  const std::lock_guard lock(mutex_);
  ++calls_.trusted;
  return trusted_;
}

target::SecureVerdict InMemoryField::read_recheck() {
  const std::lock_guard lock(mutex_);
  ++calls_.recheck;
  return recheck_;
}

std::optional<Utf16Range> InMemoryField::read_selected_range() {
  const std::lock_guard lock(mutex_);
  ++calls_.selected_range;
  if (!range_answers_.empty()) {
    const std::optional<Utf16Range> answer = range_answers_.front();
    range_answers_.pop_front();
    return answer;
  }
  return selection_;
}

std::optional<std::int64_t> InMemoryField::read_document_length() {
  const std::lock_guard lock(mutex_);
  ++calls_.document_length;
  if (!length_known_) return std::nullopt;
  return static_cast<std::int64_t>(units_.size());
}

std::optional<std::u16string> InMemoryField::read_text(std::int64_t start, std::int64_t end) {
  const std::lock_guard lock(mutex_);
  ++calls_.text;
  calls_.text_windows.push_back(Utf16Range{start, end});
  if (text_answer_) return *std::exchange(text_answer_, std::nullopt);
  return target::HeldText{units_, selection_, std::nullopt}.text(start, end);
}

}  // namespace velunor::session::testing

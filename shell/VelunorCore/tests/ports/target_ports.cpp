#include "ports/target_ports.hpp"

#include <algorithm>
#include <chrono>

#include "ports/told_changes.hpp"

namespace VelunorCore::testing {

namespace {

TargetRole roleOf(const ElementShape& shape) {
  if (shape.subrole == ElementSubrole::searchField) return TargetRole::searchField;
  switch (shape.role) {
    case ElementRole::textField:
      return TargetRole::textField;
    case ElementRole::textArea:
      return TargetRole::textArea;
    case ElementRole::comboBox:
      return TargetRole::comboBox;
    case ElementRole::webArea:
      return TargetRole::webContent;
    case ElementRole::group:
    case ElementRole::window:
    case ElementRole::other:
      break;
  }
  return TargetRole::other;
}

bool secure(const MemoryField& field) {
  return field.hint == SecureHint::secureSubrole || field.shape.subrole == ElementSubrole::secureTextField;
}

}  // namespace

MemoryField SharedField::read() const {
  std::lock_guard lock(mutex_);
  return field_;
}

void CallLog::add(std::string method, std::shared_ptr<ForeignTargetHandle> element) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(PortCall{std::move(method), std::this_thread::get_id(), std::move(element)});
  }
  added_.notify_all();
  tellChange();
}

bool CallLog::waitFor(const std::string& method, std::size_t count) const {
  std::unique_lock lock(mutex_);
  return added_.wait_for(lock, std::chrono::seconds(30), [&] {
    return static_cast<std::size_t>(std::count_if(
               calls_.begin(), calls_.end(), [&](const PortCall& call) { return call.method == method; })) >= count;
  });
}

std::vector<PortCall> CallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> CallLog::methods() const {
  std::vector<std::string> methods;
  for (const auto& call : calls()) methods.push_back(call.method);
  return methods;
}

std::vector<PortCall> CallLog::of(const std::string& method) const {
  std::vector<PortCall> found;
  for (const auto& call : calls()) {
    if (call.method == method) found.push_back(call);
  }
  return found;
}

TargetFacts fieldFacts(const MemoryField& field) {
  return TargetFacts{FieldTarget::kBundleId,
                     roleOf(field.shape),
                     true,
                     field.hint,
                     SupportedOperations{true, true, true, true},
                     AnchorAvailability{AnchorAvailability::utf16Range{}},
                     RevisionAvailability::unavailable,
                     TextExposure{true, true, true, true, true},
                     InsertionRoute::direct,
                     std::nullopt};
}

bool FieldReads::trusted() {
  log.add("trusted");
  return field_->read().trusted;
}

SecureVerdict FieldReads::recheck() {
  log.add("recheck");
  return recheckAnswer.plain([&] {
    return secure(field_->read()) ? SecureVerdict{SecureVerdict::secure{SecureEvidence::secureSubrole}}
                                  : SecureVerdict{SecureVerdict::notSecure{}};
  });
}

std::optional<Utf16Range> FieldReads::selectedRange() {
  log.add("selectedRange");
  return field_->read().selection;
}

std::optional<std::int64_t> FieldReads::documentLength() {
  log.add("documentLength");
  return static_cast<std::int64_t>(field_->read().text.size());
}

std::optional<std::vector<std::uint16_t>> FieldReads::text(const Utf16Range& range) {
  log.add("text");
  {
    std::lock_guard lock(mutex_);
    asked_.push_back(range);
  }
  const auto field = field_->read();
  const auto size = static_cast<std::int64_t>(field.text.size());
  if (range.start < 0 || range.end < range.start || range.end > size) return std::nullopt;
  return std::vector<std::uint16_t>(field.text.begin() + range.start, field.text.begin() + range.end);
}

std::vector<Utf16Range> FieldReads::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

void FieldWatch::stop() {
  if (reporting_.load()) stopped_inside_ = true;
  ++stops_;
}

void FieldWatch::report(FocusChange change) {
  reporting_ = true;
  changes_->changed(change);
  reporting_ = false;
}

void FieldWatch::reportComparison(const TargetComparison& comparison) {
  reporting_ = true;
  changes_->compared(comparison);
  reporting_ = false;
}

std::expected<PendingTarget, BoundaryError<TargetCaptureError>> FieldTarget::begin() {
  log.add("begin");
  return beginAnswer.answer([&]() -> std::expected<PendingTarget, BoundaryError<TargetCaptureError>> {
    const auto field = field_->read();
    if (!field.trusted) return std::unexpected(TargetCaptureError::Untrusted);
    auto element = std::make_shared<FieldElement>();
    {
      std::lock_guard lock(mutex_);
      elements_.push_back(element);
    }
    return PendingTarget{kBundleId, TargetShape{field.hint, field.shape},
                         TargetIdentity{field.shape, false, false, std::move(element)}, std::nullopt};
  });
}

std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> FieldTarget::complete(const PendingTarget& pending) {
  log.add("complete", pending.identity.handle);
  return completeAnswer.answer([&]() -> std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> {
    return CapturedTarget{kTargetId, fieldFacts(field_->read()), pending.identity};
  });
}

std::expected<TargetComparison, BoundaryError<PortFailure>> FieldTarget::compare(const CapturedTarget& captured) {
  log.add("compare", captured.identity.handle);
  return compareAnswer.answer([&]() -> std::expected<TargetComparison, BoundaryError<PortFailure>> {
    return TargetComparison{TargetComparison::same{}};
  });
}

std::expected<TargetShape, BoundaryError<TargetCaptureError>> FieldTarget::recheckShape(
    const CapturedTarget& captured) {
  log.add("recheckShape", captured.identity.handle);
  return recheckAnswer.answer([&]() -> std::expected<TargetShape, BoundaryError<TargetCaptureError>> {
    const auto field = field_->read();
    return TargetShape{field.hint, field.shape};
  });
}

std::optional<std::string> FieldTarget::applicationName(const PendingTarget& pending) {
  log.add("applicationName", pending.identity.handle);
  return nameAnswer.plain([] { return std::optional<std::string>("Notes"); });
}

std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> FieldTarget::watch(
    const CapturedTarget& captured, const std::shared_ptr<FocusChanges>& changes) {
  log.add("watch", captured.identity.handle);
  {
    std::lock_guard lock(mutex_);
    changes_.push_back(changes);
  }
  return watchAnswer.answer([&]() -> std::expected<std::shared_ptr<FocusWatch>, BoundaryError<PortFailure>> {
    auto watch = std::make_shared<FieldWatch>(changes);
    std::lock_guard lock(mutex_);
    watches_.push_back(watch);
    return watch;
  });
}

std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> FieldTarget::contextReads(
    const CapturedTarget& captured) {
  log.add("contextReads", captured.identity.handle);
  return readsAnswer.answer(
      [&]() -> std::expected<std::optional<std::shared_ptr<ContextReads>>, BoundaryError<PortFailure>> {
        auto reads = std::make_shared<FieldReads>(field_);
        std::lock_guard lock(mutex_);
        reads_.push_back(reads);
        return std::optional<std::shared_ptr<ContextReads>>(std::move(reads));
      });
}

std::vector<std::shared_ptr<FieldElement>> FieldTarget::elements() const {
  std::lock_guard lock(mutex_);
  return elements_;
}

std::vector<std::shared_ptr<FocusChanges>> FieldTarget::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

std::vector<std::shared_ptr<FieldWatch>> FieldTarget::watches() const {
  std::lock_guard lock(mutex_);
  return watches_;
}

std::vector<std::shared_ptr<FieldReads>> FieldTarget::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::expected<PendingTarget, BoundaryError<TargetCaptureError>> FieldAdmission::begin() {
  log.add("begin");
  auto answer = reading.begin();
  if (answer) pending = *answer;
  return answer;
}

std::expected<CapturedTarget, BoundaryError<TargetCaptureError>> FieldAdmission::complete() {
  log.add("complete");
  if (!pending) return std::unexpected(TargetCaptureError::Unreadable);
  auto answer = reading.complete(*pending);
  if (answer) captured = *answer;
  return answer;
}

std::optional<std::string> FieldAdmission::applicationName() {
  log.add("applicationName");
  if (!pending) return std::nullopt;
  return reading.applicationName(*pending);
}

std::expected<TargetShape, BoundaryError<TargetCaptureError>> FieldRecheck::recheckShape() {
  log.add("recheckShape");
  if (during) during();
  return answer.answer([&]() -> std::expected<TargetShape, BoundaryError<TargetCaptureError>> {
    const auto field = field_->read();
    return TargetShape{field.hint, field.shape};
  });
}

}  // namespace VelunorCore::testing

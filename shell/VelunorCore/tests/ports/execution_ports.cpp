#include "ports/execution_ports.hpp"

namespace VelunorCore::testing {

bool RecordingGateChecks::leaseLive() {
  log.add("leaseLive");
  return leaseLiveAnswer.plain([] { return true; });
}

bool RecordingGateChecks::policyAllows(const std::vector<ApplicationPolicyOperation>& required) {
  log.add("policyAllows");
  {
    std::lock_guard lock(mutex_);
    required_.push_back(required);
  }
  return policyAnswer.plain([] { return true; });
}

std::optional<RevalidationRefusal> RecordingGateChecks::revalidate() {
  log.add("revalidate");
  return revalidateAnswer.plain([] { return std::optional<RevalidationRefusal>(); });
}

std::optional<PermitRefusal> RecordingGateChecks::permit() {
  log.add("permit");
  return permitAnswer.plain([] { return std::optional<PermitRefusal>(); });
}

std::optional<ActionReport> RecordingGateChecks::prepare() {
  log.add("prepare");
  return prepareAnswer.plain([] { return std::optional<ActionReport>(); });
}

bool RecordingGateChecks::claim() {
  log.add("claim");
  return claimAnswer.plain([] { return true; });
}

std::vector<std::vector<ApplicationPolicyOperation>> RecordingGateChecks::required() const {
  std::lock_guard lock(mutex_);
  return required_;
}

SecureVerdict FieldReadback::recheck() {
  log.add("recheck");
  return reads_.recheck();
}

bool FieldReadback::sameIdentity() {
  log.add("sameIdentity");
  return sameElement.load();
}

std::optional<std::int64_t> FieldReadback::documentLength() {
  log.add("documentLength");
  if (absentLength.load()) return std::nullopt;
  return reads_.documentLength();
}

std::optional<std::vector<std::uint16_t>> FieldReadback::text(const Utf16Range& range) {
  log.add("text");
  if (absentText.load()) return std::nullopt;
  return reads_.text(range);
}

std::optional<Utf16Range> FieldReadback::selectedRange() {
  log.add("selectedRange");
  if (absentSelection.load()) return std::nullopt;
  return reads_.selectedRange();
}

bool FieldReadback::detailOn() {
  log.add("detailOn");
  return false;
}

}  // namespace VelunorCore::testing

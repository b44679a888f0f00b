#pragma once

// The shell's write ports of the test tree: the checks of one pass of the
// action gate, each answering as the test scripts it and recording the
// order and thread of its calls, and the reads after a write over the
// field held in memory, each of which can be made to answer nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "ports/target_ports.hpp"

namespace VelunorCore::testing {

// Passes every check unless the test scripts a refusal; a `Thrown` answer
// throws from the check.
class RecordingGateChecks final : public ActionGateChecks {
 public:
  bool leaseLive() override;
  bool policyAllows(const std::vector<ApplicationPolicyOperation>& required) override;
  std::optional<RevalidationRefusal> revalidate() override;
  std::optional<PermitRefusal> permit() override;
  std::optional<ActionReport> prepare() override;
  bool claim() override;

  CallLog log;
  Script<bool> leaseLiveAnswer;
  Script<bool> policyAnswer;
  Script<std::optional<RevalidationRefusal>> revalidateAnswer;
  Script<std::optional<PermitRefusal>> permitAnswer;
  Script<std::optional<ActionReport>> prepareAnswer;
  Script<bool> claimAnswer;
  // The operations each `policyAllows` was asked for, in order.
  std::vector<std::vector<ApplicationPolicyOperation>> required() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<ApplicationPolicyOperation>> required_;
};

// Reads the field as it is after the write; each read can be made absent.
class FieldReadback final : public ReadbackReads {
 public:
  explicit FieldReadback(std::shared_ptr<SharedField> field) : reads_(std::move(field)) {}

  SecureVerdict recheck() override;
  bool sameIdentity() override;
  std::optional<std::int64_t> documentLength() override;
  std::optional<std::vector<std::uint16_t>> text(const Utf16Range& range) override;
  std::optional<Utf16Range> selectedRange() override;
  bool detailOn() override;

  CallLog log;
  std::atomic<bool> absentLength{false};
  std::atomic<bool> absentText{false};
  std::atomic<bool> absentSelection{false};
  std::atomic<bool> sameElement{true};
  // Ranges `text` was asked for, in order.
  std::vector<Utf16Range> asked() const { return reads_.asked(); }

 private:
  // The same reads as before the write, over the same field.
  FieldReads reads_;
};

}  // namespace VelunorCore::testing

#pragma once

// The shell's write ports of the test tree: the checks of one pass of the
// action gate, each answering as the test scripts it and recording the
// order and thread of its calls; the reads after a write over the field
// held in memory, each of which can be made to answer nothing; and a text
// inserter that carries its writes out on the main queue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "ports/target_ports.hpp"

namespace VelunorPlatform {
class MainQueue;
}  // namespace VelunorPlatform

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
  std::atomic<bool> detail{false};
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

// One write handed to the inserter, and what became of it on main.
struct InserterJob {
  InsertionRequest action;
  CapturedTarget target;
  RevalidationSnapshot snapshot;
  TargetSignals signals;
  std::shared_ptr<ActionLease> lease;
  // Let go when the script drops the reply.
  std::shared_ptr<InsertReply> reply;
  std::thread::id executedOn;
  // Asked on main before the first answer and after the last.
  std::optional<bool> cancelledBefore;
  std::optional<bool> cancelledAfter;
};

// The shell's adapter: `execute` keeps the job, posts its write to the main
// queue and returns at once; the write, run when main gets to it, answers as
// scripted.
class MainQueueInserter final : public TextInserter {
 public:
  enum class Script {
    // One answer, `applied`.
    answer,
    // `applied`, then `failed`.
    answerTwice,
    // `applied` and `failed` from two threads at once.
    answerRacing,
    // The reply let go without an answer.
    drop,
    // `execute` fails with a `PortFailure` once the write is posted; the
    // write still answers `applied` later.
    fail,
  };

  explicit MainQueueInserter(VelunorPlatform::MainQueue& main) : main_(main) {}

  void script(Script script);
  // Runs on main before the write answers.
  void during(std::function<void(InserterJob&)> work);

  std::expected<void, BoundaryError<PortFailure>> execute(const InsertionRequest& action, const CapturedTarget& target,
                                                          const RevalidationSnapshot& snapshot,
                                                          const TargetSignals& signals,
                                                          const std::shared_ptr<ActionLease>& lease,
                                                          const std::shared_ptr<InsertReply>& reply) override;
  std::expected<void, BoundaryError<PortFailure>> switchInserted(
      const CapturedTarget& target, const std::string& expected, const std::string& replacement,
      const ContextGrantView& grant, const std::shared_ptr<SwitchInsertedReply>& reply) override;

  // The job of the `count`th execute once that execute has returned; none
  // after a safety limit that only a failing test reaches.
  std::shared_ptr<InserterJob> awaitReturned(std::size_t count) const;
  std::size_t executes() const;

 private:
  void write(InserterJob& job, Script script, const std::function<void(InserterJob&)>& during) const;

  VelunorPlatform::MainQueue& main_;
  mutable std::mutex mutex_;
  mutable std::condition_variable returned_;
  Script script_ = Script::answer;
  std::function<void(InserterJob&)> during_;
  std::vector<std::shared_ptr<InserterJob>> jobs_;
  std::size_t returns_ = 0;
};

}  // namespace VelunorCore::testing

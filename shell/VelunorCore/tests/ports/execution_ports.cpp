#include "ports/execution_ports.hpp"

#include <chrono>
#include <utility>

#include "VelunorPlatform/Threads/main_queue.hpp"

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
  return detail.load();
}

namespace {

ActionExecution reported(ActionReport report) { return ActionExecution{ActionExecution::reported{std::move(report)}}; }

}  // namespace

void MainQueueInserter::script(Script script) {
  std::lock_guard lock(mutex_);
  script_ = script;
}

void MainQueueInserter::during(std::function<void(InserterJob&)> work) {
  std::lock_guard lock(mutex_);
  during_ = std::move(work);
}

std::expected<void, BoundaryError<PortFailure>> MainQueueInserter::execute(const InsertionRequest& action,
                                                                           const CapturedTarget& target,
                                                                           const RevalidationSnapshot& snapshot,
                                                                           const TargetSignals& signals,
                                                                           const std::shared_ptr<ActionLease>& lease,
                                                                           const std::shared_ptr<InsertReply>& reply) {
  auto job = std::make_shared<InserterJob>(
      InserterJob{action, target, snapshot, signals, lease, reply, std::this_thread::get_id(), {}, {}});
  Script script;
  std::function<void(InserterJob&)> during;
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(job);
    script = script_;
    during = during_;
  }
  main_.post([this, job, script, during] { write(*job, script, during); });
  {
    std::lock_guard lock(mutex_);
    ++returns_;
  }
  returned_.notify_all();
  if (script == Script::fail) {
    return std::unexpected(BoundaryError<PortFailure>(PortFailure{PortFailure::Unexpected{"the write was refused"}}));
  }
  return {};
}

void MainQueueInserter::write(InserterJob& job, Script script, const std::function<void(InserterJob&)>& during) const {
  if (during) during(job);
  const auto& id = job.action.anchor.actionId;
  const auto applied = reported(ActionReport{ActionReport::applied{id, std::nullopt}});
  const auto failed =
      reported(ActionReport{ActionReport::failed{id, std::nullopt, ActionFailureReason::executionFailed}});
  job.cancelledBefore = job.reply->isCancelled();
  switch (script) {
    case Script::answer:
    case Script::fail:
      job.reply->finish(applied);
      break;
    case Script::answerTwice:
      job.reply->finish(applied);
      job.reply->finish(failed);
      break;
    case Script::answerRacing: {
      std::thread first([&] { job.reply->finish(applied); });
      std::thread second([&] { job.reply->finish(failed); });
      first.join();
      second.join();
      break;
    }
    case Script::drop:
      job.reply.reset();
      return;
  }
  job.cancelledAfter = job.reply->isCancelled();
}

std::expected<void, BoundaryError<PortFailure>> MainQueueInserter::switchInserted(
    const CapturedTarget&, const std::string&, const std::string&, const ContextGrantView&,
    const std::shared_ptr<SwitchInsertedReply>& reply) {
  reply->finish(SwitchReply::unavailable);
  return {};
}

std::shared_ptr<InserterJob> MainQueueInserter::awaitReturned(std::size_t count) const {
  std::unique_lock lock(mutex_);
  if (!returned_.wait_for(lock, std::chrono::seconds(30), [&] { return returns_ >= count; })) return nullptr;
  return jobs_[count - 1];
}

std::size_t MainQueueInserter::executes() const {
  std::lock_guard lock(mutex_);
  return jobs_.size();
}

}  // namespace VelunorCore::testing

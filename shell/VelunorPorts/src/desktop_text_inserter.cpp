#include "VelunorPorts/desktop_text_inserter.hpp"

#include <boost/asio/co_spawn.hpp>
#include <exception>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/convert.hpp"
#include "VelunorPorts/lease_authority.hpp"
#include "VelunorPorts/desktop_target_handle.hpp"
#include "VelunorPorts/on_main.hpp"
#include "VelunorPorts/readmission.hpp"

namespace VelunorPorts {

namespace {

using VelunorCore::ActionExecution;
using VelunorCore::SwitchReply;

// The held capture a write or switch is for, admitted again on main before
// anything is written.
struct HeldTarget {
  std::shared_ptr<VelunorAgent::FocusedTargetCapture> capture;
  VelunorAgent::CapturedTarget held;
  std::optional<VelunorAgent::PendingTarget> pending;

  VelunorAgent::TargetAdmission readmitted(VelunorPlatform::MainQueue& queue) const {
    return readmit(held, pending, capture, queue);
  }
};

// One write, from the core's call to its reply.
struct Job {
  std::shared_ptr<VelunorAgent::DictationActionExecutor> executor;
  HeldTarget target;
  VelunorCore::InsertionRequest action;
  VelunorCore::RevalidationSnapshot snapshot;
  VelunorCore::TargetSignals signals;
  std::shared_ptr<VelunorCore::ActionLease> lease;
  std::shared_ptr<VelunorCore::InsertReply> reply;
};

// One replacement of just-inserted text.
struct SwitchJob {
  std::shared_ptr<VelunorAgent::InsertedSwitching> switcher;
  HeldTarget target;
  std::string expected;
  std::string replacement;
  VelunorCore::ContextGrantView grant;
};

const VelunorAgent::ClearedTarget* cleared(const VelunorAgent::TargetAdmission& admission) {
  const auto* admitted = std::get_if<VelunorAgent::TargetAdmission::cleared>(&admission.value);
  return admitted == nullptr ? nullptr : &admitted->target;
}

// The chain re-aims a write at another field only with the core's grant for
// that very field.
VelunorAgent::ActionLease::Retarget retargetThrough(std::shared_ptr<VelunorCore::ActionLease> lease) {
  return [lease = std::move(lease)](
             const VelunorAgent::ClearedTarget& candidate) -> std::optional<VelunorAgent::ContextGrant> {
    const auto grant = lease->retarget(DesktopTargetHandle::cross(candidate.target));
    if (!grant || grant->targetId != candidate.target.id) return std::nullopt;
    return Convert::grant(*grant);
  };
}

void run(const std::shared_ptr<Job>& job, VelunorPlatform::MainQueue& queue) {
  assertMain(queue);
  const auto admission = job->target.readmitted(queue);
  const auto* target = cleared(admission);
  if (target == nullptr) {
    job->reply->finish({ActionExecution::invalidated{}});
    return;
  }
  auto retarget = job->lease->offersRetarget() ? retargetThrough(job->lease) : nullptr;
  auto lease = VelunorAgent::ActionLease::over(std::make_shared<LeaseAuthority>(job->lease), job->lease->clipboard(),
                                               std::move(retarget), job->lease->keyPresses());
  // A chain that fails instead of answering still answers the core, which
  // would otherwise wait for this write until it gave up on it.
  boost::asio::co_spawn(
      VelunorPlatform::mainExecutor(queue),
      job->executor->execute(job->action, *target, Convert::snapshot(job->snapshot), job->signals, std::move(lease)),
      [reply = job->reply](const std::exception_ptr& failure, ActionExecution execution) {
        reply->finish(failure ? ActionExecution{ActionExecution::invalidated{}} : execution);
      });
}

boost::asio::awaitable<SwitchReply> runSwitch(std::shared_ptr<SwitchJob> job, VelunorPlatform::MainQueue& queue) {
  const auto admission = job->target.readmitted(queue);
  const auto* target = cleared(admission);
  if (target == nullptr || job->grant.targetId != target->target.id) co_return SwitchReply::unavailable;
  co_return co_await job->switcher->switchInserted(VelunorAgent::utf16Repairing(job->expected), job->replacement,
                                                   *target, Convert::grant(job->grant));
}

}  // namespace

std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> DesktopTextInserter::execute(
    const VelunorCore::InsertionRequest& action, const VelunorCore::CapturedTarget& target,
    const VelunorCore::RevalidationSnapshot& snapshot, const VelunorCore::TargetSignals& signals,
    const std::shared_ptr<VelunorCore::ActionLease>& lease, const std::shared_ptr<VelunorCore::InsertReply>& reply) {
  auto held = DesktopTargetHandle::held(target);
  if (!held) {
    reply->finish({ActionExecution::invalidated{}});
    return {};
  }
  auto job = std::make_shared<Job>(Job{executor_,
                                       {targets_->capture(), std::move(held->captured), held->handle->pending()},
                                       action,
                                       snapshot,
                                       signals,
                                       lease,
                                       reply});
  queue_->post([job = std::move(job), queue = queue_] { run(job, *queue); });
  return {};
}

std::expected<void, VelunorCore::BoundaryError<VelunorCore::PortFailure>> DesktopTextInserter::switchInserted(
    const VelunorCore::CapturedTarget& target, const std::string& expected, const std::string& replacement,
    const VelunorCore::ContextGrantView& grant, const std::shared_ptr<VelunorCore::SwitchInsertedReply>& reply) {
  auto held = switcher_ ? DesktopTargetHandle::held(target) : std::nullopt;
  if (!held) {
    reply->finish(SwitchReply::unavailable);
    return {};
  }
  auto job =
      std::make_shared<SwitchJob>(SwitchJob{switcher_,
                                            {targets_->capture(), std::move(held->captured), held->handle->pending()},
                                            expected,
                                            replacement,
                                            grant});
  queue_->post([job = std::move(job), reply, queue = queue_] {
    assertMain(*queue);
    boost::asio::co_spawn(VelunorPlatform::mainExecutor(*queue), runSwitch(job, *queue),
                          [reply](const std::exception_ptr& failure, SwitchReply answer) {
                            reply->finish(failure ? SwitchReply::unavailable : answer);
                          });
  });
  return {};
}

}  // namespace VelunorPorts

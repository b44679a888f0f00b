#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "VelunorAgent/Admission/cleared_target.hpp"
#include "VelunorCore/generated/execution.hpp"
#include "VelunorCore/generated/target_context.hpp"
#include "VelunorCore/generated/values.hpp"

namespace VelunorCore {
class ReadbackExtraRead;
}  // namespace VelunorCore

namespace VelunorPlatform {
class HostClock;
class MainQueue;
}  // namespace VelunorPlatform

namespace VelunorAgent {

class ActionLease;

// One layer of the insertion chain: writes one planned action into the
// target it was meant for, or says why it did not. Entered on the main
// thread; it suspends only while it waits, so other work of the main queue
// (another action included) runs meanwhile.
class DictationActionExecutor {
 public:
  virtual ~DictationActionExecutor() = default;
  virtual boost::asio::awaitable<VelunorCore::ActionExecution> execute(VelunorCore::InsertionRequest action,
                                                                       ClearedTarget target,
                                                                       VelunorCore::RevalidationSnapshot snapshot,
                                                                       VelunorCore::TargetSignals signals,
                                                                       std::shared_ptr<ActionLease> lease) = 0;
};

// The monotonic clock the executors and their diagnostics carry.
class FallbackClock {
 public:
  using Instant = std::chrono::nanoseconds;

  virtual ~FallbackClock() = default;
  // Since an arbitrary origin; it counts on while the machine sleeps.
  virtual Instant now() const = 0;
  // True when the time passed, false when the wait was cancelled early.
  virtual boost::asio::awaitable<bool> sleep(std::chrono::nanoseconds duration) = 0;
};

// The clock over the host's continuous clock, waiting on the main queue.
class ContinuousFallbackClock final : public FallbackClock {
 public:
  ContinuousFallbackClock(VelunorPlatform::HostClock& clock, VelunorPlatform::MainQueue& queue) noexcept
      : clock_(&clock), queue_(&queue) {}

  Instant now() const override;
  boost::asio::awaitable<bool> sleep(std::chrono::nanoseconds duration) override;

 private:
  VelunorPlatform::HostClock* clock_;
  VelunorPlatform::MainQueue* queue_;
};

// Whether a readback may make its extra diagnostic reads, and the core's
// record of the one extra read an insertion may spend.
struct ReadbackDetail {
  std::function<bool()> isOn;
  std::shared_ptr<VelunorCore::ReadbackExtraRead> extra;

  // Off, over a fresh extra read: the detail of an executor without a
  // recorder.
  static ReadbackDetail off();
};

}  // namespace VelunorAgent

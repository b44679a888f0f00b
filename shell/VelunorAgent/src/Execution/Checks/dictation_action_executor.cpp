#include "VelunorAgent/Execution/Checks/dictation_action_executor.hpp"

#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"

namespace VelunorAgent {

FallbackClock::Instant ContinuousFallbackClock::now() const {
  return std::chrono::nanoseconds(clock_->hostNanoseconds());
}

boost::asio::awaitable<bool> ContinuousFallbackClock::sleep(std::chrono::nanoseconds duration) {
  co_return co_await clock_->sleep(VelunorPlatform::mainExecutor(*queue_), duration);
}

ReadbackDetail ReadbackDetail::off() {
  return {[] { return false; }, VelunorCore::ReadbackExtraRead::new_()};
}

}  // namespace VelunorAgent

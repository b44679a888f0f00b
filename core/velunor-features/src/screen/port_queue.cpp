#include "velunor/features/screen/port_queue.hpp"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <utility>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/runtime_handle.hpp"

namespace velunor::features::screen {

struct PortQueue::Channel {
  async::mpsc::UnboundedSender<Job> sender;
};

namespace {

boost::asio::awaitable<void> run_jobs(async::mpsc::Receiver<PortQueue::Job> jobs, async::RuntimeHandle runtime) {
  for (;;) {
    std::optional<PortQueue::Job> job = co_await jobs.receive();
    if (!job) break;  // every handle is gone and the queue is drained
    auto outcome = co_await runtime.run_blocking(std::move(*job));
    // A job that threw is dropped alone: the jobs behind it (a settings write,
    // the bar's attempt end, a drain) still run. Only a pool that no longer
    // runs jobs ends the queue.
    if (!outcome && outcome.error() == async::BlockingError::NotRun) break;
  }
  // Ended: what is still queued is dropped unrun, in queue order; later runs
  // drop their jobs once the receiver is gone.
  while (jobs.try_receive()) {
  }
}

}  // namespace

PortQueue PortQueue::spawn(const async::RuntimeHandle& runtime) {
  auto [sender, jobs] = async::mpsc::unbounded_channel<Job>();
  (void)runtime.spawn(run_jobs(std::move(jobs), runtime));
  return PortQueue(std::make_shared<const Channel>(Channel{std::move(sender)}));
}

void PortQueue::run(Job job) const { (void)channel_->sender.send(std::move(job)); }

}  // namespace velunor::features::screen

#pragma once

#include <functional>
#include <memory>

namespace velunor::async {
class RuntimeHandle;
}  // namespace velunor::async

namespace velunor::features::screen {

// A screen's serial queue of port calls: each job runs on the runtime's
// blocking pool, one at a time, in the order of the `run` calls, so that a
// call into the shell blocks neither the screen's task nor a worker. A job
// that answers sends its result into the screen's inbox. Copies share one
// queue; it ends once every copy is gone and what was queued has run, or when
// the runtime shuts down. A job that throws is dropped alone and the queue
// goes on.
class PortQueue {
 public:
  using Job = std::move_only_function<void()>;

  static PortQueue spawn(const async::RuntimeHandle& runtime);

  // Queues the job and returns at once; on an ended queue the job is dropped
  // unrun, at once, with what it captured.
  void run(Job job) const;

 private:
  struct Channel;
  explicit PortQueue(std::shared_ptr<const Channel> channel) noexcept : channel_(std::move(channel)) {}

  std::shared_ptr<const Channel> channel_;
};

}  // namespace velunor::features::screen

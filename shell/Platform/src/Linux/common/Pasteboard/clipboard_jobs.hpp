#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

namespace VelunorPlatform::Linux {

// The main thread's calls into a clipboard connection's thread: each is
// queued and the thread woken through a pipe it polls beside its
// connection; the caller either waits for its answer (for the calls that
// need none but the server's) or is handed it on the thread, for the calls
// that wait on another program. Every job must end: each of its waits for
// another program has a deadline.
class ClipboardJobs {
 public:
  ClipboardJobs() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_ = ends[0];
      wakeWrite_ = ends[1];
    }
  }
  ~ClipboardJobs() {
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
  }
  ClipboardJobs(const ClipboardJobs&) = delete;
  ClipboardJobs& operator=(const ClipboardJobs&) = delete;

  bool ready() const noexcept { return wakeRead_ >= 0; }
  // What the thread polls to hear of a job or of the stop.
  int wakeFd() const noexcept { return wakeRead_; }

  // Runs `work` on the thread and answers what it answered.
  template <typename Work>
  auto call(Work work) -> decltype(work()) {
    using Result = decltype(work());
    std::packaged_task<Result()> task(std::move(work));
    auto answer = task.get_future();
    queue([task = std::move(task)]() mutable { task(); });
    return answer.get();
  }

  // Runs `work` on the thread and hands what it answered to `answer`
  // there, without waiting for either.
  template <typename Work, typename Answer>
  void post(Work work, Answer answer) {
    queue([work = std::move(work), answer = std::move(answer)]() mutable { answer(work()); });
  }

  // Tells the thread to stop at its next pass.
  void stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake();
  }

  // The thread's pass: the jobs queued, emptied from the queue, and the
  // wake pipe drained; none once stopped.
  std::optional<std::deque<std::move_only_function<void()>>> take() {
    char drained[64];
    while (::read(wakeRead_, drained, sizeof drained) > 0) {
    }
    std::deque<std::move_only_function<void()>> jobs;
    const std::lock_guard lock(mutex_);
    if (stopping_) return std::nullopt;
    jobs.swap(jobs_);
    return jobs;
  }

 private:
  void queue(std::move_only_function<void()> job) {
    {
      const std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake();
  }
  void wake() {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &byte, 1);
  }

  std::mutex mutex_;
  std::deque<std::move_only_function<void()>> jobs_;
  bool stopping_ = false;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
};

}  // namespace VelunorPlatform::Linux

#include "recognition/compute_pool.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "velunor/service/recognition/recogniser.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::recognition {

namespace {

// How long a thread that ran out of parts looks for the next job before it
// sleeps: the decoder's splits of one token follow each other within tens
// of microseconds, and a sleeping thread takes about as long to wake.
constexpr std::chrono::microseconds kLinger{100};

struct Job {
  const std::function<void(std::size_t)>* part = nullptr;
  std::size_t parts = 0;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
};

void relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

struct ComputePool::State {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable finished;
  std::deque<Job*> jobs;
  // Bumped whenever a job is queued, for the threads that linger.
  std::atomic<std::uint64_t> queued{0};
  int sleepers = 0;
  bool stopping = false;
  std::vector<std::thread> threads;

  // Runs part `first` of `job`, then others until none is left. The job is
  // alive while a part this thread took is not counted done: the next part
  // is taken before this one is counted.
  static void take_parts(Job& job, std::size_t first, State& state) {
    const auto parts = job.parts;
    const auto& part = *job.part;
    for (auto i = first; i < parts;) {
      part(i);
      const auto next = job.next.fetch_add(1, std::memory_order_relaxed);
      if (job.done.fetch_add(1, std::memory_order_acq_rel) + 1 == parts) {
        std::lock_guard lock(state.mutex);
        state.finished.notify_all();
      }
      i = next;
    }
  }

  void serve() {
    std::unique_lock lock(mutex);
    while (true) {
      if (stopping) return;
      if (!jobs.empty()) {
        Job* job = jobs.front();
        const auto first = job->next.fetch_add(1, std::memory_order_relaxed);
        if (first >= job->parts) {
          jobs.pop_front();
          continue;
        }
        lock.unlock();
        take_parts(*job, first, *this);
        lock.lock();
        continue;
      }
      // Nothing queued: look for a while, then sleep.
      const auto seen = queued.load(std::memory_order_acquire);
      lock.unlock();
      const auto until = std::chrono::steady_clock::now() + kLinger;
      bool more = false;
      while (!more && std::chrono::steady_clock::now() < until) {
        for (int spin = 0; spin < 64 && !more; ++spin) {
          relax();
          more = queued.load(std::memory_order_acquire) != seen;
        }
      }
      lock.lock();
      if (more || !jobs.empty() || stopping) continue;
      ++sleepers;
      work.wait(lock, [&] { return stopping || !jobs.empty(); });
      --sleepers;
    }
  }
};

ComputePool::ComputePool(int threads) : state_(std::make_shared<State>()) {
  for (int t = 1; t < std::max(1, threads); ++t)
    state_->threads.emplace_back([state = state_.get()] { state->serve(); });
}

ComputePool::~ComputePool() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->work.notify_all();
  for (auto& thread : state_->threads) thread.join();
}

int ComputePool::threads() const noexcept { return static_cast<int>(state_->threads.size()) + 1; }

void ComputePool::run(std::size_t parts, const std::function<void(std::size_t)>& part) const {
  if (parts == 0) return;
  auto& state = *state_;
  if (parts == 1 || state.threads.empty()) {
    for (std::size_t i = 0; i < parts; ++i) part(i);
    return;
  }
  Job job;
  job.part = &part;
  job.parts = parts;
  {
    std::lock_guard lock(state.mutex);
    state.jobs.push_back(&job);
    state.queued.fetch_add(1, std::memory_order_release);
    if (state.sleepers > 0) state.work.notify_all();
  }
  State::take_parts(job, job.next.fetch_add(1, std::memory_order_relaxed), state);
  // The other threads' last parts end within microseconds as a rule: the
  // caller looks for them a moment before it sleeps until they end.
  const auto until = std::chrono::steady_clock::now() + kLinger;
  while (job.done.load(std::memory_order_acquire) != parts && std::chrono::steady_clock::now() < until)
    for (int spin = 0; spin < 16; ++spin) relax();
  std::unique_lock lock(state.mutex);
  state.finished.wait(lock, [&] { return job.done.load(std::memory_order_acquire) == parts; });
  // No thread finds the job once it is off the queue.
  if (const auto found = std::find(state.jobs.begin(), state.jobs.end(), &job); found != state.jobs.end())
    state.jobs.erase(found);
}

int usable_cores() noexcept {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    if (const int count = CPU_COUNT(&allowed); count > 0) return count;
  }
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

int compute_threads(int cores) noexcept { return std::clamp(cores, 1, 4); }

int transcriptions_at_once(int cores) noexcept { return std::max(2, cores - compute_threads(cores) + 1); }

}  // namespace velunor::service::recognition

// Spawn-and-join and channel throughput of the async kit, each beside the same
// work done with plain threads and a std::mutex + std::condition_variable queue.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "velunor/async/core_runtime.hpp"
#include "velunor/async/mpsc.hpp"

namespace {

namespace asio = boost::asio;
using namespace velunor::async;

constexpr int batch = 10'000;

std::shared_ptr<CoreRuntime> runtime() {
  static auto rt = *CoreRuntime::with_workers(2, "velunor-bench");
  return rt;
}

template <typename T>
T block_on(asio::awaitable<T> task) {
  return asio::co_spawn(runtime()->handle().executor(), std::move(task), asio::use_future).get();
}

// A bounded FIFO queue over a mutex and two condition variables.
template <typename T>
class LockedQueue {
 public:
  explicit LockedQueue(std::size_t capacity) : capacity_(capacity) {}

  void push(T value) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return items_.size() < capacity_; });
    items_.push_back(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
  }

  T pop() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return !items_.empty(); });
    T value = std::move(items_.front());
    items_.pop_front();
    lock.unlock();
    not_full_.notify_one();
    return value;
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_empty_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  const std::size_t capacity_;
};

// Two worker threads taking jobs from a locked queue; "join" is a wait on a
// per-job flag under a mutex and condition variable.
class LockedPool {
 public:
  LockedPool() {
    for (int i = 0; i < 2; ++i) {
      threads_.emplace_back([this] {
        while (auto job = jobs_.pop()) (*job)();
      });
    }
  }
  ~LockedPool() {
    for (std::size_t i = 0; i < threads_.size(); ++i) jobs_.push(std::nullopt);
    for (auto& t : threads_) t.join();
  }
  void submit(std::function<void()> job) { jobs_.push(std::move(job)); }

 private:
  LockedQueue<std::optional<std::function<void()>>> jobs_{1 << 20};
  std::vector<std::thread> threads_;
};

asio::awaitable<std::int64_t> sum_all(mpsc::Receiver<int> in) {
  std::int64_t total = 0;
  while (auto item = co_await in.receive()) total += *item;
  co_return total;
}

struct Completion {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  int value = 0;
};

void BM_SpawnJoin_Kit(benchmark::State& state) {
  const RuntimeHandle& handle = runtime()->handle();
  for (auto _ : state) {
    const std::int64_t sum = block_on([](RuntimeHandle h) -> asio::awaitable<std::int64_t> {
      std::int64_t total = 0;
      for (int i = 0; i < batch; ++i) {
        total += (co_await h.spawn([](int v) -> asio::awaitable<int> { co_return v; }(i)).join()).value();
      }
      co_return total;
    }(handle));
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SpawnJoin_Kit)->UseRealTime();

void BM_SpawnJoin_MutexCondvar(benchmark::State& state) {
  LockedPool pool;
  for (auto _ : state) {
    std::int64_t total = 0;
    for (int i = 0; i < batch; ++i) {
      Completion completion;
      pool.submit([&completion, i] {
        {
          std::lock_guard lock(completion.mutex);
          completion.value = i;
          completion.done = true;
        }
        completion.done_cv.notify_one();
      });
      std::unique_lock lock(completion.mutex);
      completion.done_cv.wait(lock, [&] { return completion.done; });
      total += completion.value;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_SpawnJoin_MutexCondvar)->UseRealTime();

void BM_Channel_KitBounded(benchmark::State& state) {
  const RuntimeHandle& handle = runtime()->handle();
  const auto capacity = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto [tx, rx] = mpsc::channel<int>(capacity);
    auto producer = handle.spawn([](mpsc::Sender<int> out) -> asio::awaitable<void> {
      for (int i = 0; i < batch; ++i) (void)co_await out.send(i);
    }(std::move(tx)));
    const std::int64_t sum = block_on(sum_all(std::move(rx)));
    benchmark::DoNotOptimize(sum);
    (void)block_on(std::move(producer).join());
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_Channel_KitBounded)->Arg(1)->Arg(64)->UseRealTime();

void BM_Channel_KitUnbounded(benchmark::State& state) {
  const RuntimeHandle& handle = runtime()->handle();
  for (auto _ : state) {
    auto [tx, rx] = mpsc::unbounded_channel<int>();
    auto producer = handle.spawn([](mpsc::UnboundedSender<int> out) -> asio::awaitable<void> {
      for (int i = 0; i < batch; ++i) (void)out.send(i);
      co_return;
    }(std::move(tx)));
    const std::int64_t sum = block_on(sum_all(std::move(rx)));
    benchmark::DoNotOptimize(sum);
    (void)block_on(std::move(producer).join());
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_Channel_KitUnbounded)->UseRealTime();

void BM_Channel_MutexCondvar(benchmark::State& state) {
  const auto capacity = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    LockedQueue<std::optional<int>> queue(capacity);
    std::thread producer([&] {
      for (int i = 0; i < batch; ++i) queue.push(i);
      queue.push(std::nullopt);
    });
    std::int64_t total = 0;
    while (auto item = queue.pop()) total += *item;
    producer.join();
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_Channel_MutexCondvar)->Arg(1)->Arg(64)->Arg(1 << 20)->UseRealTime();

}  // namespace

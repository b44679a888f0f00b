#include "velunor/service/live/decoder_pool.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velunor::service::live {

namespace asio = boost::asio;

struct DecoderPool::State {
  State(recognition::RecogniserFactory make, std::size_t count, Clock time)
      : factory(std::move(make)), size(count), clock(std::move(time)), workers(count) {}

  // How a lease's recogniser keeps up with its speaker: when its first
  // audio came, how much of it is decoded and how much waits.
  struct Progress {
    std::chrono::steady_clock::time_point first;
    std::size_t decoded = 0;
    std::size_t waiting = 0;
  };

  recognition::RecogniserFactory factory;
  std::size_t size;
  Clock clock;
  asio::thread_pool workers;
  mutable std::mutex mutex;
  mutable std::condition_variable returned;
  std::vector<std::unique_ptr<recognition::Recogniser>> idle;
  std::size_t out = 0;
  std::map<const void*, Progress> progress;

  // How far the furthest behind of the recognisers with audio waiting is
  // behind its speaker beyond the most allowed; zero when none is.
  std::chrono::milliseconds behind() const {
    const auto now = clock();
    std::chrono::milliseconds most{0};
    for (const auto& [lease, held] : progress) {
      if (held.waiting == 0) continue;
      const auto decoded = std::chrono::milliseconds(held.decoded / 16);
      const auto beyond = std::chrono::ceil<std::chrono::milliseconds>(now - held.first - decoded - kMostBehind);
      most = std::max(most, beyond);
    }
    return most;
  }
  // A recogniser being made ahead of the first session.
  bool warming = false;
  std::string failure;

  void give_back(std::unique_ptr<recognition::Recogniser> recogniser) {
    std::lock_guard lock(mutex);
    if (recogniser) idle.push_back(std::move(recogniser));
    --out;
    returned.notify_all();
  }
};

// Held by the lease and by each of its queued jobs: the last of them to go
// returns the recogniser.
struct DecoderPool::Lease::Impl {
  Impl(std::shared_ptr<State> pool_state, std::unique_ptr<recognition::Recogniser> held)
      : state(std::move(pool_state)), recogniser(std::move(held)), strand(asio::make_strand(state->workers)) {}
  ~Impl() {
    {
      std::lock_guard lock(state->mutex);
      state->progress.erase(this);
    }
    state->give_back(std::move(recogniser));
  }

  std::shared_ptr<State> state;
  std::unique_ptr<recognition::Recogniser> recogniser;
  asio::strand<asio::thread_pool::executor_type> strand;
};

DecoderPool::Lease::Lease(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DecoderPool::Lease::~Lease() = default;

void DecoderPool::Lease::run(std::function<void(recognition::Recogniser&)> job, std::size_t samples) {
  if (samples > 0) {
    std::lock_guard lock(impl_->state->mutex);
    auto [held, first] = impl_->state->progress.try_emplace(impl_.get());
    if (first) held->second.first = impl_->state->clock();
    held->second.waiting += samples;
  }
  asio::post(impl_->strand, [impl = impl_, job = std::move(job), samples] {
    if (samples > 0) {
      std::size_t after = 0;
      {
        std::lock_guard lock(impl->state->mutex);
        after = impl->state->progress[impl.get()].waiting - samples;
      }
      impl->recogniser->waiting(after);
    }
    job(*impl->recogniser);
    if (samples == 0) return;
    std::lock_guard lock(impl->state->mutex);
    auto& held = impl->state->progress[impl.get()];
    held.waiting -= samples;
    held.decoded += samples;
  });
}

void DecoderPool::Lease::hurry() noexcept { impl_->recogniser->hurry(); }

DecoderPool::DecoderPool(recognition::RecogniserFactory factory, std::size_t size, Clock clock)
    : state_(std::make_shared<State>(std::move(factory), size == 0 ? 1 : size, std::move(clock))) {}

DecoderPool::~DecoderPool() { state_->workers.join(); }

std::expected<std::unique_ptr<DecoderPool::Lease>, DecoderPool::Refusal> DecoderPool::acquire() {
  std::unique_ptr<recognition::Recogniser> recogniser;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->out >= state_->size) return std::unexpected(Refusal{Shortage::exhausted, kExhaustedWait});
    if (const auto behind = state_->behind(); behind > std::chrono::milliseconds(0))
      return std::unexpected(Refusal{Shortage::behind, behind});
    // The one made ahead comes sooner than a second made now.
    state_->returned.wait(lock, [this] { return !state_->warming || !state_->idle.empty(); });
    ++state_->out;
    if (!state_->idle.empty()) {
      recogniser = std::move(state_->idle.back());
      state_->idle.pop_back();
    }
  }
  if (!recogniser) {
    // Loading a model takes a while: never under the lock.
    auto made = state_->factory();
    if (!made) {
      std::lock_guard lock(state_->mutex);
      state_->failure = made.error();
      --state_->out;
      state_->returned.notify_all();
      return std::unexpected(Refusal{Shortage::unavailable});
    }
    recogniser = std::move(*made);
  }
  return std::make_unique<Lease>(std::make_unique<Lease::Impl>(state_, std::move(recogniser)));
}

void DecoderPool::prepare(std::function<void(const std::string&)> failed) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->warming || !state_->idle.empty() || state_->out >= state_->size) return;
    state_->warming = true;
  }
  asio::post(state_->workers, [state = state_, failed = std::move(failed)] {
    auto made = state->factory();
    {
      std::lock_guard lock(state->mutex);
      state->warming = false;
      if (made) {
        state->idle.push_back(std::move(*made));
      } else {
        state->failure = made.error();
      }
      state->returned.notify_all();
    }
    if (!made && failed) failed(made.error());
  });
}

std::string DecoderPool::last_failure() const {
  std::lock_guard lock(state_->mutex);
  return state_->failure;
}

std::size_t DecoderPool::size() const noexcept { return state_->size; }

std::size_t DecoderPool::in_use() const {
  std::lock_guard lock(state_->mutex);
  return state_->out;
}

bool DecoderPool::wait_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->returned.wait_for(lock, limit, [this] { return state_->out == 0; });
}

std::size_t default_decoder_count() noexcept { return static_cast<std::size_t>(recognition::usable_cores()); }

}  // namespace velunor::service::live

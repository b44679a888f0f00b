#include "velunor/ffi/future.hpp"

#include <mutex>
#include <utility>

#include "velunor/ffi/call_frame.hpp"
#include "velunor/ffi/core_buffer.hpp"
#include "velunor/ffi/object_cell.hpp"

namespace velunor::ffi {

namespace {

// Where the work is: not started before the first poll, then running until
// it finishes; gone once completed or freed.
enum class Stage : std::uint8_t { unstarted, running, finished, gone };

// Who gets told when the future can make progress.
enum class Scheduler : std::uint8_t { empty, woken, waiting, cancelled };

struct FutureState {
  explicit FutureState(FutureStart work) : start(std::move(work)) {}

  std::mutex computation;
  Stage stage = Stage::unstarted;
  FutureStart start;
  std::move_only_function<void()> abort;
  FutureOutcome outcome;

  std::mutex scheduling;
  Scheduler scheduler = Scheduler::empty;
  CoreFutureContinuation continuation = nullptr;
  std::uint64_t data = 0;
};

FutureState& state_of(std::uint64_t future) { return object_at<FutureState>(future); }

void release_outcome(const FutureOutcome& outcome) {
  release_buffer(outcome.status.error_buf);
  release_buffer(outcome.buffer);
}

// A reference to the future for the length of one call.
class Hold {
 public:
  explicit Hold(std::uint64_t future) noexcept : future_(future) { add_reference(future); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  ~Hold() { free_handle<FutureState>(future_); }

 private:
  std::uint64_t future_;
};

// A continuation to call once the scheduler's lock is released.
struct Call {
  CoreFutureContinuation continuation = nullptr;
  std::uint64_t data = 0;
  std::int8_t result = 0;
  void operator()() const {
    if (continuation != nullptr) continuation(data, result);
  }
};

void wake(FutureState& f) {
  Call call;
  {
    std::lock_guard lock(f.scheduling);
    if (f.scheduler == Scheduler::waiting) {
      call = {f.continuation, f.data, 1};
      f.scheduler = Scheduler::empty;
    } else if (f.scheduler == Scheduler::empty) {
      f.scheduler = Scheduler::woken;
    }
  }
  call();
}

void poll(std::uint64_t future, CoreFutureContinuation continuation, std::uint64_t data) {
  Hold hold(future);
  auto& f = state_of(future);
  bool cancelled = false;
  {
    std::lock_guard lock(f.scheduling);
    cancelled = f.scheduler == Scheduler::cancelled;
  }
  if (cancelled) {
    continuation(data, 0);
    return;
  }
  FutureStart start;
  {
    std::lock_guard lock(f.computation);
    if (f.stage == Stage::unstarted) {
      f.stage = Stage::running;
      start = std::move(f.start);
    }
  }
  if (start) {
    // Started outside the lock: the work may finish before start returns.
    auto abort = start(FutureCompletion(future));
    std::unique_lock lock(f.computation);
    if (f.stage == Stage::gone) {
      lock.unlock();
      if (abort) abort();
    } else {
      f.abort = std::move(abort);
    }
  }
  bool ready = false;
  {
    std::lock_guard lock(f.computation);
    ready = f.stage == Stage::finished || f.stage == Stage::gone;
  }
  if (ready) {
    continuation(data, 0);
    return;
  }
  Call call;
  {
    std::lock_guard lock(f.scheduling);
    switch (f.scheduler) {
      case Scheduler::empty:
        f.scheduler = Scheduler::waiting;
        f.continuation = continuation;
        f.data = data;
        break;
      case Scheduler::woken:
        f.scheduler = Scheduler::empty;
        call = {continuation, data, 1};
        break;
      case Scheduler::cancelled:
        call = {continuation, data, 0};
        break;
      case Scheduler::waiting:
        // A second poll before the first was told: the first is told now.
        call = {f.continuation, f.data, 1};
        f.continuation = continuation;
        f.data = data;
        break;
    }
  }
  call();
}

// The outcome for complete: the value with the status untouched, or the
// failure's status, or code 3 when there is nothing (yet) to take.
FutureOutcome complete(std::uint64_t future, CoreCallStatus* status) {
  auto& f = state_of(future);
  FutureOutcome taken;
  bool finished = false;
  std::move_only_function<void()> abort;
  {
    std::lock_guard lock(f.computation);
    if (f.stage == Stage::finished) {
      taken = std::exchange(f.outcome, FutureOutcome{});
      finished = true;
    } else if (f.stage == Stage::running) {
      abort = std::move(f.abort);
    }
    f.stage = Stage::gone;
  }
  if (abort) abort();
  if (finished && taken.status.code == 0) return taken;
  *status = finished ? taken.status : CoreCallStatus{3, empty_buffer()};
  return FutureOutcome{{0, empty_buffer()}, 0, empty_buffer()};
}

void free_future(std::uint64_t future) {
  auto& f = state_of(future);
  Call call;
  {
    std::lock_guard lock(f.scheduling);
    if (f.scheduler == Scheduler::waiting) call = {f.continuation, f.data, 0};
    f.scheduler = Scheduler::cancelled;
  }
  call();
  std::move_only_function<void()> abort;
  FutureOutcome dropped;
  {
    std::lock_guard lock(f.computation);
    if (f.stage == Stage::running) abort = std::move(f.abort);
    if (f.stage == Stage::finished) dropped = std::exchange(f.outcome, FutureOutcome{});
    f.stage = Stage::gone;
  }
  if (abort) abort();
  release_outcome(dropped);
  free_handle<FutureState>(future);
}

}  // namespace

FutureCompletion::FutureCompletion(std::uint64_t future) noexcept : future_(future) { add_reference(future); }

FutureCompletion::FutureCompletion(FutureCompletion&& other) noexcept : future_(std::exchange(other.future_, 0)) {}

FutureCompletion::~FutureCompletion() {
  if (future_ == 0) return;
  // Work dropped before it finished (its runtime shut down before it ran)
  // still ends its future as a failure: the shell would otherwise wait on it
  // for ever.
  FutureOutcome outcome;
  outcome.status = panic_failure("the core's runtime dropped the call's work before it finished").status;
  std::move(*this).finish(outcome);
}

void FutureCompletion::finish(FutureOutcome outcome) && {
  const auto future = std::exchange(future_, 0);
  auto& f = state_of(future);
  {
    std::unique_lock lock(f.computation);
    if (f.stage == Stage::running) {
      f.outcome = outcome;
      f.stage = Stage::finished;
    } else {
      lock.unlock();
      release_outcome(outcome);
    }
  }
  wake(f);
  free_handle<FutureState>(future);
}

std::uint64_t make_future(FutureStart start) { return emplace_handle<FutureState>(std::move(start)); }

}  // namespace velunor::ffi

using velunor::ffi::complete;
using velunor::ffi::free_future;
using velunor::ffi::poll;

extern "C" void velunor_ffi_future_poll_i8(uint64_t future, CoreFutureContinuation continuation, uint64_t data) {
  poll(future, continuation, data);
}
extern "C" void velunor_ffi_future_poll_core_buffer(uint64_t future, CoreFutureContinuation continuation,
                                                    uint64_t data) {
  poll(future, continuation, data);
}
extern "C" void velunor_ffi_future_poll_void(uint64_t future, CoreFutureContinuation continuation, uint64_t data) {
  poll(future, continuation, data);
}

extern "C" int8_t velunor_ffi_future_complete_i8(uint64_t future, CoreCallStatus* status) {
  return complete(future, status).byte;
}
extern "C" CoreBuffer velunor_ffi_future_complete_core_buffer(uint64_t future, CoreCallStatus* status) {
  return complete(future, status).buffer;
}
extern "C" void velunor_ffi_future_complete_void(uint64_t future, CoreCallStatus* status) {
  (void)complete(future, status);
}

extern "C" void velunor_ffi_future_free_i8(uint64_t future) { free_future(future); }
extern "C" void velunor_ffi_future_free_core_buffer(uint64_t future) { free_future(future); }
extern "C" void velunor_ffi_future_free_void(uint64_t future) { free_future(future); }

#include "velunor/ffi/call_frame.hpp"

#include <exception>
#include <string>

#include "velunor/async/stop_process.hpp"
#include "velunor/async/task.hpp"
#include "velunor/ffi/callback.hpp"

namespace velunor::ffi {

using async::stop_process;

EntryFailure argument_failure(std::string_view argument, const LiftError& error) {
  return panic_failure("Failed to convert arg '" + std::string(argument) + "':\n" + error.display());
}

EntryFailure panic_failure(std::string_view message) { return EntryFailure{CoreCallStatus{2, lower_text(message)}}; }

namespace detail {

void report(CoreCallStatus* status, EntryFailure failure) noexcept {
  if (status == nullptr) {
    release_buffer(failure.status.error_buf);
    stop_process("an exported call failed without a status to report it");
  }
  *status = failure.status;
}

EntryFailure caught_failure() noexcept {
  try {
    throw;
  } catch (const std::exception& error) {
    return panic_failure(error.what());
  } catch (...) {
    return panic_failure("Unknown panic!");
  }
}

boost::asio::awaitable<void> run_work(FutureCompletion done, boost::asio::awaitable<FutureOutcome> work) {
  FutureOutcome outcome;
  try {
    outcome = co_await std::move(work);
  } catch (...) {
    outcome.status = caught_failure().status;
  }
  std::move(done).finish(outcome);
}

namespace {

// A failure waiting in an unpolled future: released if the future is freed
// before its first poll.
class HeldFailure {
 public:
  explicit HeldFailure(EntryFailure failure) noexcept : failure_(failure) {}
  HeldFailure(HeldFailure&& other) noexcept : failure_(other.take()) {}
  HeldFailure& operator=(HeldFailure&&) = delete;
  ~HeldFailure() { release_buffer(failure_.status.error_buf); }
  EntryFailure take() noexcept { return std::exchange(failure_, EntryFailure{CoreCallStatus{0, {0, 0, nullptr}}}); }

 private:
  EntryFailure failure_;
};

}  // namespace

std::uint64_t failed_future(EntryFailure failure) {
  return make_future([held = HeldFailure(failure)](FutureCompletion done) mutable -> std::move_only_function<void()> {
    FutureOutcome outcome;
    outcome.status = held.take().status;
    std::move(done).finish(outcome);
    return {};
  });
}

std::uint64_t working_future(AsyncWork<FutureOutcome> work) {
  return make_future([work = std::move(work)](FutureCompletion done) mutable -> std::move_only_function<void()> {
    auto task =
        std::make_shared<async::JoinHandle<void>>(work.runtime.spawn(run_work(std::move(done), std::move(work.work))));
    return [task] { task->abort(); };
  });
}

}  // namespace detail

}  // namespace velunor::ffi

#include "velunor/audio/capture/queue.hpp"

#include <algorithm>

#include "velunor/audio/broken_invariant.hpp"

namespace velunor::audio::capture {

Registered::~Registered() {
  if (auto queue = queue_.lock()) queue->withdraw(number_);
}

boost::asio::awaitable<void> Registered::woken() const {
  // A waiter dropped unsent wakes the pump just the same.
  (void)co_await woken_.receive();
}

std::shared_ptr<UnsentAudioQueue> UnsentAudioQueue::create(capture::ProtocolLimits limits) {
  return std::make_shared<UnsentAudioQueue>(limits);
}

Admission UnsentAudioQueue::admit_deferred(std::uint64_t bytes, std::vector<framing::AudioChunk> chunks) {
  const std::lock_guard lock(mutex_);
  if (!std::holds_alternative<UnsentAudioState::Open>(state_.value)) {
    return {AdmitAnswer{AdmitAnswer::Closed{}}, std::nullopt};
  }
  ledger_.admitted_bytes += bytes;
  const std::uint64_t unsent = ledger_.unsent();
  auto check = limits_.check_unsent_audio(unsent);
  if (!check) {
    return {AdmitAnswer{AdmitAnswer::CheckFailed{check.error()}}, std::nullopt};
  }
  if (!*check) {
    peak_unsent_bytes_ = std::max(peak_unsent_bytes_, unsent);
    for (auto& chunk : chunks) chunks_.push_back(std::move(chunk));
    return {AdmitAnswer{AdmitAnswer::Admitted{}}, chunks_.empty() ? std::nullopt : take_waiter_locked()};
  }
  SessionFailure failure = **check;
  auto waiter = settle_locked(UnsentAudioState{UnsentAudioState::Overflowed{failure}});
  return {AdmitAnswer{AdmitAnswer::Overflowed{std::move(failure)}}, std::move(waiter)};
}

std::optional<QueueWaiter> UnsentAudioQueue::settle_locked(UnsentAudioState state) {
  state_ = std::move(state);
  chunks_.clear();
  in_flight_.reset();
  ledger_.discard_rest();
  return take_waiter_locked();
}

void UnsentAudioQueue::handed_over(std::uint64_t sequence, std::uint64_t bytes) {
  const std::lock_guard lock(mutex_);
  if (!still_sending_locked()) {
    return;
  }
  if (!in_flight_ || in_flight_->first != sequence) broken_invariant("a chunk handed over that was not taken");
  in_flight_.reset();
  if (bytes > ledger_.unsent()) broken_invariant("more handed over than was unsent");
  ledger_.handed_over_bytes += bytes;
}

std::optional<QueueWaiter> UnsentAudioQueue::finish_deferred(capture::CaptureEndedBy ended_by) {
  const std::lock_guard lock(mutex_);
  if (!std::holds_alternative<UnsentAudioState::Open>(state_.value)) return std::nullopt;
  state_ = UnsentAudioState{UnsentAudioState::Finished{ended_by}};
  return take_waiter_locked();
}

std::optional<QueueWaiter> UnsentAudioQueue::fail_deferred(const capture::AudioCaptureFailure& failure) {
  const std::lock_guard lock(mutex_);
  if (!still_sending_locked()) {
    return std::nullopt;
  }
  return settle_locked(UnsentAudioState{UnsentAudioState::Failed{failure}});
}

std::optional<QueueWaiter> UnsentAudioQueue::discard_deferred() {
  const std::lock_guard lock(mutex_);
  if (!still_sending_locked()) {
    return std::nullopt;
  }
  return settle_locked(UnsentAudioState{UnsentAudioState::Discarded{}});
}

UnsentAudioSnapshot UnsentAudioQueue::snapshot() const {
  const std::lock_guard lock(mutex_);
  return UnsentAudioSnapshot{
      .state = state_,
      .unsent_bytes = ledger_.unsent(),
      .pending_chunks = chunks_.size() + (in_flight_ ? 1U : 0U),
      .peak_unsent_bytes = peak_unsent_bytes_,
      .handed_over_bytes = ledger_.handed_over_bytes,
      .in_flight = in_flight_.has_value(),
  };
}

bool UnsentAudioQueue::still_sending_locked() const {
  return std::holds_alternative<UnsentAudioState::Open>(state_.value) ||
         std::holds_alternative<UnsentAudioState::Finished>(state_.value);
}

std::optional<QueueWaiter> UnsentAudioQueue::take_waiter_locked() {
  if (!waiter_) return std::nullopt;
  std::optional<QueueWaiter> waiter(std::move(waiter_->second));
  waiter_.reset();
  return waiter;
}

UnsentAudioQueue::Take UnsentAudioQueue::take() {
  const std::lock_guard lock(mutex_);
  if (in_flight_ || waiter_) broken_invariant("one consumer, one chunk at a time");
  if (!chunks_.empty()) {
    framing::AudioChunk chunk = std::move(chunks_.front());
    chunks_.pop_front();
    in_flight_.emplace(chunk.sequence, chunk.bytes.size());
    return chunk;
  }
  if (std::holds_alternative<UnsentAudioState::Open>(state_.value)) {
    auto [sender, receiver] = async::oneshot::channel<std::monostate>();
    const std::uint64_t number = ++registrations_;
    waiter_.emplace(number, QueueWaiter(std::move(sender)));
    return Registered(weak_from_this(), number, std::move(receiver));
  }
  return Settled{};
}

void UnsentAudioQueue::withdraw(std::uint64_t number) {
  std::optional<QueueWaiter> dropped;
  const std::lock_guard lock(mutex_);
  if (waiter_ && waiter_->first == number) {
    dropped.emplace(std::move(waiter_->second));
    waiter_.reset();
  }
}

}  // namespace velunor::audio::capture

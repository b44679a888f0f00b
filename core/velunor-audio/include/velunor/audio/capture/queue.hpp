#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <velunor/async/oneshot.hpp>

#include "velunor/audio/capture/types.hpp"
#include "velunor/audio/framing/chunk.hpp"
#include "velunor/audio/capture/ledger.hpp"
#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::audio::capture {

using protocol::generated::SessionFailure;

// Where an unsent-audio queue stands. Nothing leads back to Open.
struct UnsentAudioState {
  struct Open {
    friend bool operator==(const Open&, const Open&) = default;
  };
  // The capture ended normally; what is left is still to be sent.
  struct Finished {
    capture::CaptureEndedBy ended_by;
    friend bool operator==(const Finished&, const Finished&) = default;
  };
  struct Failed {
    capture::AudioCaptureFailure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  struct Discarded {
    friend bool operator==(const Discarded&, const Discarded&) = default;
  };
  // More audio waited unsent than the protocol allows.
  struct Overflowed {
    SessionFailure failure;
    friend bool operator==(const Overflowed&, const Overflowed&) = default;
  };
  std::variant<Open, Finished, Failed, Discarded, Overflowed> value;
  friend bool operator==(const UnsentAudioState&, const UnsentAudioState&) = default;
};

struct UnsentAudioSnapshot {
  UnsentAudioState state;
  std::uint64_t unsent_bytes = 0;
  std::uint64_t pending_chunks = 0;  // waiting, plus the one in flight
  std::uint64_t peak_unsent_bytes = 0;
  std::uint64_t handed_over_bytes = 0;
  bool in_flight = false;
};

// The pump's waiting registration, handed back by the queue to whoever changed
// it, to be woken once that caller holds no lock any more.
class QueueWaiter {
 public:
  explicit QueueWaiter(async::oneshot::Sender<std::monostate> wake) noexcept : wake_(std::move(wake)) {}
  void wake() { (void)wake_.send(std::monostate{}); }

 private:
  async::oneshot::Sender<std::monostate> wake_;
};

// Wakes the waiter if there is one.
inline void wake(std::optional<QueueWaiter>& waiter) {
  if (waiter) waiter->wake();
}

struct AdmitAnswer {
  struct Admitted {};
  // The queue no longer accepts audio.
  struct Closed {};
  struct Overflowed {
    SessionFailure failure;
  };
  // The limit check could not build its failure.
  struct CheckFailed {
    protocol::runtime::DecodeError error;
  };
  std::variant<Admitted, Closed, Overflowed, CheckFailed> value;
};

struct Admission {
  AdmitAnswer answer;
  std::optional<QueueWaiter> waiter;
};

class UnsentAudioQueue;

// The pump's wait for audio; dropping it withdraws the registration.
class Registered {
 public:
  Registered(std::weak_ptr<UnsentAudioQueue> queue, std::uint64_t number,
             async::oneshot::Receiver<std::monostate> woken) noexcept
      : queue_(std::move(queue)), number_(number), woken_(std::move(woken)) {}
  Registered(Registered&&) noexcept = default;
  Registered& operator=(Registered&&) = delete;
  ~Registered();
  // Completes when the queue wakes the pump (or drops its waiter).
  boost::asio::awaitable<void> woken() const;
  std::uint64_t number() const noexcept { return number_; }

 private:
  std::weak_ptr<UnsentAudioQueue> queue_;
  std::uint64_t number_;
  async::oneshot::Receiver<std::monostate> woken_;
};

// The audio of one attempt waiting to be sent: the capture admits chunks on
// the audio thread, one pump takes them one at a time. It bounds what may wait
// unsent by the protocol's unsent-audio limit. Operations that can wake the
// pump hand the waiter back instead of waking it.
class UnsentAudioQueue : public std::enable_shared_from_this<UnsentAudioQueue> {
 public:
  static std::shared_ptr<UnsentAudioQueue> create(capture::ProtocolLimits limits = {});

  // `bytes` is 2 × the 16 kHz samples framed by the call that made `chunks`.
  Admission admit_deferred(std::uint64_t bytes, std::vector<framing::AudioChunk> chunks);
  // After a successful send of the chunk taken by the pump.
  void handed_over(std::uint64_t sequence, std::uint64_t bytes);
  std::optional<QueueWaiter> finish_deferred(capture::CaptureEndedBy ended_by);
  std::optional<QueueWaiter> fail_deferred(const capture::AudioCaptureFailure& failure);
  std::optional<QueueWaiter> discard_deferred();
  UnsentAudioSnapshot snapshot() const;

  // What the one consumer gets next: a chunk (now in flight), a registration
  // to wait on while the queue is open and empty, or nothing more to take.
  struct Settled {};
  using Take = std::variant<framing::AudioChunk, Registered, Settled>;
  Take take();

  explicit UnsentAudioQueue(capture::ProtocolLimits limits) noexcept : limits_(limits) {}

 private:
  friend class Registered;
  void withdraw(std::uint64_t number);
  // Under the lock: empties the queue into the given settled state.
  std::optional<QueueWaiter> settle_locked(UnsentAudioState state);
  // Under the lock: Open or Finished, where chunks are still taken and sent.
  bool still_sending_locked() const;
  std::optional<QueueWaiter> take_waiter_locked();

  mutable std::mutex mutex_;
  UnsentAudioState state_{UnsentAudioState::Open{}};
  std::deque<framing::AudioChunk> chunks_;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> in_flight_;
  std::optional<std::pair<std::uint64_t, QueueWaiter>> waiter_;
  std::uint64_t registrations_ = 0;
  capture::ProtocolLimits limits_;
  ByteLedger ledger_;
  std::uint64_t peak_unsent_bytes_ = 0;
};

}  // namespace velunor::audio::capture

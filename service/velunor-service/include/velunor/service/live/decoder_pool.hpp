#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "velunor/service/recognition/recogniser.hpp"

namespace velunor::service::live {

// The recognisers of the live sessions and the worker threads that run
// them: one recogniser per session, at most `size` at once (one per core by
// default), made when first needed and kept for the next session. Decoding
// runs on the workers, never on the server's thread. A new session is
// turned away while a session's recogniser, with audio still to decode, is
// further behind its speaker than `kMostBehind` (it has decoded less audio
// than the time since its first came, by more than that): the recognisers
// are not keeping up with the speakers, and one more would only make every
// answer later.
class DecoderPool {
 public:
  // One session's recogniser, with its jobs run one after another.
  class Lease {
   public:
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    // Runs the job on a worker after the lease's earlier jobs. The lease
    // goes back to the pool once it is dropped and its jobs have run.
    // `samples` is the audio the job hands the recogniser, counted as
    // waiting until the job has run.
    void run(std::function<void(recognition::Recogniser&)> job, std::size_t samples = 0);
    // Tells the recogniser at once, beside its running job, that the
    // utterance's audio has ended (Recogniser::hurry).
    void hurry() noexcept;

    struct Impl;
    explicit Lease(std::unique_ptr<Impl> impl);

   private:
    std::shared_ptr<Impl> impl_;
  };

  enum class Shortage : std::uint8_t { exhausted, behind, unavailable };

  // Why no recogniser was given, and how long the one who asked had best
  // wait before asking again (zero when waiting will not help).
  struct Refusal {
    Shortage shortage;
    std::chrono::milliseconds wait{0};
  };

  // The wait after `exhausted`: every recogniser is held by a dictation
  // under way, and the first of them to end frees one. A spoken message
  // takes a few seconds and a session holds its recogniser about that long
  // plus its final words, so the soonest of several ends in about half of
  // one: two seconds. Shorter only brings the person back to the same
  // refusal; much longer keeps them from a recogniser that is free again.
  static constexpr std::chrono::milliseconds kExhaustedWait{2'000};

  // How far a session's recogniser may fall behind its speaker before new
  // sessions are turned away; one that keeps up is behind by at most a
  // phrase's transcription.
  static constexpr std::chrono::milliseconds kMostBehind{2'000};

  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // `clock` tells how far the recognisers are behind: a test's own, where
  // the machine's speed must not decide it.
  DecoderPool(
      recognition::RecogniserFactory factory, std::size_t size,
      Clock clock = [] { return std::chrono::steady_clock::now(); });
  ~DecoderPool();
  DecoderPool(const DecoderPool&) = delete;
  DecoderPool& operator=(const DecoderPool&) = delete;

  // A recogniser for one session: none when every one is taken
  // (`exhausted`, to wait `kExhaustedWait`), when a session's recogniser is
  // further behind its speaker than the most (`behind`, to wait as long as
  // the furthest is behind beyond the most, about what its catching up
  // takes), or when none can be made (`unavailable`, logged by the caller
  // with `last_failure`).
  std::expected<std::unique_ptr<Lease>, Refusal> acquire();
  // Makes one recogniser on a worker now, so that the first session does
  // not wait for a model to load; a session that comes meanwhile waits for
  // that one. Nothing when one is idle or being made. When it cannot be
  // made, `failed` hears why, on the worker.
  void prepare(std::function<void(const std::string&)> failed = {});
  std::string last_failure() const;

  std::size_t size() const noexcept;
  // Leases not yet back in the pool.
  std::size_t in_use() const;
  // Waits until no lease is out; false when some still are after `limit`.
  bool wait_idle(std::chrono::milliseconds limit) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// One recogniser per core.
std::size_t default_decoder_count() noexcept;

}  // namespace velunor::service::live

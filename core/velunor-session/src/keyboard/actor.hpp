#pragma once

#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/task.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/live/dictation_session.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/session/keyboard/dictation.hpp"
#include "velunor/session/keyboard/keyboard_audio.hpp"
#include "velunor/session/keyboard/trace.hpp"
#include "velunor/protocol/one_of.hpp"

namespace velunor::session::keyboard {

namespace detail {

// What the actor handles, one at a time in arrival order. The inputs of the
// actor's own tasks carry the number of the attempt they belong to, and a
// timer's also its generation, so that one of an older attempt or an older
// timer is known and ignored.
struct Input {
  struct Start {
    KeyboardOpening opening;
  };
  struct Push {
    std::vector<std::uint8_t> audio;
  };
  struct Stop {
    KeyboardStopReason reason;
  };
  struct Settle {
    KeyboardInsertOutcome outcome;
  };
  struct Note {
    KeyboardNote note;
  };
  struct Close {};
  struct Opened {
    std::uint64_t attempt = 0;
    std::expected<std::pair<client::live::DictationSession, protocol::generated::SessionId>, client::error::ClientError>
        result;
  };
  // One item of the session's events; none for the end of the stream.
  struct Event {
    std::uint64_t attempt = 0;
    std::optional<client::live::DictationItem> item;
  };
  struct FirstFrame {
    std::uint64_t attempt = 0;
    async::Duration at;
  };
  struct Timer {
    std::uint64_t attempt = 0;
    std::uint64_t generation = 0;
    std::uint8_t kind = 0;
  };
  velunor::protocol::OneOf<Start, Push, Stop, Settle, Note, Close, Opened, Event, FirstFrame, Timer> value;
};

using Inbox = async::mpsc::UnboundedSender<Input>;
using WeakInbox = async::mpsc::WeakUnboundedSender<Input>;

// Posts from one of the actor's tasks; dropped once the actor has gone.
void deliver(const WeakInbox& inbox, Input input);

}  // namespace detail

// What the actor sends to an attempt's stream task: a chunk of audio, or the
// end of the audio.
struct Uplink {
  struct End {};
  std::variant<std::vector<std::uint8_t>, End> value;
};

// Writes each chunk as an audio frame, then the end of audio; ends at its
// first failure, or when the uplink closes. Tells the actor when the first
// frame was written.
boost::asio::awaitable<void> stream(client::live::DictationSession session, async::mpsc::Receiver<Uplink> uplink,
                                    std::shared_ptr<std::atomic<std::uint64_t>> sent,
                                    std::shared_ptr<const async::ClientClock> clock, detail::WeakInbox inbox,
                                    std::uint64_t attempt);

// Hands every item of the session's events to the actor, up to the first
// failure or the end.
boost::asio::awaitable<void> read(client::live::DictationEvents events, detail::WeakInbox inbox, std::uint64_t attempt);

// The bounds of one attempt, derived once from the protocol limits.
struct KeyboardLimits {
  // Bytes of mono 16 kHz 16-bit audio per second.
  static constexpr std::uint64_t kBytesPerSecond = 32000;
  // 300 ms: less is not worth a dictation.
  static constexpr std::uint64_t kMinimumAudioBytes = 9600;

  std::uint64_t max_audio_bytes = 0;
  std::uint64_t max_unsent_bytes = 0;
  async::Duration attempt_limit;

  static KeyboardLimits of(const protocol::generated::constants::ProtocolLimits& limits);
};

// The one actor behind a KeyboardDictation.
class Actor {
 public:
  Actor(KeyboardDictationSetup setup, detail::WeakInbox self, async::watch::Sender<bool> closed);

  static boost::asio::awaitable<void> run(std::unique_ptr<Actor> actor, async::mpsc::Receiver<detail::Input> inbox);

 private:
  enum class Phase : std::uint8_t { listening, stopping, delivered };

  struct Slot {
    async::JoinHandle<void> task;
    std::uint64_t generation = 0;
    std::uint8_t kind = 0;
  };

  struct Attempt {
    std::vector<std::vector<std::uint8_t>> pending_chunks;
    KeyboardAudio audio;
    // The marks the attempt's trace is made of.
    KeyboardAttemptMarks marks;
    std::optional<protocol::generated::ActionId> action_id;
    std::optional<Slot> limit_slot;
    std::optional<Slot> deadline_slot;
    std::optional<Slot> footprint_slot;
    std::shared_ptr<std::atomic<std::uint64_t>> sent_bytes = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t number = 0;
    std::optional<async::JoinHandle<void>> start_task;
    std::optional<client::live::DictationSession> session;
    std::optional<async::mpsc::UnboundedSender<Uplink>> uplink;
    std::uint64_t queued_bytes = 0;
    bool end_pending = false;
    Phase phase = Phase::listening;

    explicit Attempt(std::uint64_t cap) : audio(cap) {}
    // Cancels the three timers and the start task.
    void disarm();
    // Since the start, or none before it.
    async::Duration since(async::Duration now) const;
  };

  // A session kept for a while after its action result went out.
  struct Lingering {
    client::live::DictationSession session;
    async::JoinHandle<void> task;
    async::oneshot::Receiver<bool> result_sent;
  };

  void handle(detail::Input::Start& input);
  void handle(detail::Input::Push& input);
  void handle(detail::Input::Stop& input) { stop(input.reason); }
  void handle(detail::Input::Settle& input) { settle(input.outcome); }
  void handle(detail::Input::Note& input) { notes_.add(input.note); }
  void handle(detail::Input::Opened& input);
  void handle(detail::Input::Event& input);
  void handle(detail::Input::FirstFrame& input);
  void handle(detail::Input::Timer& input);

  void stop(KeyboardStopReason reason);
  void settle(KeyboardInsertOutcome outcome);
  void accepted(Attempt& attempt);
  void planned(const protocol::generated::ActionPlanned& plan, async::Duration now);
  void end(KeyboardDictationEvent event);
  void linger(client::live::DictationSession session, std::optional<protocol::generated::ActionResult> result);
  boost::asio::awaitable<void> shut();

  // The attempt of that number, if it is the current one.
  Attempt* current(std::uint64_t number);
  // Chunks made by the audio go to the uplink once there is one, else wait.
  void route(Attempt& attempt, std::vector<std::vector<std::uint8_t>>& chunks);
  void arm(std::optional<Slot>& slot, std::uint8_t kind, async::Duration after);
  void deadline(std::uint8_t kind, std::uint64_t seconds);
  void tell(KeyboardDictationEvent event);
  // Builds the trace of an attempt just taken from the actor, with the notes
  // gathered so far, and uploads it on a task of its own.
  void send_trace(const Attempt& attempt, std::optional<KeyboardInsertion> insertion);

  KeyboardDictationSetup setup_;
  KeyboardLimits limits_;
  std::optional<Attempt> attempt_;
  KeyboardTraceNotes notes_;
  std::vector<Lingering> lingering_;
  std::vector<async::JoinHandle<void>> trace_sends_;
  std::uint64_t attempts_ = 0;
  std::uint64_t generations_ = 0;
  detail::WeakInbox self_;
  async::watch::Sender<bool> closed_;
};

}  // namespace velunor::session::keyboard

#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/dictation_traces/trace_sending.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/protocol/generated/constants.hpp"
#include "velunor/session/keyboard/values.hpp"
#include "velunor/session/keyboard/note.hpp"
#include "velunor/session/keyboard/ports.hpp"
#include "velunor/session/reliability/client_facts.hpp"

// The phone keyboard extension's dictation: one attempt at a time, from its
// start for the focused field through the pushed audio and the stop to the
// extension's report of what became of the text, run by an actor of its own.
namespace velunor::session::keyboard {

// What the dictation is built over, in this order.
struct KeyboardDictationSetup {
  // Where the actor and every task of an attempt run.
  async::RuntimeHandle runtime;
  // Stamped on the attempts' traces.
  reliability::ReliabilityClientFacts facts;
  // The keyboard's live client, which signs with the keyboard key.
  client::live::DictationClient live;
  std::shared_ptr<client::dictation_traces::DictationTraceSending> traces;
  std::shared_ptr<const async::ClientClock> clock;
  std::shared_ptr<const async::WallClock> wall_clock;
  std::shared_ptr<KeyboardDictationObserver> observer;
  std::shared_ptr<KeyboardFootprint> footprint;
  std::shared_ptr<KeyboardDiagnosticsSource> diagnostics;
  // Of which the dictation limit and the unsent-audio limit bound an attempt.
  protocol::generated::constants::ProtocolLimits limits;
};

namespace detail {
struct Input;
}  // namespace detail

// The handle of the actor. Every operation only posts to the actor's inbox
// and returns at once, from any thread; once the actor has ended they do
// nothing. Copies share one actor.
class KeyboardDictation {
 public:
  // Spawns the actor on the setup's runtime.
  static KeyboardDictation make(KeyboardDictationSetup setup);

  void start(KeyboardOpening opening) const;
  // Mono 16 kHz signed 16-bit little-endian PCM.
  void push(std::vector<std::uint8_t> audio) const;
  void stop(KeyboardStopReason reason) const;
  void settle(KeyboardInsertOutcome outcome) const;
  void note(KeyboardNote note) const;
  // Ends a running attempt without a word to the observer, lets settled
  // sessions finish sending their result, and ends the actor.
  void close() const;

  // Completes once the actor has finished shutting down.
  boost::asio::awaitable<void> closed() const;

 private:
  KeyboardDictation(async::mpsc::UnboundedSender<detail::Input> inbox, async::watch::Receiver<bool> closed);

  std::shared_ptr<async::mpsc::UnboundedSender<detail::Input>> inbox_;
  async::watch::Receiver<bool> closed_;
};

}  // namespace velunor::session::keyboard

#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/features/bar/host/bar_ports.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/keyboard/keyboard_model.hpp"
#include "velunor/features/keyboard/keyboard_ports.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/session/session/handle.hpp"

namespace velunor::features::keyboard::host {

// What travels through the keyboard's link, in order.
struct Pumped {
  struct Input {
    KeyboardInput input;
  };
  // The key's screen was left; the extension's time to finish comes along.
  struct Finish {
    std::shared_ptr<KeyboardFinishTime> responder;
  };
  // The held time runs out. `done` is let go of once the session has wound
  // up, or at once when `sequence` is not the held time's.
  struct Expired {
    std::shared_ptr<std::promise<void>> done;
    std::uint64_t sequence = 0;
  };
  struct Drain {
    async::oneshot::Sender<std::monostate> reply;
  };
  std::variant<Input, Finish, Expired, Drain> value;
};

// The screen's input: the link's items, the first two stamped with the
// stored choices read for them.
struct KeyboardStamped {
  struct Input {
    KeyboardInput input;
    KeyboardLocalValues local;
  };
  struct Finish {
    std::shared_ptr<KeyboardFinishTime> responder;
    KeyboardLocalValues local;
  };
  using Expired = Pumped::Expired;
  using Drain = Pumped::Drain;
  std::variant<Input, Finish, Expired, Drain> value;
};

// The session's route into the keyboard and the keyboard's own presses,
// usable from any thread; microphone levels never come this way. Every copy keeps the link open; sending never
// blocks, and into an ended link drops the input.
class KeyboardLink {
 public:
  explicit KeyboardLink(async::mpsc::UnboundedSender<Pumped> pump) noexcept : pump_(std::move(pump)) {}

  void send(bar::BarInput input) const;
  void input(KeyboardInput input) const;
  // Completes once every input sent before it was reduced and every port
  // call it caused has run; at once when the link has ended.
  boost::asio::awaitable<void> drained() const;

 private:
  async::mpsc::UnboundedSender<Pumped> pump_;
};

// Handed to the extension with a held finish time; told when that time runs
// out. Holds the link only weakly, so it never keeps the keyboard alive.
class KeyboardFinishExpiry {
 public:
  KeyboardFinishExpiry(async::mpsc::WeakUnboundedSender<Pumped> pump, std::uint64_t sequence,
                       std::shared_ptr<const async::ClientClock> clock, async::RuntimeHandle runtime) noexcept
      : pump_(std::move(pump)), sequence_(sequence), clock_(std::move(clock)), runtime_(std::move(runtime)) {}

  // Passes the run-out to the session and blocks the calling thread until
  // the session has wound up, or for half a second of the core's clock at
  // most. Returns at once when the keyboard has gone or the time is no
  // longer the held one. Takes no lock of the screen.
  void expired() const;

  std::uint64_t sequence() const noexcept { return sequence_; }

 private:
  async::mpsc::WeakUnboundedSender<Pumped> pump_;
  std::uint64_t sequence_;
  std::shared_ptr<const async::ClientClock> clock_;
  async::RuntimeHandle runtime_;
};

// The keyboard's ports, all required.
struct KeyboardPorts {
  std::shared_ptr<KeyboardLocal> local;
  std::shared_ptr<KeyboardPresses> presses;
  std::shared_ptr<session::TriggerListener> trigger;
  std::shared_ptr<KeyboardOutOfTime> out_of_time;
  std::shared_ptr<bar::host::BarSounds> sounds;
  std::shared_ptr<bar::host::BarRecoveryWords> recovery;
  std::shared_ptr<bar::host::BarAttemptEnds> attempt_ends;
  // The timers and the expiry's limit run on it.
  std::shared_ptr<const async::ClientClock> clock;
};

// The keyboard as a screen: the model, its ports and timers, and the finish
// time the extension holds while a dictation is being finished. Port calls
// run on the keyboard's port queue in the order the effects were listed.
class KeyboardScreen {
 public:
  using Input = KeyboardStamped;
  using State = KeyboardState;

  KeyboardScreen(bool set_up, KeyboardPorts ports, screen::PortQueue queue,
                 async::mpsc::WeakUnboundedSender<Pumped> pump, async::RuntimeHandle runtime);
  KeyboardScreen(KeyboardScreen&& other) noexcept;
  KeyboardScreen& operator=(KeyboardScreen&&) = delete;
  // Aborts the timers and releases a held finish time.
  ~KeyboardScreen();

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return KeyboardState{.frame = model_.frame(), .generation = 1}; }

 private:
  struct Held {
    std::uint64_t sequence = 0;
    std::shared_ptr<KeyboardFinishTime> responder;
  };

  void run(const KeyboardEffect& effect);
  void run_bar(const bar::BarEffect& effect);

  KeyboardModel model_;
  async::RuntimeHandle runtime_;
  std::vector<std::pair<KeyboardTimer, async::JoinHandle<void>>> timers_;
  KeyboardPorts ports_;
  screen::PortQueue queue_;
  async::mpsc::WeakUnboundedSender<Pumped> pump_;
  std::uint64_t finishes_ = 0;
  std::optional<Held> held_;
};

// The owner's handle of a running keyboard. Every call may come from any
// thread. The keyboard runs while the host or a link keeps its link open.
class KeyboardHost {
 public:
  // Starts the screen, its port queue and its pump, then sends the facts
  // first, so the first input reduced carries them with fresh stored choices.
  static KeyboardHost spawn(const async::RuntimeHandle& runtime, KeyboardPorts ports, KeyboardFacts facts,
                            context::ContextSubscription subscription);

  void facts(KeyboardFacts facts) const;
  void home_down() const;
  void home_up(bool held) const;
  void home_cancel() const;
  // The key's screen was left; `time` is held while a dictation is finished.
  void home_left(std::shared_ptr<KeyboardFinishTime> time) const;

  KeyboardState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }
  KeyboardLink link() const { return KeyboardLink(pump_); }

 private:
  KeyboardHost(screen::ScreenHost<KeyboardScreen> host, async::mpsc::UnboundedSender<Pumped> pump)
      : host_(std::move(host)), pump_(std::move(pump)) {}

  screen::ScreenHost<KeyboardScreen> host_;
  async::mpsc::UnboundedSender<Pumped> pump_;
};

}  // namespace velunor::features::keyboard::host

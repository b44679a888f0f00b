#include "velunor/features/keyboard/keyboard_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <algorithm>
#include <type_traits>
#include <utility>

#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::keyboard::host {

namespace {

using WeakPump = async::mpsc::WeakUnboundedSender<Pumped>;

constexpr std::uint64_t timer_seconds = 3;
constexpr std::uint64_t expiry_wait_ns = 500'000'000;

// Sends an input through the link, unless nothing keeps it open.
void answer(const WeakPump& pump, KeyboardInput input) {
  if (auto strong = pump.upgrade()) (void)strong->send(Pumped{Pumped::Input{std::move(input)}});
}

boost::asio::awaitable<void> run_timer(std::shared_ptr<const async::ClientClock> clock, WeakPump pump,
                                       KeyboardTimer timer, std::uint64_t generation) {
  co_await clock->sleep(async::Duration::from_seconds(timer_seconds));
  answer(pump, KeyboardInput{KeyboardInput::TimerFired{timer, generation}});
}

// Ends the extension's wait when half a second has passed on the core's
// clock. Only weakly tied to `done`, so a session that lets go of it still
// breaks the promise and ends the wait early.
boost::asio::awaitable<void> run_expiry_limit(std::shared_ptr<const async::ClientClock> clock,
                                              std::weak_ptr<std::promise<void>> done) {
  co_await clock->sleep(async::Duration::from_nanos(expiry_wait_ns));
  if (auto strong = done.lock()) {
    try {
      strong->set_value();
    } catch (const std::future_error&) {
      // The session set it first.
    }
  }
}

// One item at a time: the stored choices are read after every earlier item
// was stamped, so the reducer sees them in link order.
boost::asio::awaitable<void> run_pump(async::mpsc::Receiver<Pumped> pumped, screen::Inbox<KeyboardStamped> inbox,
                                      std::shared_ptr<KeyboardLocal> local, async::RuntimeHandle runtime) {
  for (;;) {
    std::optional<Pumped> next = co_await pumped.receive();
    if (!next) co_return;  // every link and the host are gone
    if (auto* expired = std::get_if<Pumped::Expired>(&next->value)) {
      inbox.send(KeyboardStamped{std::move(*expired)});
      continue;
    }
    if (auto* drain = std::get_if<Pumped::Drain>(&next->value)) {
      inbox.send(KeyboardStamped{std::move(*drain)});
      continue;
    }
    // Named, not a temporary of the co_await: GCC 12 destroys a captured
    // temporary there twice.
    auto job = [local] { return local->read(); };
    auto read = co_await runtime.run_blocking(std::move(job));
    if (!read) {
      // A pool that no longer runs jobs ends the pump; a read that threw
      // costs its item alone.
      if (read.error() == async::BlockingError::NotRun) co_return;
      continue;
    }
    if (auto* input = std::get_if<Pumped::Input>(&next->value)) {
      inbox.send(KeyboardStamped{KeyboardStamped::Input{std::move(input->input), *read}});
    } else {
      auto& finish = std::get<Pumped::Finish>(next->value);
      inbox.send(KeyboardStamped{KeyboardStamped::Finish{std::move(finish.responder), *read}});
    }
  }
}

bool ends_hold(const KeyboardModel::Effects& effects) {
  return std::ranges::find(effects, KeyboardEffect{KeyboardEffect::HoldEnded{}}) != effects.end();
}

}  // namespace

void KeyboardLink::send(bar::BarInput input) const {
  (void)pump_.send(Pumped{Pumped::Input{KeyboardInput{KeyboardInput::Bar{std::move(input)}}}});
}

void KeyboardLink::input(KeyboardInput input) const { (void)pump_.send(Pumped{Pumped::Input{std::move(input)}}); }

namespace {

// Holds its own sender, so the wait does not depend on the link it came from.
boost::asio::awaitable<void> drain(async::mpsc::UnboundedSender<Pumped> pump) {
  auto [reply, answered] = async::oneshot::channel<std::monostate>();
  // On an ended link the marker, and with it the reply, goes at once, which
  // completes the wait.
  (void)pump.send(Pumped{Pumped::Drain{std::move(reply)}});
  (void)co_await answered.receive();
}

}  // namespace

boost::asio::awaitable<void> KeyboardLink::drained() const { return drain(pump_); }

void KeyboardFinishExpiry::expired() const {
  auto pump = pump_.upgrade();
  if (!pump) return;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> wound_up = done->get_future();
  auto limit = runtime_.spawn(run_expiry_limit(clock_, done));
  // A link that has ended drops the item, and with it the last hold of
  // `done`, which ends the wait below at once.
  (void)pump->send(Pumped{Pumped::Expired{std::move(done), sequence_}});
  pump.reset();
  // Ready when the session sets or lets go of `done`, when the screen drops
  // it for a stale sequence, or when the limit runs out.
  wound_up.wait();
  limit.abort();
}

KeyboardScreen::KeyboardScreen(bool set_up, KeyboardPorts ports, screen::PortQueue queue, WeakPump pump,
                               async::RuntimeHandle runtime)
    : model_(set_up),
      runtime_(std::move(runtime)),
      ports_(std::move(ports)),
      queue_(std::move(queue)),
      pump_(std::move(pump)) {}

KeyboardScreen::KeyboardScreen(KeyboardScreen&& other) noexcept
    : model_(std::move(other.model_)),
      runtime_(std::move(other.runtime_)),
      timers_(std::exchange(other.timers_, {})),
      ports_(std::move(other.ports_)),
      queue_(std::move(other.queue_)),
      pump_(std::move(other.pump_)),
      finishes_(other.finishes_),
      held_(std::exchange(other.held_, std::nullopt)) {}

KeyboardScreen::~KeyboardScreen() {
  for (const auto& [timer, handle] : timers_) handle.abort();
  // The queue may have ended with the runtime, so the extension is told
  // here rather than through it.
  if (held_) held_->responder->release();
}

void KeyboardScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
  std::visit(
      [&](auto& which) {
        using I = std::decay_t<decltype(which)>;
        if constexpr (std::is_same_v<I, KeyboardStamped::Input>) {
          for (const auto& effect : model_.reduce(which.input, which.local)) run(effect);
        } else if constexpr (std::is_same_v<I, KeyboardStamped::Finish>) {
          const auto effects = model_.reduce(KeyboardInput{KeyboardInput::HomeLeft{}}, which.local);
          if (ends_hold(effects)) {
            std::optional<Held> replaced = std::exchange(held_, Held{++finishes_, which.responder});
            auto expiry = std::make_shared<KeyboardFinishExpiry>(pump_, finishes_, ports_.clock, runtime_);
            queue_.run([replaced = std::move(replaced), responder = std::move(which.responder),
                        expiry = std::move(expiry)]() mutable {
              if (replaced) replaced->responder->release();
              responder->hold(std::move(expiry));
            });
          }
          for (const auto& effect : effects) run(effect);
        } else if constexpr (std::is_same_v<I, KeyboardStamped::Expired>) {
          if (held_ && held_->sequence == which.sequence) {
            // The session winds the dictation up; the extension's time is
            // over, so it is not released.
            held_.reset();
            queue_.run([out = ports_.out_of_time, done = std::move(which.done)]() mutable {
              out->out_of_time(std::move(done));
            });
          }
          // Otherwise `done` goes here, which ends the extension's wait.
        } else {
          static_assert(std::is_same_v<I, KeyboardStamped::Drain>);
          // Answered after every port call queued before it.
          queue_.run([reply = std::move(which.reply)]() mutable { (void)reply.send(std::monostate{}); });
        }
      },
      input.value);
}

void KeyboardScreen::run(const KeyboardEffect& effect) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, KeyboardEffect::Bar>) {
          run_bar(e.effect);
        } else if constexpr (std::is_same_v<E, KeyboardEffect::Began>) {
          queue_.run([presses = ports_.presses, press = e.press] { presses->began(press); });
        } else if constexpr (std::is_same_v<E, KeyboardEffect::HoldBegan>) {
          // The keyboard's key is no chord: no other keys were down.
          queue_.run([trigger = ports_.trigger, intent = e.intent] { trigger->hold_began(intent, 0); });
        } else if constexpr (std::is_same_v<E, KeyboardEffect::HoldEnded>) {
          queue_.run([trigger = ports_.trigger] { trigger->hold_ended(); });
        } else if constexpr (std::is_same_v<E, KeyboardEffect::HoldCancelled>) {
          queue_.run([trigger = ports_.trigger] { trigger->hold_cancelled(); });
        } else if constexpr (std::is_same_v<E, KeyboardEffect::CountDictation>) {
          queue_.run([local = ports_.local] { local->count_dictation(); });
        } else {
          static_assert(std::is_same_v<E, KeyboardEffect::StartTimer>);
          std::erase_if(timers_, [&](const auto& running) {
            if (running.first != e.timer) return false;
            running.second.abort();
            return true;
          });
          timers_.emplace_back(e.timer, runtime_.spawn(run_timer(ports_.clock, pump_, e.timer, e.generation)));
        }
      },
      effect.value);
}

void KeyboardScreen::run_bar(const bar::BarEffect& effect) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, bar::BarEffect::Play>) {
          queue_.run([sounds = ports_.sounds, sound = e.sound] { sounds->play(sound); });
        } else if constexpr (std::is_same_v<E, bar::BarEffect::CopyRecovery>) {
          queue_.run([recovery = ports_.recovery, pump = pump_] {
            answer(pump,
                   KeyboardInput{KeyboardInput::Bar{bar::BarInput{bar::BarInput::RecoveryCopied{recovery->copy()}}}});
          });
        } else if constexpr (std::is_same_v<E, bar::BarEffect::DismissRecovery>) {
          queue_.run([recovery = ports_.recovery] { recovery->dismiss(); });
        } else if constexpr (std::is_same_v<E, bar::BarEffect::AttemptEnded>) {
          queue_.run([ends = ports_.attempt_ends, end = e.end, warning = e.warning]() mutable {
            ends->ended(std::move(end), std::move(warning));
          });
          // The dictation the extension kept its time for is over.
          if (auto held = std::exchange(held_, std::nullopt)) {
            queue_.run([responder = std::move(held->responder)] { responder->release(); });
          }
        }
        // The keyboard has no windows, panes or templates to drive, and it
        // keeps the bar's expiries itself.
      },
      effect.value);
}

KeyboardHost KeyboardHost::spawn(const async::RuntimeHandle& runtime, KeyboardPorts ports, KeyboardFacts facts,
                                 context::ContextSubscription subscription) {
  auto [pump, pumped] = async::mpsc::unbounded_channel<Pumped>();
  auto queue = screen::PortQueue::spawn(runtime);
  auto local = ports.local;
  auto host = screen::ScreenHost<KeyboardScreen>::spawn(
      runtime, KeyboardScreen(facts.set_up, std::move(ports), std::move(queue), pump.downgrade(), runtime),
      std::move(subscription));
  (void)runtime.spawn(run_pump(std::move(pumped), host.inbox(), std::move(local), runtime));
  KeyboardHost keyboard(std::move(host), std::move(pump));
  keyboard.facts(facts);
  return keyboard;
}

void KeyboardHost::facts(KeyboardFacts facts) const { link().input(KeyboardInput{KeyboardInput::Facts{facts}}); }
void KeyboardHost::home_down() const { link().input(KeyboardInput{KeyboardInput::HomeDown{}}); }
void KeyboardHost::home_up(bool held) const { link().input(KeyboardInput{KeyboardInput::HomeUp{held}}); }
void KeyboardHost::home_cancel() const { link().input(KeyboardInput{KeyboardInput::HomeCancel{}}); }

void KeyboardHost::home_left(std::shared_ptr<KeyboardFinishTime> time) const {
  (void)pump_.send(Pumped{Pumped::Finish{std::move(time)}});
}

}  // namespace velunor::features::keyboard::host

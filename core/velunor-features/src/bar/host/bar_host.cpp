#include "velunor/features/bar/host/bar_host.hpp"

#include <boost/asio/awaitable.hpp>

#include <utility>

#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::bar::host {

namespace {

using WeakPump = async::mpsc::WeakUnboundedSender<Pumped>;

// Sends an effect's answer through the pump, unless nothing keeps it open.
void answer(const WeakPump& pump, BarInput input) {
  if (auto strong = pump.upgrade()) (void)strong->send(Pumped{std::move(input)});
}

boost::asio::awaitable<void> run_expiry(std::shared_ptr<const async::ClientClock> clock, std::chrono::seconds delay,
                                        WeakPump pump, std::uint64_t generation) {
  co_await clock->sleep(async::Duration::from_seconds(static_cast<std::uint64_t>(delay.count())));
  answer(pump, BarInput{BarInput::Expired{generation}});
}

boost::asio::awaitable<void> run_switch(std::shared_ptr<BarTemplates> templates, WeakPump pump) {
  const session::SwitchOutcome outcome = co_await templates->switch_();
  answer(pump, BarInput{BarInput::Switched{outcome}});
}

struct Reading {
  BarLocalValues values;
  std::optional<session::TemplateView> held;
};

// One input at a time: each is stamped with values read after every earlier
// input was stamped, so the reducer sees them in the order they were sent.
boost::asio::awaitable<void> run_pump(async::mpsc::Receiver<Pumped> pumped, screen::Inbox<BarStamped> inbox,
                                      std::shared_ptr<BarLocal> local, std::shared_ptr<BarTemplates> templates,
                                      async::RuntimeHandle runtime) {
  for (;;) {
    std::optional<Pumped> next = co_await pumped.receive();
    if (!next) co_return;  // every link and the host are gone
    if (auto* drain = std::get_if<Pumped::Drain>(&next->value)) {
      inbox.send(BarStamped{BarStamped::Drain{std::move(drain->reply)}});
      continue;
    }
    // Named, not a temporary of the co_await: GCC 12 destroys a captured
    // temporary there twice.
    auto job = [local, templates] { return Reading{local->read(), templates->held()}; };
    auto read = co_await runtime.run_blocking(std::move(job));
    if (!read) {
      // A pool that no longer runs jobs ends the pump; a read that threw
      // costs its input alone.
      if (read.error() == async::BlockingError::NotRun) co_return;
      continue;
    }
    inbox.send(BarStamped{BarStamped::Stamped{std::move(read->held), std::get<BarInput>(std::move(next->value)),
                                              std::move(read->values)}});
  }
}

}  // namespace

BarScreen::BarScreen(BarPorts ports, screen::PortQueue queue, std::shared_ptr<LevelGate> gate, WeakPump pump,
                     async::RuntimeHandle runtime)
    : ports_(std::move(ports)),
      queue_(std::move(queue)),
      gate_(std::move(gate)),
      pump_(std::move(pump)),
      runtime_(std::move(runtime)) {}

void BarScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
  if (auto* drain = std::get_if<BarStamped::Drain>(&input.value)) {
    // Answered after every port call queued before it.
    queue_.run([reply = std::move(drain->reply)]() mutable { (void)reply.send(std::monostate{}); });
    return;
  }
  auto& stamped = std::get<BarStamped::Stamped>(input.value);
  model_.held(std::move(stamped.held));
  for (const auto& effect : model_.reduce(stamped.input, stamped.values)) run(effect);
  gate_->set_open(model_.drawn().is<BarDrawn::Listening>());
}

void BarScreen::cancel_expiry() {
  if (expiry_) expiry_->abort();
  expiry_.reset();
}

void BarScreen::run(const BarEffect& effect) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, BarEffect::Expire>) {
          cancel_expiry();
          expiry_ = runtime_.spawn(run_expiry(ports_.clock, e.delay, pump_, e.generation));
        } else if constexpr (std::is_same_v<E, BarEffect::CancelExpiry>) {
          cancel_expiry();
        } else if constexpr (std::is_same_v<E, BarEffect::Play>) {
          queue_.run([sounds = ports_.sounds, sound = e.sound] { sounds->play(sound); });
        } else if constexpr (std::is_same_v<E, BarEffect::Navigate>) {
          queue_.run([navigator = ports_.navigator, to = e.destination] { navigator->open(to); });
        } else if constexpr (std::is_same_v<E, BarEffect::OpenPane>) {
          queue_.run([panes = ports_.panes, pane = e.pane] { panes->open(pane); });
        } else if constexpr (std::is_same_v<E, BarEffect::CopyRecovery>) {
          queue_.run([recovery = ports_.recovery, pump = pump_] {
            answer(pump, BarInput{BarInput::RecoveryCopied{recovery->copy()}});
          });
        } else if constexpr (std::is_same_v<E, BarEffect::DismissRecovery>) {
          queue_.run([recovery = ports_.recovery] { recovery->dismiss(); });
        } else if constexpr (std::is_same_v<E, BarEffect::AttemptEnded>) {
          queue_.run([ends = ports_.attempt_ends, end = e.end, warning = e.warning]() mutable {
            ends->ended(std::move(end), std::move(warning));
          });
        } else if constexpr (std::is_same_v<E, BarEffect::SwitchTemplate>) {
          (void)runtime_.spawn(run_switch(ports_.templates, pump_));
        } else if constexpr (std::is_same_v<E, BarEffect::CopyAlternative>) {
          queue_.run([templates = ports_.templates, pump = pump_] {
            answer(pump, BarInput{BarInput::AlternativeCopied{templates->copy_alternative()}});
          });
        } else {
          static_assert(std::is_same_v<E, BarEffect::AnswerLearning>);
          queue_.run([templates = ports_.templates, stop = e.stop] { templates->answer(stop); });
        }
      },
      effect.value);
}

BarHost BarHost::spawn(const async::RuntimeHandle& runtime, BarPorts ports, context::ContextSubscription subscription) {
  auto gate = std::make_shared<LevelGate>(ports.level);
  auto [pump, pumped] = async::mpsc::unbounded_channel<Pumped>();
  auto queue = screen::PortQueue::spawn(runtime);
  auto local = ports.local;
  auto templates = ports.templates;
  auto host = screen::ScreenHost<BarScreen>::spawn(
      runtime, BarScreen(std::move(ports), std::move(queue), gate, pump.downgrade(), runtime), std::move(subscription));
  (void)runtime.spawn(run_pump(std::move(pumped), host.inbox(), std::move(local), std::move(templates), runtime));
  BarHost bar(std::move(host), std::move(pump), std::move(gate));
  bar.send(BarIntent{BarIntent::preferencesChanged{}});
  return bar;
}

void BarHost::send(BarIntent intent) const { (void)pump_.send(Pumped{BarInput{BarInput::Intent{std::move(intent)}}}); }

}  // namespace velunor::features::bar::host

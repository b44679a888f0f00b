#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "velunor/async/mpsc.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/async/runtime_handle.hpp"
#include "velunor/async/task.hpp"
#include "velunor/features/bar/bar_model.hpp"
#include "velunor/features/bar/host/bar_link.hpp"
#include "velunor/features/bar/host/bar_ports.hpp"
#include "velunor/features/bar/host/level_gate.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/screen/screen_host.hpp"

namespace velunor::features::bar::host {

// The bar screen's input: an input stamped by the pump with the values and
// the held template read for it, or a drain marker, which is not stamped.
struct BarStamped {
  struct Stamped {
    std::optional<session::TemplateView> held;
    BarInput input;
    BarLocalValues values;
  };
  struct Drain {
    async::oneshot::Sender<std::monostate> reply;
  };
  std::variant<Stamped, Drain> value;
};

// The bar as a screen: the model, its ports and the one expiry timer. Port
// calls run on the bar's port queue in the order the effects were listed;
// answers come back through the pump, so they are stamped like any input,
// and are dropped once nothing keeps the pump open.
class BarScreen {
 public:
  using Input = BarStamped;
  using State = BarState;

  BarScreen(BarPorts ports, screen::PortQueue queue, std::shared_ptr<LevelGate> gate,
            async::mpsc::WeakUnboundedSender<Pumped> pump, async::RuntimeHandle runtime);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return model_.state(); }

 private:
  void run(const BarEffect& effect);
  void cancel_expiry();

  BarModel model_;
  BarPorts ports_;
  screen::PortQueue queue_;
  std::shared_ptr<LevelGate> gate_;
  async::mpsc::WeakUnboundedSender<Pumped> pump_;
  std::optional<async::JoinHandle<void>> expiry_;
  async::RuntimeHandle runtime_;
};

// The owner's handle of a running bar. Every call may come from any thread.
// The bar runs while the host or a link keeps its pump open.
class BarHost {
 public:
  // Starts the screen, its port queue and its pump, then sends
  // `preferencesChanged` first, so the bar has read its values and placed
  // itself before any other input.
  static BarHost spawn(const async::RuntimeHandle& runtime, BarPorts ports, context::ContextSubscription subscription);

  // Stamped and ordered with every other input.
  void send(BarIntent intent) const;
  BarState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }
  BarLink link() const { return BarLink(pump_, gate_); }

 private:
  BarHost(screen::ScreenHost<BarScreen> host, async::mpsc::UnboundedSender<Pumped> pump,
          std::shared_ptr<LevelGate> gate)
      : host_(std::move(host)), pump_(std::move(pump)), gate_(std::move(gate)) {}

  screen::ScreenHost<BarScreen> host_;
  async::mpsc::UnboundedSender<Pumped> pump_;
  std::shared_ptr<LevelGate> gate_;
};

}  // namespace velunor::features::bar::host

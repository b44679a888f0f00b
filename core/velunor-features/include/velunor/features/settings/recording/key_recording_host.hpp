#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/features/context/app_context.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/settings_screen.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/screen/screen_host.hpp"
#include "velunor/features/settings/ports.hpp"
#include "velunor/features/settings/recording/key_recording_model.hpp"

namespace velunor::features::settings::recording {

// Whether an open sheet still listens: its own flag, and optionally the
// opener's generation counter, which must still hold the value it had when
// the sheet opened.
class RecordingValidity {
 public:
  struct OpenerGeneration {
    std::shared_ptr<const std::atomic<std::uint64_t>> counter;
    std::uint64_t value = 0;
  };

  explicit RecordingValidity(std::optional<OpenerGeneration> opener) : opener_(std::move(opener)) {}

  bool is_active() const noexcept {
    if (!active_.load(std::memory_order_acquire)) return false;
    return !opener_ || opener_->counter->load(std::memory_order_acquire) == opener_->value;
  }
  // Stops the sink forwarding at once, before anything is posted after it.
  void deactivate() noexcept { active_.store(false, std::memory_order_seq_cst); }

 private:
  std::atomic<bool> active_{true};
  const std::optional<OpenerGeneration> opener_;
};

struct RecordingInput {
  struct Opened {};
  struct Key {
    generated::KeyEvent event;
  };
  struct ConflictReading {
    std::uint64_t generation = 0;
    std::optional<generated::KeyConflict> conflict;
  };
  struct Intent {
    generated::KeyRecordingIntent intent;
  };
  struct Dismissed {};

  std::variant<Opened, Key, ConflictReading, Intent, Dismissed> value;
};

// The key-recording sheet as a screen. Conflict readings run one at a time
// on its own port queue; `listen` and `finished` run on the opener's queue,
// in order with the opener's other port calls.
class Sheet {
 public:
  using Input = RecordingInput;
  using State = generated::KeyRecordingState;

  struct Ports {
    std::shared_ptr<KeyboardReadings> keyboard;
    std::shared_ptr<RecordingKeys> keys;
    std::shared_ptr<const async::ClientClock> clock;
  };

  Sheet(KeyRecordingModel model, Ports ports, std::shared_ptr<RecordingValidity> validity,
        screen::PortQueue opener_queue, screen::PortQueue own_queue);

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return model_.state(); }

 private:
  void drain(const screen::Inbox<Input>& inbox, std::vector<RecordingAnswer>& answers);
  void run(const std::vector<RecordingAnswer>& answers, const screen::Inbox<Input>& inbox);

  KeyRecordingModel model_;
  Ports ports_;
  std::shared_ptr<RecordingValidity> validity_;
  screen::PortQueue opener_queue_;
  // Dropped with the final answer.
  std::optional<screen::PortQueue> own_queue_;
  std::deque<SampledKey> queue_;
  std::optional<SampledKey> in_flight_;
  std::uint64_t generation_ = 0;
};

// The key sink handed to the shell: forwards key events while the sheet is
// active and drops them afterwards.
class SheetSink final : public KeySink {
 public:
  SheetSink(screen::Inbox<RecordingInput> inbox, std::shared_ptr<const RecordingValidity> validity)
      : inbox_(std::move(inbox)), validity_(std::move(validity)) {}

  std::string debug_form() const override { return "SheetSink"; }
  void key(generated::KeyEvent event) const override;
  bool is_active() const override { return validity_->is_active(); }

 private:
  screen::Inbox<RecordingInput> inbox_;
  std::shared_ptr<const RecordingValidity> validity_;
};

// The opener's handle to an open sheet. Every call may come from any thread.
class KeyRecordingHost {
 public:
  // `others`: the keys the new one may not repeat. `opener`: the opener's
  // generation counter and the value it must keep, or none when the active
  // flag alone decides.
  static KeyRecordingHost spawn_on_queue(const async::RuntimeHandle& runtime, context::ContextSubscription subscription,
                                         screen::PortQueue opener_queue, std::vector<context::HoldKey> others,
                                         Sheet::Ports ports, std::optional<RecordingValidity::OpenerGeneration> opener);

  void send(generated::KeyRecordingIntent intent) const;
  // Closes the sheet without a key unless it has answered already.
  void dismiss() const;
  generated::KeyRecordingState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  KeyRecordingHost(screen::ScreenHost<Sheet> host, std::shared_ptr<RecordingValidity> validity)
      : host_(std::move(host)), validity_(std::move(validity)) {}

  screen::ScreenHost<Sheet> host_;
  std::shared_ptr<RecordingValidity> validity_;
};

}  // namespace velunor::features::settings::recording

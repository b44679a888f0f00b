#pragma once

#include <cstdint>
#include <memory>

#include "velunor/features/context/app_context.hpp"
#include "velunor/features/scratch/scratch_model.hpp"
#include "velunor/features/scratch/scratch_share.hpp"
#include "velunor/features/screen/inbox.hpp"
#include "velunor/features/screen/port_queue.hpp"
#include "velunor/features/screen/screen_host.hpp"

namespace velunor::features::scratch {

// The scratch sheet as a screen: copies and shares run on its own port
// queue, one at a time and in order, each with the text it captured.
class ScratchScreen {
 public:
  using Input = ScratchInput;
  using State = ScratchState;

  ScratchScreen(std::shared_ptr<ScratchShare> share, screen::PortQueue queue)
      : share_(std::move(share)), queue_(std::move(queue)) {}

  void input(Input input, const context::ContextFacts& facts, const screen::Inbox<Input>& inbox);
  State state(const context::ContextFacts&) const { return model_.state(); }

 private:
  ScratchModel model_;
  std::shared_ptr<ScratchShare> share_;
  screen::PortQueue queue_;
};

class ScratchHost {
 public:
  // A sheet with no text.
  static ScratchHost spawn(const async::RuntimeHandle& runtime, std::shared_ptr<ScratchShare> sheet,
                           context::ContextSubscription subscription);

  void send(ScratchInput input) const { host_.send(std::move(input)); }
  ScratchState state() const { return host_.state(); }
  std::uint64_t revision() const { return host_.revision(); }
  void observe(std::shared_ptr<screen::StateObserver> observer) const { host_.observe(std::move(observer)); }

 private:
  explicit ScratchHost(screen::ScreenHost<ScratchScreen> host) : host_(std::move(host)) {}
  screen::ScreenHost<ScratchScreen> host_;
};

}  // namespace velunor::features::scratch

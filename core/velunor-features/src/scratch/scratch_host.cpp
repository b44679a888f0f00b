#include "velunor/features/scratch/scratch_host.hpp"

#include <utility>

#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::scratch {

void ScratchScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
  auto effect = model_.reduce(std::move(input));
  if (!effect) return;
  queue_.run([share = share_, effect = std::move(*effect)] {
    if (effect.kind == ScratchEffect::Kind::copy) {
      share->copy(effect.text);
    } else {
      share->share(effect.text);
    }
  });
}

ScratchHost ScratchHost::spawn(const async::RuntimeHandle& runtime, std::shared_ptr<ScratchShare> sheet,
                               context::ContextSubscription subscription) {
  auto queue = screen::PortQueue::spawn(runtime);
  return ScratchHost(screen::ScreenHost<ScratchScreen>::spawn(
      runtime, ScratchScreen(std::move(sheet), std::move(queue)), std::move(subscription)));
}

}  // namespace velunor::features::scratch

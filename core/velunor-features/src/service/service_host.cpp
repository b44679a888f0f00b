#include "velunor/features/service/service_host.hpp"

#include <utility>

#include "velunor/features/screen/host_task.hpp"

namespace velunor::features::service {

ServiceScreen::ServiceScreen(const async::RuntimeHandle& runtime, std::shared_ptr<ports::Navigator> navigator)
    : runtime_(std::make_shared<const async::RuntimeHandle>(runtime)), navigator_(std::move(navigator)) {}

void ServiceScreen::input(Input input, const context::ContextFacts&, const screen::Inbox<Input>&) {
  for (const auto destination : model_.reduce(std::move(input))) {
    // A navigation the shell cannot perform is the shell's business: nothing
    // comes back.
    (void)runtime_->spawn_blocking([navigator = navigator_, destination] { navigator->open(destination); });
  }
}

ServiceHost ServiceHost::spawn(const async::RuntimeHandle& runtime, std::shared_ptr<ports::Navigator> navigator,
                               const context::AppContext& context) {
  return ServiceHost(screen::ScreenHost<ServiceScreen>::spawn(runtime, ServiceScreen(runtime, std::move(navigator)),
                                                              context.subscribe()));
}

}  // namespace velunor::features::service

#include "velunor/ffi/screens/service/service_screen.hpp"

#include "velunor/ffi/screens/parts/observer_bridge.hpp"

namespace velunor::ffi::screens {

std::shared_ptr<ServiceScreen> ServiceScreen::spawn(const async::RuntimeHandle& runtime, const ScreenParts& parts) {
  auto host = std::make_shared<const features::service::ServiceHost>(
      features::service::ServiceHost::spawn(runtime, parts.navigator, *parts.context));
  return std::shared_ptr<ServiceScreen>(new ServiceScreen(std::move(host)));
}

void ServiceScreen::observe(std::shared_ptr<generated::ScreenObserver> observer) const {
  host_->observe(std::make_shared<ObserverBridge>(std::move(observer)));
}

}  // namespace velunor::ffi::screens

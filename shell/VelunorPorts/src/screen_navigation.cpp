#include "VelunorPorts/screen_navigation.hpp"

#include "VelunorPorts/on_main.hpp"

namespace VelunorPorts {

void ShellNavigator::navigate(const VelunorCore::ShellDestination& destination) {
  queue_->post([navigator = weak_from_this(), destination] {
    const auto self = navigator.lock();
    if (!self) return;
    assertMain(*self->queue_);
    self->destination(destination);
  });
}

void WebPageLinkOpener::openLink(const std::string& url) {
  auto page = VelunorAgent::WebPage::make(url);
  if (!page) return;
  queue_->post([opener = opener_, queue = queue_, page = std::move(*page)] {
    assertMain(*queue);
    opener->open(page);
  });
}

}  // namespace VelunorPorts

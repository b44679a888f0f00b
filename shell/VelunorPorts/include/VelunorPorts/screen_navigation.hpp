#pragma once

#include <functional>
#include <memory>

#include "VelunorAgent/Workspace/web_page.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Where the core's screens send the person. The destination runs later, on
// the main thread, and only while the navigator still exists; until the
// shell installs its own it does nothing.
class ShellNavigator final : public VelunorCore::Navigator, public std::enable_shared_from_this<ShellNavigator> {
 public:
  explicit ShellNavigator(VelunorPlatform::MainQueue& queue) : queue_(&queue) {}

  void navigate(const VelunorCore::ShellDestination& destination) override;

  // Main thread only.
  std::function<void(VelunorCore::ShellDestination)> destination = [](VelunorCore::ShellDestination) {};

 private:
  VelunorPlatform::MainQueue* queue_;
};

// Opens the links the core's screens show, later, on the main thread. A
// link that is no plain https page on a host of lower-case letters, digits,
// dots and hyphens is dropped without a word.
class WebPageLinkOpener final : public VelunorCore::LinkOpener {
 public:
  WebPageLinkOpener(std::shared_ptr<VelunorAgent::WebPageOpener> opener, VelunorPlatform::MainQueue& queue)
      : opener_(std::move(opener)), queue_(&queue) {}

  void openLink(const std::string& url) override;

 private:
  std::shared_ptr<VelunorAgent::WebPageOpener> opener_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts

#pragma once

#include <memory>

#include "VelunorAgent/System/login_item.hpp"
#include "VelunorAgent/Workspace/system_settings_opener.hpp"
#include "VelunorCore/generated/settings_port_interfaces_objects.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPorts {

// Whether the application opens at login, read and changed on the main
// thread. A change that fails, or throws, answers false: the core decides
// what to show.
class DesktopLoginItems final : public VelunorCore::LoginItems {
 public:
  DesktopLoginItems(std::shared_ptr<VelunorAgent::LoginItem> item, VelunorPlatform::MainQueue& queue)
      : item_(std::move(item)), queue_(&queue) {}

  VelunorCore::LoginStatus status() override;
  bool set(bool on) override;
  void openLoginItems() override;

 private:
  std::shared_ptr<VelunorAgent::LoginItem> item_;
  VelunorPlatform::MainQueue* queue_;
};

// Opens the system settings pane of the same name; answers whether it
// opened.
class DesktopPlatformSettings final : public VelunorCore::PlatformSettings {
 public:
  DesktopPlatformSettings(std::shared_ptr<VelunorAgent::SystemSettingsOpener> opener, VelunorPlatform::MainQueue& queue)
      : opener_(std::move(opener)), queue_(&queue) {}

  bool openPane(const VelunorCore::PlatformSettingsPane& pane) override;

 private:
  std::shared_ptr<VelunorAgent::SystemSettingsOpener> opener_;
  VelunorPlatform::MainQueue* queue_;
};

}  // namespace VelunorPorts

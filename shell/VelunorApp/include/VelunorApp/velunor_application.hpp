#pragma once

#include <memory>

#include "VelunorApp/app_delegate.hpp"
#include "VelunorDesignTokens/resource_bundle.hpp"
#include "VelunorPlatform/Application/application.hpp"
#include "VelunorPlatform/Fonts/font_manager.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPresentation/settings_command.hpp"

namespace VelunorApp {

// The application's one scene: a settings scene without content of its
// own (the settings live in the main window), whose command takes the
// place of the standard application-settings command in the application
// menu.
struct SettingsScene {
  VelunorPlatform::Views::Node content;
  VelunorPresentation::SettingsCommand appSettings;
};

// The application value: it installs the one delegate on the application,
// then registers the design's fonts for this process. Without them every
// view draws in the system font, so a failed registration is ignored and
// launch goes on. The delegate lives as long as this value.
class VelunorApplication {
 public:
  VelunorApplication(VelunorPlatform::Application& application, std::shared_ptr<AppDelegate> delegate,
                     VelunorPlatform::FontManager& fonts, const VelunorDesignTokens::ResourceCandidates& resources);

  const std::shared_ptr<AppDelegate>& appDelegate() const noexcept { return appDelegate_; }

  // The settings command opens the settings on the delegate's windows, once
  // launch has made them.
  SettingsScene body() const;

 private:
  std::shared_ptr<AppDelegate> appDelegate_;
};

}  // namespace VelunorApp

#include "VelunorApp/velunor_application.hpp"

#include <utility>

#include "VelunorDesignTokens/velunor_fonts.hpp"
#include "VelunorPresentation/app_windows.hpp"

namespace VelunorApp {

VelunorApplication::VelunorApplication(VelunorPlatform::Application& application, std::shared_ptr<AppDelegate> delegate,
                                       VelunorPlatform::FontManager& fonts,
                                       const VelunorDesignTokens::ResourceCandidates& resources)
    : appDelegate_(std::move(delegate)) {
  application.setDelegate(appDelegate_);
  (void)VelunorDesignTokens::VelunorFonts::register_(fonts, resources);
}

SettingsScene VelunorApplication::body() const {
  return {VelunorPlatform::Views::Node{},
          {&appDelegate_->mainQueue(), [delegate = std::weak_ptr<AppDelegate>(appDelegate_)] {
             const auto kept = delegate.lock();
             if (kept && kept->windows()) kept->windows()->open({VelunorPresentation::WindowDestination::settings{}});
           }}};
}

}  // namespace VelunorApp

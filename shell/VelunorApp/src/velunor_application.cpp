#include "VelunorApp/velunor_application.hpp"

#include <utility>

#include "VelunorDesignTokens/velunor_fonts.hpp"

namespace VelunorApp {

VelunorApplication::VelunorApplication(VelunorPlatform::Application& application, std::shared_ptr<AppDelegate> delegate,
                                       VelunorPlatform::FontManager& fonts,
                                       const VelunorDesignTokens::ResourceCandidates& resources)
    : appDelegate_(std::move(delegate)) {
  application.setDelegate(appDelegate_);
  (void)VelunorDesignTokens::VelunorFonts::register_(fonts, resources);
}

}  // namespace VelunorApp

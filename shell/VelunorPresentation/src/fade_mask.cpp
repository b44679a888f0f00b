#include "VelunorPresentation/fade_mask.hpp"

#include <utility>

#include "VelunorDesignTokens/velunor_tokens.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;

Views::Node bottomFadeMask() {
  const Views::LinearGradient fade{{{Tokens::Colours::white, 0}, {Tokens::Colours::clear, 1}}, {0.5, 0}, {0.5, 1}};
  return Views::vstack(
      {Views::colorFill(Tokens::Colours::white), Views::gradient(fade).frame(std::nullopt, fadeHeight)},
      Views::Alignment::center, 0);
}

Views::Node fadingOutAtBottom(Views::Node area) { return std::move(area).mask(bottomFadeMask()); }

}  // namespace VelunorPresentation

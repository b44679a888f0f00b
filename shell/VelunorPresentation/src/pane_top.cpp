#include "VelunorPresentation/pane_top.hpp"

#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;

Views::Node PaneTop::body() const {
  std::vector<Views::Node> parts{Views::text(title)
                                     .font(Tokens::Typography::system17semibold)
                                     .accessibilityTraits({Views::AccessibilityTrait::header})};
  if (subtitle)
    parts.push_back(Views::text(*subtitle).font(Tokens::Typography::system12).foreground(Tokens::Hierarchy::secondary));
  parts.push_back(Views::spacer(0));
  if (trailing) parts.push_back(*trailing);
  return Views::hstack(std::move(parts), Views::Alignment::center, 10).padding(Views::EdgeInsets{16, 22, 16, 22});
}

}  // namespace VelunorPresentation

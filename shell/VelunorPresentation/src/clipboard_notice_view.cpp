#include "VelunorPresentation/clipboard_notice_view.hpp"

#include "VelunorPresentation/bar_style.hpp"
#include "VelunorPresentation/bar_views.hpp"
#include "bar_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;

Views::Node BarClipboardNoticeView::body() const {
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(
          {BarLead{"doc.on.clipboard", BarStyle::lead}.body(),
           BarDrawing::wrappingText(Views::text(notice.headline).foreground(BarStyle::say)), Views::spacer(),
           Views::text(notice.hint).font(BarStyle::hintFont).foreground(BarStyle::hint).lineLimit(1).layoutPriority(1)},
          Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier("bar.clipboard");
}

}  // namespace VelunorPresentation

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "VelunorPlatform/Views/Layout/geometry.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"

namespace VelunorPlatform {
class FontManager;
class SystemSymbols;
}  // namespace VelunorPlatform

namespace VelunorPlatform::Views {

struct RegisteredFont {
  std::string family;
  std::string url;  // where the browser loads it from, e.g. a file: URL
};

struct PageOptions {
  Size contentSize{480, 320};
  // Where named symbols come from; without them, or for a name they do not
  // know, a symbol image draws nothing.
  const SystemSymbols* symbols = nullptr;
  // Each comes through @font-face; a font not among them falls back to a
  // generic sans-serif.
  std::vector<RegisteredFont> fonts;
  // What texts are measured by when the window is laid out; the page
  // metrics (pageTextMetrics) when none is given.
  const TextMetrics* metrics = nullptr;
};

// The faces a font manager registered, each under its PostScript name (the
// name views give a font by), loaded from its file.
std::vector<RegisteredFont> pageFonts(const FontManager& fonts);

// One well-formed XHTML page showing the window as rendered now, laid out
// in `contentSize`: every box is drawn absolutely at the frame the layout
// gave it, and every text line as the layout broke it. Texts are
// escaped and characters XML forbids become U+FFFD, so no text ever turns
// into markup. Elements carry `data-id` (the accessibility identifier) and
// their role and aria properties; a page script collects load problems and
// the identifiers it finds into `window.velunorPage` for a driver to read.
//
// Hierarchical foreground levels resolve, for the light scheme, to black at
// 85%, 50%, 26% and 10% opacity (primary to quaternary).
std::string renderPage(const ViewWindow& window, const PageOptions& options);

// Text as XML character data or attribute value.
std::string escapeXml(std::string_view text);

}  // namespace VelunorPlatform::Views

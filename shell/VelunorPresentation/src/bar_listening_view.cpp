#include "VelunorPresentation/bar_listening_view.hpp"

#include <utility>

#include "VelunorPresentation/bar_style.hpp"
#include "VelunorPresentation/bar_views.hpp"
#include "VelunorPresentation/level_meter_bars.hpp"
#include "bar_drawing.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::BarListening;
using VelunorCore::BarPreview;

std::vector<Views::TextRun> BarListeningView::say(const BarListening& listening) {
  std::vector<Views::TextRun> runs;
  bool empty = true;
  if (listening.partial) {
    const auto& partial = *listening.partial;
    runs.push_back(BarDrawing::run(partial.confirmed, BarStyle::say));
    empty = partial.confirmed.empty();
    if (!partial.unconfirmed.empty()) {
      // The space that parts the words belongs to the provisional run.
      runs.push_back(BarDrawing::run((empty ? "" : " ") + partial.unconfirmed, BarStyle::part));
      empty = false;
    }
  }
  if (listening.fragment) runs.push_back(BarDrawing::run((empty ? "" : " ") + *listening.fragment, BarStyle::part));
  return runs;
}

Views::Node BarListeningView::body() const {
  const LevelMeterBars meter{level, true, 12, Tokens::Bar::waveHeight, BarStyle::tally};
  auto pill = Views::hstack(
                  {BarLead{"mic", BarStyle::tally}.body(), meter.body().accessibilityIdentifier("bar.listening.level")},
                  Views::Alignment::center, 5)
                  .padding(Views::EdgeInsets{0, 6, 0, 6})
                  .padding(Views::EdgeInsets{2, 0, 2, 0})
                  .background(Drawing::filled(Views::capsule(), BarStyle::recordingSurface));
  // Cut at the head, so that the newest words stay in view.
  auto line = Views::text(say(listening))
                  .font(BarStyle::sayFont)
                  .lineLimit(1)
                  .truncation(Views::Truncation::head)
                  .flexibleFrame(Drawing::maxWidth(Views::Alignment::leading))
                  .accessibilityLabel(listening.label);
  std::vector<Views::Node> row{std::move(pill), std::move(line)};
  if (listening.releaseChip) row.push_back(BarChip{*listening.releaseChip}.body().layoutPriority(1));
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(std::move(row), Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(Views::AccessibilityChildren::contain)
      .accessibilityIdentifier("bar.listening");
}

Views::Node BarWritingView::body() const {
  std::vector<Views::Node> row{BarLead{"waveform", BarStyle::lead}.body(), BarThinkingDots{}.body(),
                               Views::text(writing.say).font(BarStyle::sayFont).foreground(BarStyle::part).lineLimit(1),
                               Views::spacer()};
  if (writing.cancel) row.push_back(BarKeyHintView{*writing.cancel}.body());
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(std::move(row), Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier("bar.writing");
}

std::vector<Views::TextRun> BarPreviewView::say(const BarPreview& preview) {
  auto fragment = BarDrawing::run((preview.wording ? " " : "") + preview.fragment, BarStyle::part);
  if (!preview.wording) return {std::move(fragment)};
  return {BarDrawing::run(*preview.wording, BarStyle::say, Views::FontWeight::bold), std::move(fragment)};
}

Views::Node BarPreviewView::body() const {
  std::vector<Views::Node> row{BarLead{"bolt", BarStyle::lead}.body(),
                               BarDrawing::wrappingText(Views::text(say(preview))), Views::spacer()};
  if (preview.cancel) row.push_back(BarKeyHintView{*preview.cancel}.body().fixedSize());
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(std::move(row), Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier("bar.preview");
}

}  // namespace VelunorPresentation

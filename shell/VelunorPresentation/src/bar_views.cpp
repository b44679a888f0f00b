#include "VelunorPresentation/bar_views.hpp"

#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <variant>

#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/bar_listening_view.hpp"
#include "VelunorPresentation/bar_refusal_view.hpp"
#include "VelunorPresentation/bar_style.hpp"
#include "VelunorPresentation/clipboard_notice_view.hpp"
#include "VelunorPresentation/level_meter_bars.hpp"
#include "bar_drawing.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::BarFrame;
using VelunorCore::BarNotice;
using VelunorCore::BarNoticeSymbol;
using VelunorCore::BarNoticeTone;
using VelunorCore::BarTemplate;
using VelunorCore::BarTemplateLead;

Views::Node BarCapsule::apply(Views::Node content) const {
  auto padded = std::move(content).padding(padding);
  if (wide) padded = std::move(padded).frame(wideWidth, std::nullopt);
  return BarDrawing::capsuleFace(std::move(padded));
}

Views::Node BarLead::body() const {
  return Views::symbolImage(systemName)
      .font(Tokens::Typography::barSymbol)
      .foreground(colour)
      .frame(Tokens::Bar::leadSize, Tokens::Bar::leadSize)
      .accessibilityHidden();
}

Views::Node BarChip::body() const {
  return Views::text(text)
      .font(BarStyle::chipFont)
      .foreground(BarStyle::chipText)
      .padding(Views::EdgeInsets{2, 5, 2, 5})
      .overlay(Drawing::bordered(Views::roundedRectangle(4), BarStyle::chipBorder, 1));
}

Views::Node BarKeyHintView::body() const {
  return Views::hstack(
      {BarChip{hint.chip}.body(), Views::text(hint.label).font(BarStyle::hintFont).foreground(BarStyle::hint)},
      Views::Alignment::center, 6);
}

double BarThinkingDots::opacity(int dot, std::optional<double> time) {
  if (!time) return 1;
  const double phase = (*time - 0.15 * dot) / 1.2;
  const double f = phase - std::trunc(phase);
  const double tri = f < 0.5 ? 2 * f : 2 * (1 - f);
  return tri >= 1 ? 1 : 0.3 + 0.7 * std::max(tri, 0.0);
}

Views::Node BarThinkingDots::dots(std::optional<double> time) {
  std::vector<Views::Node> row;
  for (int dot = 0; dot < count; ++dot) {
    row.push_back(Drawing::filled(Views::circle(), BarStyle::lead)
                      .frame(Tokens::Bar::thinkDot, Tokens::Bar::thinkDot)
                      .opacity(opacity(dot, time)));
  }
  return Views::hstack(std::move(row), Views::Alignment::center, 4)
      .frame(std::nullopt, Tokens::Bar::waveHeight)
      .accessibilityHidden();
}

Views::Node BarThinkingDots::body() const {
  // Under reduce motion nothing is scheduled: the dots stand still.
  return Views::dynamic([](Views::BuildContext& context) {
    if (context.environment().reduceMotion) return dots(std::nullopt);
    return Views::timeline({std::chrono::nanoseconds(1'000'000'000 / 30)}, [](double date) { return dots(date); });
  });
}

Views::Node BarMiniButtonStyle::face(const Views::Node& label, bool pressed) {
  auto fill = BarStyle::miniFill;
  fill.alpha *= fillMultiplier(pressed);
  return Drawing::wrap(Views::Node(label))
      .font(BarStyle::miniFont)
      .foreground(BarStyle::miniText)
      .padding(Views::EdgeInsets{4, 9, 4, 9})
      .background(Drawing::filled(Views::roundedRectangle(6), fill));
}

Views::CustomButtonStyle BarMiniButtonStyle::style() const {
  return {[](const Views::Node& label, bool pressed, bool) { return face(label, pressed); }};
}

Views::Node BarDormantView::body() const {
  const LevelMeterBars still{0, false, 5, Tokens::Bar::waveHeight, Tokens::Brand::rec};
  return BarCapsule{BarStyle::dormantPadding, false}
      .apply(Views::hstack({BarLead{"mic", BarStyle::lead}.body(), still.body().accessibilityHidden()},
                           Views::Alignment::center, Tokens::Bar::spacing))
      .frame(std::nullopt, height)
      .accessibilityChildren(Views::AccessibilityChildren::ignore)
      .accessibilityLabel(label)
      .accessibilityIdentifier("bar.dormant");
}

BarLead barLead(const BarNotice& notice) {
  const auto colour = notice.tone == BarNoticeTone::lost ? BarStyle::lost : BarStyle::lead;
  return {notice.symbol == BarNoticeSymbol::microphoneOff ? "mic.slash" : "exclamationmark.triangle", colour};
}

BarLead barLead(BarTemplateLead lead) {
  switch (lead) {
    case BarTemplateLead::inserted:
      return {"checkmark", BarStyle::confirmed};
    case BarTemplateLead::copyOnly:
      return {"checkmark", BarStyle::lead};
    case BarTemplateLead::textChanged:
      return {"exclamationmark.triangle", BarStyle::lead};
    case BarTemplateLead::asking:
      break;
  }
  return {"questionmark", BarStyle::lead};
}

std::vector<Views::TextRun> BarFailureView::say(const BarNotice& notice) {
  // The headline and the detail are two sentences: read in one breath, or
  // seen in colours that do not show, they need the stop between them.
  std::string headline = notice.headline;
  const bool stopped =
      headline.ends_with('.') || headline.ends_with('!') || headline.ends_with('?') || headline.ends_with("\u2026");
  if (notice.detail && !headline.empty() && !stopped) headline += ".";
  std::vector<Views::TextRun> runs{BarDrawing::run(std::move(headline), BarStyle::say)};
  if (notice.detail) runs.push_back(BarDrawing::run(" " + *notice.detail, BarStyle::part));
  return runs;
}

Views::Node BarFailureView::body() const {
  std::vector<Views::Node> row{barLead(notice).body(), BarDrawing::wrappingText(Views::text(say(notice))),
                               Views::spacer()};
  if (notice.action) {
    row.push_back(BarDrawing::controlButton(*notice.action, send).accessibilityIdentifier(notice.id + ".action"));
  } else if (notice.retry) {
    row.push_back(Views::hstack({Views::text(notice.retry->hint).font(BarStyle::hintFont).foreground(BarStyle::hint),
                                 BarChip{notice.retry->chip}.body()},
                                Views::Alignment::center, 6)
                      .fixedSize()
                      .accessibilityChildren(Views::AccessibilityChildren::ignore)
                      .accessibilityLabel(notice.retry->label)
                      .accessibilityIdentifier(notice.id + ".retry"));
  }
  // A button stays reachable on its own; without one the notice reads as one.
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(std::move(row), Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(notice.action ? Views::AccessibilityChildren::contain
                                           : Views::AccessibilityChildren::combine)
      .accessibilityIdentifier(notice.id);
}

std::vector<Views::TextRun> BarTemplateView::say(const BarTemplate& offer) {
  std::vector<Views::TextRun> runs{BarDrawing::run(offer.headline, BarStyle::say)};
  for (const auto& detail : offer.details) runs.push_back(BarDrawing::run(" " + detail, BarStyle::part));
  return runs;
}

Views::Node BarTemplateView::body() const {
  std::string spoken;
  for (const auto& run : say(template_)) spoken += run.text;
  std::vector<Views::Node> block{Views::text(template_.headline).foreground(BarStyle::say).fixedSize(false, true)};
  for (std::size_t index = 0; index < template_.details.size(); ++index) {
    block.push_back(Views::text(template_.details[index])
                        .foreground(BarStyle::part)
                        .fixedSize(false, true)
                        .id("detail." + std::to_string(index)));
  }
  std::vector<Views::Node> row{barLead(template_.lead).body(),
                               Views::vstack(std::move(block), Views::Alignment::leading, 0)
                                   .font(BarStyle::sayFont)
                                   .accessibilityChildren(Views::AccessibilityChildren::ignore)
                                   .accessibilityLabel(spoken),
                               Views::spacer()};
  for (std::size_t index = 0; index < template_.actions.size(); ++index) {
    const auto position = std::to_string(index);
    row.push_back(BarDrawing::controlButton(template_.actions[index], send)
                      .fixedSize()
                      .id("action." + position)
                      .accessibilityIdentifier("bar.template.action." + position));
  }
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(std::move(row), Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(template_.actions.empty() ? Views::AccessibilityChildren::combine
                                                       : Views::AccessibilityChildren::contain)
      .accessibilityIdentifier("bar.template");
}

Views::Node BarTemplateNoteView::body() const {
  return BarCapsule{BarStyle::padding, true}
      .apply(Views::hstack(
          {BarLead{"info.circle", BarStyle::lead}.body(),
           BarDrawing::wrappingText(Views::text(note.headline).foreground(BarStyle::say)), Views::spacer()},
          Views::Alignment::center, Tokens::Bar::spacing))
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier("bar.templateNote");
}

Views::Node BarContent::body() const {
  auto look = std::visit(
      [this](const auto& shown) -> std::optional<Views::Node> {
        using Case = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Case, BarFrame::hidden>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<Case, BarFrame::dormant>) {
          return BarDormantView{shown.label}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::listening>) {
          return BarListeningView{shown.look, level}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::writing>) {
          return BarWritingView{shown.look}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::previewing>) {
          return BarPreviewView{shown.look}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::notice>) {
          return BarFailureView{shown.look, send}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::refusal>) {
          return BarRefusalView{shown.look, send}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::clipboard>) {
          return BarClipboardNoticeView{shown.look}.body();
        } else if constexpr (std::is_same_v<Case, BarFrame::template_>) {
          return BarTemplateView{shown.look, send}.body();
        } else {
          static_assert(std::is_same_v<Case, BarFrame::templateNote>);
          return BarTemplateNoteView{shown.look}.body();
        }
      },
      frame.value);
  if (!look) return Views::zstack({});
  return std::move(*look).shadow(BarStyle::shadow, Tokens::Bar::shadowRadius, 0, Tokens::Bar::shadowOffset);
}

Views::Node BarView::body() const {
  Views::Node shown = [this] {
    if (!state.recovery) return BarContent{state.frame, level, send}.body();
    const auto& recovery = *state.recovery;
    auto line = Views::text(recovery.line)
                    .font(Tokens::Typography::system13)
                    .lineLimit(2)
                    .flexibleFrame(Drawing::maxWidth(Views::Alignment::leading));
    return BarCapsule{BarStyle::padding, true}
        .apply(Views::hstack(
                   {BarLead{"exclamationmark.triangle", BarStyle::lead}.body(), std::move(line),
                    BarDrawing::controlButton(recovery.copy, send), BarDrawing::controlButton(recovery.dismiss, send)},
                   Views::Alignment::center, Tokens::Bar::spacing)
                   .foreground(Tokens::Colours::white))
        .accessibilityIdentifier("bar.recovery");
  }();
  // The announcement belongs to the new frame: a frame that stays with new
  // words posts nothing, and the first appearance posts nothing.
  auto* announcer = this->announcer;
  const auto announcement = state.announcement;
  return Drawing::wrap(std::move(shown))
      .onChange<BarFrame>(state.frame, [announcer, announcement](const BarFrame&, const BarFrame&) {
        if (announcer && announcement) announcer->postAnnouncement(*announcement);
      });
}

}  // namespace VelunorPresentation

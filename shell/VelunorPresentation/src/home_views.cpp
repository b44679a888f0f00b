#include "VelunorPresentation/home_views.hpp"

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorPresentation/glyph_shape.hpp"
#include "VelunorPresentation/pane_top.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_control.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "content_pane.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::HomeBody;
using VelunorCore::HomeIntent;
using VelunorCore::HomeState;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;
using HomePerform = std::function<void(const HomeIntent&)>;

Views::Shape tileShape() { return Views::roundedRectangle(9, Views::CornerStyle::continuous); }

Views::Shape pill() {
  Views::Shape shape = Views::capsule();
  shape.cornerStyle = Views::CornerStyle::circular;
  return shape;
}

struct HomeChipView {
  VelunorCore::HomeChip chip;

  Node body() const {
    if (chip.tone == VelunorCore::HomeChipTone::offline) {
      return StatusChip{chip.title}.body().accessibilityChildren(Views::AccessibilityChildren::combine);
    }
    return Views::hstack({Drawing::filled(Views::circle(), SetupStyle::ok).frame(7, 7).accessibilityHidden(),
                          Views::text(chip.title).font(SetupStyle::footnote)},
                         Alignment::center, 5)
        .foreground(SetupStyle::ok)
        .padding(EdgeInsets{3, 9, 3, 9})
        .background(
            Drawing::filled(pill(), SetupStyle::okFill).overlay(Drawing::bordered(pill(), SetupStyle::okLine, 1)))
        .accessibilityChildren(Views::AccessibilityChildren::combine);
  }
};

struct StatTile {
  VelunorCore::HomeFigure figure;

  Node body() const {
    std::vector<Node> top{
        Views::text(figure.value).font(Tokens::Typography::system25semibold).tracking(-0.5).monospacedDigits()};
    if (figure.unit) {
      top.push_back(
          Views::text(*figure.unit).font(Tokens::Typography::system12).foreground(Tokens::Hierarchy::secondary));
    }
    // Assistive technology reads the whole figure as the core words it,
    // never its value, unit and label one by one.
    return Views::vstack({Views::hstack(std::move(top), Alignment::firstTextBaseline, 4),
                          Views::text(figure.label).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::tertiary)},
                         Alignment::leading, 2)
        .padding(EdgeInsets{14, 16, 14, 16})
        .flexibleFrame(Drawing::maxWidth(Alignment::leading))
        .accessibilityChildren(Views::AccessibilityChildren::ignore)
        .accessibilityLabel(figure.spoken);
  }
};

struct StatRow {
  std::vector<VelunorCore::HomeFigure> figures;

  Node body() const {
    std::vector<Node> parts;
    for (std::size_t at = 0; at < figures.size(); ++at) {
      const std::string position = std::to_string(at);
      if (at > 0) {
        parts.push_back(Drawing::filled(Drawing::rectangle(), SetupStyle::line)
                            .frame(1, std::nullopt)
                            .accessibilityHidden()
                            .id("rule." + position));
      }
      parts.push_back(StatTile{figures[at]}.body().id(position));
    }
    return Views::hstack(std::move(parts), Alignment::center, 0)
        .fixedSize(false, true)
        .background(Drawing::filled(tileShape(), SetupStyle::surface))
        .overlay(Drawing::bordered(tileShape(), SetupStyle::line, 1))
        .clipShape(tileShape());
  }
};

struct HomeFoot {
  HomeState content;
  Alignment alignment = Alignment::leading;
  HomePerform perform;

  std::vector<SetupControl<HomeIntent>> controls() const {
    std::vector<SetupControl<HomeIntent>> out;
    for (const auto& control : content.controls) out.push_back(setupControl(control));
    return out;
  }

  Node body() const {
    std::vector<Node> lines;
    if (content.asOf) {
      lines.push_back(Views::text(*content.asOf).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary));
    }
    if (content.notice) {
      // Beside a notice the buttons are the small ones, even when there are
      // none to show.
      lines.push_back(
          Views::hstack({Views::text(*content.notice).font(SetupStyle::notice).foreground(Tokens::Hierarchy::primary),
                         SetupFoot<HomeIntent>{controls(), perform}.body().controlSize(Views::ControlSize::small)},
                        Alignment::center, 10)
              .accessibilityChildren(Views::AccessibilityChildren::contain));
    } else if (!content.controls.empty()) {
      lines.push_back(SetupFoot<HomeIntent>{controls(), perform}.body().controlSize(Views::ControlSize::regular));
    }
    if (content.refreshing) lines.push_back(ContentPane::spinner(*content.refreshing));
    return Views::vstack(std::move(lines), alignment, 8);
  }
};

Node firstWeekLine(const VelunorCore::HomeFirstWeekLine& line) {
  if (const auto* keyed = std::get_if<VelunorCore::HomeFirstWeekLine::keyed>(&line.value)) {
    return KeyedBody{keyed->segments, true, 380}.body();
  }
  return SetupBody{std::get<VelunorCore::HomeFirstWeekLine::notSetUp>(line.value).text, Alignment::center, 312}.body();
}

struct HomeBodyView {
  HomeState content;
  HomePerform perform;

  Node body() const {
    return std::visit(
        [&](const auto& shown) -> Node {
          using Case = std::decay_t<decltype(shown)>;
          if constexpr (std::is_same_v<Case, HomeBody::reading>) {
            // While the numbers are read nothing else shows, whatever the
            // state holds for the foot.
            return ContentPane::spinner(shown.label);
          } else if constexpr (std::is_same_v<Case, HomeBody::message>) {
            return Views::vstack({Views::text(shown.text)
                                      .font(SetupStyle::body)
                                      .foreground(Tokens::Hierarchy::primary)
                                      .multilineAlignment(Views::TextAlignment::center),
                                  HomeFoot{content, Alignment::center, perform}.body()},
                                 Alignment::center, 14)
                .padding(30);
          } else if constexpr (std::is_same_v<Case, HomeBody::firstWeek>) {
            return Views::vstack(
                       {GlyphTile{GlyphSymbol::mic, true, {62, 16, 26, 1.4}}.body(),
                        Views::text(shown.heading)
                            .font(Tokens::Typography::system15semibold)
                            .accessibilityTraits({Views::AccessibilityTrait::header})
                            .padding(EdgeInsets{14, 0, 6, 0}),
                        firstWeekLine(shown.line),
                        HomeFoot{content, Alignment::center, perform}.body().padding(EdgeInsets{16, 0, 0, 0})},
                       Alignment::center, 0)
                .multilineAlignment(Views::TextAlignment::center)
                .padding(EdgeInsets{0, 30, 0, 30});
          } else {
            return Views::vstack(
                       {StatRow{shown.entries}.body(),
                        HomeFoot{content, Alignment::leading, perform}.body().padding(EdgeInsets{14, 0, 0, 0}),
                        Views::spacer(0)},
                       Alignment::leading, 0)
                .padding(20);
          }
        },
        content.body.value);
  }
};

}  // namespace

Node HomePane::body() const {
  ContentPane::onMain(main, "the home pane was drawn");
  const HomeState& state = store->state();
  const HomePerform perform = ContentPane::forwarding(store, main);
  std::optional<Node> chip;
  if (state.chip) chip = HomeChipView{*state.chip}.body();
  return ContentPane::frame({PaneTop{state.heading, state.date, std::move(chip)}.body(), Views::divider(),
                             HomeBodyView{state, perform}.body().flexibleFrame(Drawing::filling())},
                            state.announcement, announcer);
}

}  // namespace VelunorPresentation

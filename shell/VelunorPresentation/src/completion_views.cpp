#include "VelunorPresentation/completion_views.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/fade_mask.hpp"
#include "VelunorPresentation/glyph_shape.hpp"
#include "VelunorPresentation/practice_field_views.hpp"
#include "VelunorPresentation/setup_chrome.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"
#include "setup_pages.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using Drawing::filled;
using Drawing::infinity;
using Drawing::maxWidth;
using SetupPages::announcing;
using SetupPages::converted;
using SetupPages::noticeCard;
using SetupPages::sending;
using Views::Alignment;
using Views::EdgeInsets;
using Phase = VelunorCore::FirstDictationPhase;

Node TryHint::body() const {
  return Views::dynamic([segments = segments](Views::BuildContext& context) {
    return Views::text(keyedRuns(segments, context.environment().displayScale, false))
        .font(SetupStyle::body)
        .foreground(Tokens::Brand::slate)
        .fixedSize(false, true)
        .accessibilityChildren(Views::AccessibilityChildren::ignore)
        .accessibilityLabel(spokenText(segments));
  });
}

namespace {

// The level picture beside the listening text.
Node levelPicture() {
  std::vector<Node> bars;
  for (const double height : {8.0, 16.0, 22.0, 14.0, 10.0}) {
    bars.push_back(filled(Views::capsule(), Tokens::Brand::drape).frame(3, height));
  }
  return Views::hstack(std::move(bars), Alignment::center, 3).accessibilityHidden();
}

}  // namespace

Node TryBox::body() const {
  return Views::dynamic([box = *this](Views::BuildContext& context) {
    const auto& practice = box.practice;
    const bool active = practice.phase == Phase::listening || practice.phase == Phase::writing;
    const bool reported = (practice.phase == Phase::writing || practice.phase == Phase::done) && practice.status;
    const auto focused = context.state<bool>("focused", false);
    const auto section = box.section;

    FirstDictationField field{{[section] { return section->practiceText(); },
                               [section](std::string text) { section->setPracticeText(std::move(text)); }},
                              {[focused] { return focused.get(); }, [focused](bool value) { focused.set(value); }},
                              practice.fieldLabel,
                              box.startUsing,
                              {16, 14},
                              43};
    Node fieldLayer = field.body().padding(EdgeInsets{0, 0, reported ? 16.0 : 0.0, 0});
    // While listening the field is covered; clicks still reach it.
    if (practice.phase == Phase::listening)
      fieldLayer = std::move(fieldLayer).overlay(Views::colorFill(SetupStyle::tryFill));

    Node disc = Views::zstack(
                    {filled(Views::circle(), active ? Tokens::Brand::drape : Tokens::Brand::drapeTint),
                     glyphNode(GlyphSymbol::mic, 18, 1.2, active ? Tokens::Colours::white : Tokens::Brand::drapeDeep)})
                    .frame(36, 36)
                    .accessibilityHidden();
    std::vector<Node> beside;
    if (practice.phase == Phase::listening) {
      Views::Modifiers::Frame tall;
      tall.maxHeight = infinity;
      beside.push_back(
          Views::hstack({levelPicture(),
                         Views::text(practice.listening).font(SetupStyle::cardTitle).foreground(Tokens::Brand::ink)},
                        Alignment::center, 12)
              .flexibleFrame(tall));
    } else if (practice.phase == Phase::ready && section->practiceText().empty()) {
      beside.push_back(Views::text(practice.title).font(SetupStyle::cardTitle).foreground(Tokens::Brand::ink));
      beside.push_back(TryHint{practice.hint}.body());
    } else if (practice.phase != Phase::ready && practice.status) {
      beside.push_back(Views::spacer(0));
      if (practice.phase == Phase::done)
        beside.push_back(ResultChip{*practice.status, ResultChip::Tone::ok}.body());
      else
        beside.push_back(StatusChip{*practice.status}.body());
    }
    Views::Modifiers::Frame fill;
    fill.maxWidth = infinity;
    fill.maxHeight = infinity;
    fill.alignment = Alignment::topLeading;
    Node status =
        Views::hstack({std::move(disc), Views::vstack(std::move(beside), Alignment::leading, 4).flexibleFrame(fill)},
                      Alignment::top, 12)
            .padding(16);

    const auto outline = Views::roundedRectangle(14);
    Views::ShapePaint dashed{
        Views::ShapePaint::Mode::strokeInside, active ? Tokens::Brand::drape : SetupStyle::dashLine, {}};
    dashed.stroke.width = 1.5;
    dashed.stroke.dash = {3, 3};
    Views::Modifiers::Frame wide;
    wide.maxWidth = infinity;
    wide.height = reported ? 108 : 68;
    return Views::zstack({std::move(fieldLayer), std::move(status)}, Alignment::topLeading)
        .flexibleFrame(wide)
        .background(filled(outline, active ? SetupStyle::tryFill : Tokens::Colours::clear))
        .overlay(Views::shape(outline, dashed))
        .clipShape(outline);
  });
}

namespace {

// A card's caption, after an up arrow on the menu-bar card.
Node caption(const std::string& text, bool arrow) {
  std::vector<Node> parts;
  if (arrow) parts.push_back(glyphNode(GlyphSymbol::arrowUp, 12, 1, Tokens::Brand::slate));
  parts.push_back(Views::text(text).fixedSize(false, true));
  return Views::hstack(std::move(parts), Alignment::firstTextBaseline, 4)
      .font(Tokens::Typography::system12)
      .foreground(Tokens::Brand::slate);
}

Node cardOf(const VelunorCore::DoneCard& card, int number, const std::vector<std::string>& keyCaps) {
  std::vector<Node> parts{NumberedCardTitle{number, card.title}.body()};
  if (card.kind == VelunorCore::DoneCardKind::menuBar) {
    parts.push_back(MenuBarPicture{}.body());
    parts.push_back(caption(card.caption, true));
  } else {
    parts.push_back(SetupKeyCaps{keyCaps, keyCaps.size() > 1}.body());
    parts.push_back(caption(card.caption, false));
  }
  Views::Modifiers::Frame fill;
  fill.maxHeight = infinity;
  fill.alignment = Alignment::top;
  return SetupCard{true, {Views::vstack(std::move(parts), Alignment::leading, 12).flexibleFrame(fill)}}.body();
}

std::optional<std::string> messageOf(const std::optional<VelunorCore::SetupScreenNotice>& notice) {
  if (!notice) return std::nullopt;
  return notice->message;
}

}  // namespace

Node CompletionView::body() const {
  Node pane = CompletionPane{section, page}.body();
  const auto& practice = page.practice;
  pane = announcing(std::move(pane), messageOf(page.signInNotice), announcer);
  pane = announcing(std::move(pane), messageOf(page.hotkeyNotice), announcer);
  pane = announcing(std::move(pane), practice ? practice->status : std::nullopt, announcer);
  return announcing(std::move(pane), practice ? messageOf(practice->notice) : std::nullopt, announcer);
}

std::function<void()> CompletionPane::startUsing() const {
  const auto first = std::ranges::find_if(page.controls, [](const VelunorCore::SetupScreenControl& control) {
    return std::holds_alternative<VelunorCore::ControlRole::primary>(control.role.value) && control.enabled;
  });
  if (first == page.controls.end()) return [] {};
  return [section = section, action = setupControl(*first).intent] { section->send(action); };
}

Node CompletionPane::body() const {
  std::vector<Node> cards;
  for (std::size_t i = 0; i < page.cards.size(); ++i) {
    cards.push_back(cardOf(page.cards[i], static_cast<int>(i) + 1, page.keyCaps).id(std::to_string(i)));
  }
  std::vector<Node> tryBlock;
  if (auto hotkey = noticeCard(section, page.hotkeyNotice)) {
    tryBlock.push_back(std::move(*hotkey));
  } else if (page.practice) {
    tryBlock.push_back(TryBox{section, *page.practice, startUsing()}.body());
    if (auto notice = noticeCard(section, page.practice->notice)) tryBlock.push_back(std::move(*notice));
  }
  if (auto signIn = noticeCard(section, page.signInNotice)) tryBlock.push_back(std::move(*signIn));

  Node column = Views::vstack({Views::hstack(std::move(cards), Alignment::top, 12).fixedSize(false, true),
                               Views::vstack(std::move(tryBlock), Alignment::leading, 12)},
                              Alignment::leading, 16)
                    .flexibleFrame(maxWidth(Alignment::leading))
                    .padding(EdgeInsets{0, 0, 16, 0});
  std::vector<Node> content{SetupHeader{page.badge, page.heading, page.body, std::nullopt}.body(),
                            fadingOutAtBottom(Views::scrollView({std::move(column)}))};

  auto controls = converted(page.controls);
  for (auto& control : converted(page.signInControls)) controls.push_back(std::move(control));
  std::vector<std::string> ownIds;
  for (const auto& control : page.controls) ownIds.push_back(control.id);
  Node foot =
      SetupFooter<SetupAction>{
          .dots = std::nullopt,
          .leading = {},
          .controls = std::move(controls),
          .glyph = [ownIds](const SetupControl<SetupAction>& control) -> std::optional<GlyphSymbol> {
            const bool own = std::ranges::find(ownIds, control.id) != ownIds.end();
            if (control.role.is<SetupControlRole::quiet>() && own) return GlyphSymbol::gear;
            return std::nullopt;
          },
          .perform = sending(section)}
          .body();
  return SetupScaffold{std::move(content), std::move(foot)}.body();
}

}  // namespace VelunorPresentation

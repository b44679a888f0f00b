#include "VelunorPresentation/problem_report_views.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Accessibility/accessibility_announcer.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/glyph_shape.hpp"
#include "VelunorPresentation/setup_components.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using ProblemReportViews::Perform;
using VelunorCore::ProblemReportBody;
using VelunorCore::ProblemReportIntent;
using VelunorCore::ProblemReportState;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

constexpr double editorHeight = 120;
constexpr double descriptionBoxHeight = 72;
constexpr double outcomeWidth = 400;
constexpr GlyphTile::Size outcomeTile{62, 16, 26, 1.4};
constexpr const char* notIncludedSeparator = " \u00B7 ";

Views::Shape well() { return Views::roundedRectangle(8, Views::CornerStyle::continuous); }

// The pale document well behind the editor, the description and the exact
// data, with its inside line.
Node inWell(Node content) {
  return std::move(content)
      .background(Drawing::filled(well(), Tokens::Colours::documentContent))
      .overlay(Drawing::bordered(well(), SetupStyle::line, 1));
}

Node header(const std::string& text, Views::Font font) {
  return Views::text(text).font(font).accessibilityTraits({Views::AccessibilityTrait::header});
}

Node fullWidth(Node content) { return std::move(content).flexibleFrame(Drawing::maxWidth(Alignment::leading)); }

Node wrapping(Node content) { return std::move(content).fixedSize(false, true); }

}  // namespace

namespace ProblemReportViews {

std::string notIncludedLine(const std::vector<std::string>& texts) {
  std::string line;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) line += notIncludedSeparator;
    line += texts[i];
  }
  return line;
}

Node ComposeStep::body() const {
  Node editor = Views::dynamic(
      [text = text, label = textLabel, preparing = preparing, perform = perform](Views::BuildContext& context) {
        const auto echo = context.state<std::optional<std::string>>("echo", std::nullopt);
        auto write = [echo, perform](const std::string& typed) {
          echo.set(typed);
          if (perform) perform(ProblemReportIntent{ProblemReportIntent::typed{typed}});
        };
        return Views::textEditor(echo.get().value_or(text), std::move(write))
            .font(SetupStyle::body)
            .padding(8)
            .frame(std::nullopt, editorHeight)
            .background(Drawing::filled(well(), Tokens::Colours::documentContent))
            .overlay(Drawing::bordered(well(), SetupStyle::line, 1))
            .disabled(preparing)
            .accessibilityLabel(label)
            .accessibilityIdentifier("report.description")
            // The core's answer may trail what was typed: the echo stays until
            // the core catches up with it, or resets the text to empty.
            .onChange<std::string>(text, [echo](const std::string&, const std::string& now) {
              if (now.empty() || echo.get() == now) echo.set(std::nullopt);
            });
      });

  std::vector<Node> column{std::move(editor)};
  if (refusal) {
    column.push_back(wrapping(Views::text(*refusal).font(SetupStyle::notice).foreground(Tokens::Hierarchy::primary))
                         .padding(EdgeInsets{8, 0, 0, 0})
                         .accessibilityIdentifier("report.refusal"));
  }
  if (diagnostics) {
    column.push_back(Drawing::wrap(SetupRows{{ToggleRow<ProblemReportIntent>{*diagnostics, perform}.body()}}.body())
                         .padding(EdgeInsets{18, 0, 0, 0}));
  }
  column.push_back(
      wrapping(Views::text(versionsNote).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary))
          .padding(EdgeInsets{8, 0, 0, 0})
          .accessibilityIdentifier("report.versionsNote"));
  column.push_back(wrapping(Views::text(footnote).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary))
                       .padding(EdgeInsets{12, 0, 0, 0})
                       .accessibilityIdentifier("report.footnote"));
  return Views::vstack(std::move(column), Alignment::leading, 0);
}

Node ReviewStep::body() const {
  std::vector<Node> column;
  if (consent) {
    if (description) {
      Views::Modifiers::Frame box;
      box.maxHeight = descriptionBoxHeight;
      Node scroll = Views::scrollView(
          {fullWidth(Views::text(*description).font(SetupStyle::body).textSelection(true)).padding(10)});
      column.push_back(Drawing::wrap(inWell(std::move(scroll).flexibleFrame(box))
                                         .accessibilityChildren(Views::AccessibilityChildren::combine)
                                         .accessibilityLabel(descriptionLabel + ", " + *description)
                                         .accessibilityIdentifier("report.row.description"))
                           .padding(EdgeInsets{0, 0, 8, 0}));
    }
    const auto& toggle = *consent;
    Node label = Views::vstack(
        {Views::text(toggle.label).font(SetupStyle::rowLabel),
         wrapping(Views::text(toggle.hint).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary))},
        Alignment::leading, 2);
    column.push_back(Views::toggle(
                         std::move(label), toggle.on,
                         [perform = perform, on = toggle.turnOn, off = toggle.turnOff](bool isOn) {
                           if (perform) perform(isOn ? on : off);
                         },
                         Views::ToggleStyle::checkbox)
                         .disabled(!toggle.enabled)
                         .accessibilityIdentifier(toggle.id)
                         .accessibilityLabel(toggle.label)
                         .accessibilityHint(toggle.hint)
                         .padding(EdgeInsets{0, 0, 14, 0}));
  }

  std::vector<Node> rowNodes;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    if (i > 0) rowNodes.push_back(SetupRowDivider{}.body());
    rowNodes.push_back(Views::hstack({Views::text(row.label).font(SetupStyle::rowLabel), Views::spacer(8),
                                      Views::text(row.value)
                                          .font(Tokens::Typography::system11Point5monospaced)
                                          .foreground(Tokens::Hierarchy::secondary)
                                          .textSelection(true)},
                                     Alignment::firstTextBaseline, 14)
                           .padding(EdgeInsets{4, 14, 4, 14})
                           .accessibilityChildren(Views::AccessibilityChildren::combine)
                           .accessibilityTraits({Views::AccessibilityTrait::staticText})
                           .accessibilityIdentifier(row.id)
                           .id(row.id));
  }
  column.push_back(SetupRows{std::move(rowNodes)}.body());

  column.push_back(header(notIncludedHeading, Tokens::Typography::system11semibold)
                       .foreground(Tokens::Hierarchy::secondary)
                       .padding(EdgeInsets{14, 0, 4, 0}));
  column.push_back(
      wrapping(
          Views::text(notIncludedLine(notIncluded)).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary))
          .accessibilityIdentifier("report.notIncluded"));
  if (exactDataControl) {
    column.push_back(
        Drawing::wrap(ControlButton<ProblemReportIntent>{*exactDataControl, false, perform}.body().controlSize(
                          Views::ControlSize::small))
            .padding(EdgeInsets{12, 0, 0, 0}));
  }
  if (exactData) {
    // Shown whole: the box grows with the text and the step scrolls.
    column.push_back(Drawing::wrap(inWell(fullWidth(wrapping(Views::text(*exactData)
                                                                 .font(Tokens::Typography::system10Point5monospaced)
                                                                 .textSelection(true))
                                                        .padding(10)))
                                       .accessibilityIdentifier("report.exactData.text"))
                         .padding(EdgeInsets{8, 0, 0, 0}));
  }
  return Views::vstack(std::move(column), Alignment::leading, 0);
}

Node Message::body() const {
  std::vector<Node> lines{Views::text(sentence).font(SetupStyle::body).foreground(Tokens::Hierarchy::primary)};
  if (hint) lines.push_back(Views::text(*hint).font(SetupStyle::footnote).foreground(Tokens::Hierarchy::secondary));
  return wrapping(Views::vstack(std::move(lines), Alignment::center, 6))
      .accessibilityChildren(Views::AccessibilityChildren::combine)
      .accessibilityIdentifier(id);
}

}  // namespace ProblemReportViews

Node ProblemReportStep::body() const {
  std::vector<Node> column;
  if (content.heading) {
    column.push_back(header(*content.heading, Tokens::Typography::system11semibold)
                         .foreground(Tokens::Hierarchy::secondary)
                         .padding(EdgeInsets{0, 0, 6, 0})
                         .accessibilityIdentifier("report.heading"));
  }
  if (const auto* compose = std::get_if<ProblemReportBody::compose>(&content.body.value)) {
    std::optional<SetupToggle<ProblemReportIntent>> diagnostics;
    if (content.diagnostics) diagnostics = setupToggle(*content.diagnostics);
    column.push_back(ProblemReportViews::ComposeStep{compose->text, compose->textLabel, compose->refusal,
                                                     compose->preparing, std::move(diagnostics), compose->versionsNote,
                                                     compose->footnote, perform}
                         .body());
  } else if (const auto* review = std::get_if<ProblemReportBody::review>(&content.body.value)) {
    std::optional<SetupControl<ProblemReportIntent>> exactDataControl;
    if (content.exactData) exactDataControl = setupControl(*content.exactData);
    column.push_back(ProblemReportViews::ReviewStep{review->rows, review->description, review->descriptionLabel,
                                                    content.consent, review->notIncludedHeading, review->notIncluded,
                                                    std::move(exactDataControl), review->exactData, perform}
                         .body());
  }
  return Views::vstack(std::move(column), Alignment::leading, 0);
}

Node ProblemReportOutcome::body() const {
  const bool sent = std::holds_alternative<ProblemReportBody::sent>(content.body.value);
  std::vector<Node> column{
      Drawing::wrap(GlyphTile{sent ? GlyphSymbol::check : GlyphSymbol::warn, false, outcomeTile}.body())
          .padding(EdgeInsets{0, 0, 16, 0})};
  if (content.heading) {
    column.push_back(header(*content.heading, Tokens::Typography::system15semibold)
                         .foreground(Tokens::Hierarchy::primary)
                         .padding(EdgeInsets{0, 0, 6, 0})
                         .accessibilityIdentifier("report.heading"));
  }
  std::visit(
      [&](const auto& shown) {
        using Case = std::decay_t<decltype(shown)>;
        if constexpr (std::is_same_v<Case, ProblemReportBody::sent>) {
          // Selectable, so that the user can copy the reference.
          column.push_back(Views::text(shown.reference)
                               .font(SetupStyle::body)
                               .foreground(Tokens::Hierarchy::secondary)
                               .textSelection(true)
                               .accessibilityIdentifier("report.sent"));
        } else if constexpr (std::is_same_v<Case, ProblemReportBody::failed>) {
          column.push_back(ProblemReportViews::Message{shown.sentence, shown.hint, "report.failure"}.body());
        } else if constexpr (std::is_same_v<Case, ProblemReportBody::unavailable>) {
          column.push_back(ProblemReportViews::Message{shown.sentence, std::nullopt, "report.unavailable"}.body());
        }
      },
      content.body.value);
  Views::Modifiers::Frame width;
  width.maxWidth = outcomeWidth;
  return Views::vstack(std::move(column), Alignment::center, 0)
      .multilineAlignment(Views::TextAlignment::center)
      .flexibleFrame(width);
}

Node ProblemReportView::body() const {
  const ProblemReportState& state = store->state();
  const Perform perform = [store = store](const ProblemReportIntent& intent) { store->send(intent); };

  Views::Modifiers::Frame fill = Drawing::maxWidth(Alignment::topLeading);
  fill.maxHeight = Drawing::infinity;

  Node area;
  const bool step = std::holds_alternative<ProblemReportBody::compose>(state.body.value) ||
                    std::holds_alternative<ProblemReportBody::review>(state.body.value);
  if (step) {
    area = Views::scrollView({ProblemReportStep{state, perform}
                                  .body()
                                  .padding(Tokens::Insets::points22And26And12And26)
                                  .flexibleFrame(Drawing::maxWidth(Alignment::topLeading))})
               .flexibleFrame(fill);
  } else {
    Views::Modifiers::Frame centred = Drawing::maxWidth(Alignment::center);
    centred.maxHeight = Drawing::infinity;
    area = Drawing::wrap(ProblemReportOutcome{state}.body())
               .padding(Tokens::Insets::points22And26And12And26)
               .flexibleFrame(centred);
  }

  std::vector<Node> bar{Views::spacer(0)};
  for (const auto& control : state.controls) {
    bar.push_back(ControlButton<ProblemReportIntent>{setupControl(control), false, perform}.body());
  }
  return Views::vstack({std::move(area), Views::hstack(std::move(bar), Alignment::center, 8)
                                             .padding(Tokens::Insets::points8And26And18And26)
                                             .flexibleFrame(Drawing::maxWidth())},
                       Alignment::leading, 0)
      .flexibleFrame(fill)
      .background(Views::colorFill(SetupStyle::surface))
      .preferredColorScheme(Views::ColorScheme::light)
      .onChange<std::optional<std::string>>(
          state.announcement, [announcer = announcer](const auto&, const std::optional<std::string>& now) {
            if (announcer && now) announcer->postAnnouncement(*now);
          });
}

}  // namespace VelunorPresentation

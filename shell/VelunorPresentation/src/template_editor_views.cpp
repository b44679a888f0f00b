#include "VelunorPresentation/template_editor_views.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/template_preview_field.hpp"
#include "VelunorPresentation/template_trait_chips.hpp"
#include "VelunorPresentation/templates_echo.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::TemplatesIntent;
using Views::Alignment;
using Views::EdgeInsets;
using Views::Node;

namespace {

// Space around a node of its own, so that the node's own padding stays.
Node margin(Node inner, EdgeInsets insets) { return Drawing::wrap(std::move(inner)).padding(insets); }

Node above(double top, Node inner) { return margin(std::move(inner), EdgeInsets{top, 0, 0, 0}); }

Node wrapped(const std::string& text, Views::Font font, Views::Foreground style) {
  return Views::text(text).font(font).foreground(style).fixedSize(false, true);
}

Node sectionLabel(const std::string& text) { return above(18, TemplatesSectionLabel{text}.body()); }

Node buttons(std::vector<Node> trailing) { return Views::hstack(std::move(trailing), Alignment::center, 8); }

}  // namespace

Node TemplateAddLineField::body() const {
  return Views::dynamic([field = *this](Views::BuildContext& context) {
    const auto typed = context.state<std::string>("typed", std::string{});
    const auto sent = context.state<std::optional<std::string>>("sent", std::nullopt);
    Node input = Views::textField(field.placeholder, typed.get(), [typed](const std::string& text) { typed.set(text); })
                     .onSubmit([typed, sent, perform = field.perform] {
                       sent.set(typed.get());
                       if (perform) perform({TemplatesIntent::addLine{typed.get()}});
                     })
                     .disabled(!field.enabled)
                     .accessibilityLabel(field.label)
                     .accessibilityIdentifier("templates.editor.addLine");
    return Views::vstack({Views::text(field.label)
                              .font(Tokens::Typography::system11Point5semibold)
                              .foreground(Tokens::Hierarchy::secondary),
                          std::move(input)},
                         Alignment::leading, 5)
        .onChange<TemplateLineCounts>(
            field.counts,
            [typed, sent](const TemplateLineCounts& was, const TemplateLineCounts& now) {
              // Emptied only by the core's taking the line the
              // user sent and still sees.
              if (sent.get() == typed.get() && now.lines > was.lines && now.suggestions == was.suggestions) {
                typed.set(std::string{});
              }
              sent.set(std::nullopt);
            })
        .onDisappear([typed, sent] {
          typed.set(std::string{});
          sent.set(std::nullopt);
        });
  });
}

Node TemplateHeadingRow::body() const {
  std::vector<Node> trailing;
  if (heading.keep) trailing.push_back(TemplatesButton{*heading.keep, perform}.body());
  trailing.push_back(TemplatesButton{heading.remove, perform}.body());
  return TemplatesRowLayout{TemplatesEchoField{heading.text, label, label, editable,
                                               "templates.editor.heading." + std::to_string(heading.index),
                                               [perform = perform, index = heading.index](const std::string& text) {
                                                 if (perform) perform({TemplatesIntent::editHeading{index, text}});
                                               }}
                                .body(),
                            buttons(std::move(trailing))}
      .body();
}

Node TemplateAppRow::body() const {
  std::vector<Node> lines{Views::text(app.name)
                              .font(Tokens::Typography::system13)
                              .foreground(app.automatic ? Tokens::Hierarchy::primary : Tokens::Hierarchy::secondary)};
  if (app.learned)
    lines.push_back(wrapped(*app.learned, Tokens::Typography::system11Point5, Tokens::Hierarchy::secondary));
  std::vector<Node> trailing;
  if (app.restore) trailing.push_back(TemplatesButton{*app.restore, perform}.body());
  trailing.push_back(TemplatesButton{app.remove, perform}.body());
  return TemplatesRowLayout{Views::vstack(std::move(lines), Alignment::leading, 2), buttons(std::move(trailing))}
      .body();
}

Node TemplatePreviewSection::body() const {
  const Views::Shape box = Views::roundedRectangle(8, Views::CornerStyle::continuous);
  auto size = Drawing::maxWidth();
  size.height = 180;
  Node field = TemplatePreviewField{preview.text, preview.marks, preview.label,
                                    [perform = perform](const std::string& text) {
                                      if (perform) perform({TemplatesIntent::previewText{text}});
                                    }}
                   .body()
                   .flexibleFrame(size);
  std::vector<Node> column{TemplatesSectionLabel{preview.label}.body(),
                           Drawing::wrap(std::move(field))
                               .padding(6)
                               .background(Drawing::filled(box, SetupStyle::surface))
                               .overlay(Drawing::bordered(box, SetupStyle::chipLine, 1)),
                           wrapped(preview.hint, Tokens::Typography::system12, Tokens::Hierarchy::secondary)};
  if (preview.legend) {
    // The swatch shows the colour the field paints its marks in.
    const Views::Shape swatch = Views::roundedRectangle(3.5, Views::CornerStyle::continuous);
    column.push_back(Views::hstack(
        {Drawing::filled(swatch, SetupStyle::brandFill)
             .overlay(Drawing::bordered(swatch, SetupStyle::brandLine, 1))
             .frame(16, 11)
             .accessibilityHidden(),
         Views::text(*preview.legend).font(Tokens::Typography::system11Point5).foreground(Tokens::Hierarchy::tertiary)},
        Alignment::center, 6));
  }
  return Views::vstack(std::move(column), Alignment::leading, 6);
}

Node TemplateEditorView::body() const {
  const auto& e = editor;
  std::vector<Node> column;
  // Each part has an identity of its own, so that the fields keep their
  // state when the parts before them come and go.
  const auto add = [&column](const char* id, Node part) { column.push_back(std::move(part).id(id)); };
  add("title", Views::text(e.title)
                   .font(Tokens::Typography::system15semibold)
                   .accessibilityTraits({Views::AccessibilityTrait::header}));
  add("sentence", above(4, wrapped(e.sentence, Tokens::Typography::system12Point5, Tokens::Hierarchy::secondary)));
  add("traitsLabel", sectionLabel(e.noticedHeading));
  add("traits", TemplateTraitChips{e.traits, perform}.body());
  add("headingsLabel", sectionLabel(e.headingsLabel));
  if (!e.headings.empty()) {
    std::vector<TemplatesKeyedRow> rows;
    for (const auto& heading : e.headings) {
      rows.push_back({std::to_string(heading.index),
                      TemplateHeadingRow{heading, e.headingsLabel, e.fieldsEnabled, perform}.body()});
    }
    // Adding or removing a heading makes every heading row afresh.
    column.push_back(templatesGroup(std::move(rows)).id("headings." + std::to_string(e.headings.size())));
  }
  add("linesLabel", sectionLabel(e.linesLabel));
  if (!e.lines.empty()) {
    std::vector<TemplatesKeyedRow> rows;
    for (const auto& line : e.lines) {
      rows.push_back(
          {std::to_string(line.index),
           TemplatesRowLayout{Views::text(line.text).font(Tokens::Typography::system13).fixedSize(false, true),
                              TemplatesButton{line.remove, perform}.body()}
               .body()});
    }
    add("lines", margin(templatesGroup(std::move(rows)), EdgeInsets{0, 0, 8, 0}));
  }
  if (!e.suggestions.empty()) {
    std::vector<Node> suggested;
    for (const auto& suggestion : e.suggestions) {
      suggested.push_back(TemplatesButton{suggestion.accept, perform}.body().id(suggestion.accept.id));
    }
    add("suggestions", margin(Views::vstack(std::move(suggested), Alignment::leading, 6), EdgeInsets{0, 0, 8, 0}));
  }
  add("addLine",
      TemplateAddLineField{e.addLineLabel,
                           e.addLinePlaceholder,
                           e.addLineEnabled,
                           {static_cast<std::int64_t>(e.lines.size()), static_cast<std::int64_t>(e.suggestions.size())},
                           perform}
          .body());
  add("appsLabel", sectionLabel(e.appsLabel));
  if (!e.apps.empty()) {
    std::vector<TemplatesKeyedRow> rows;
    for (const auto& app : e.apps) rows.push_back({app.bundleId, TemplateAppRow{app, perform}.body()});
    add("apps", margin(templatesGroup(std::move(rows)), EdgeInsets{0, 0, 8, 0}));
  }
  add("addApp", TemplatesButton{e.addApp, perform}.body());
  add("nameLabel", sectionLabel(e.nameLabel));
  add("name", TemplatesEchoField{e.name, e.nameLabel, e.nameLabel, e.fieldsEnabled, "templates.editor.name",
                                 [perform = perform](const std::string& text) {
                                   if (perform) perform({TemplatesIntent::editName{text}});
                                 }}
                  .body());
  if (e.tryVoice) add("tryVoice", above(14, TemplatesButton{*e.tryVoice, perform}.body()));
  if (e.preview) {
    column.push_back(
        margin(TemplatePreviewSection{*e.preview, perform}.body(), EdgeInsets{18, 0, 8, 0}).id(templatesPreviewAnchor));
  }
  add("savedNote", above(6, wrapped(e.savedNote, Tokens::Typography::system11Point5, Tokens::Hierarchy::tertiary)));
  add("buttons",
      above(14, buttons({TemplatesButton{e.save, perform}.body(), TemplatesButton{e.back, perform}.body()})));
  return Views::vstack(std::move(column), Alignment::leading, 0);
}

}  // namespace VelunorPresentation

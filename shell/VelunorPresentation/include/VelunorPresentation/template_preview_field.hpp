#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/library_screens.hpp"
#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"

// The template editor's preview: a scrolling, multi-line plain-text field
// in which the user tries a template on sample text. The core answers each
// edit with its own copy of the text and the ranges the template would
// change; the field paints those ranges only while its own text still
// equals the core's, and never takes the core's text over the user's.
namespace VelunorPresentation {

struct TemplatePreviewField {
  // The core's preview text: shown when the field is made, afterwards only
  // compared with what the field holds.
  std::string text;
  std::vector<VelunorCore::PreviewMark> marks;
  // Taken when the field is made; later labels are not followed.
  std::string label;
  // Told the field's whole text after every edit.
  std::function<void(const std::string&)> changed;

  // What the marks are painted in, made once and shared.
  static const VelunorPlatform::Views::Color& highlight();

  class Coordinator;

  std::shared_ptr<Coordinator> makeCoordinator() const;
  VelunorPlatform::Views::HostedScrollView makeView(const std::shared_ptr<Coordinator>& coordinator) const;
  void updateView(VelunorPlatform::Views::HostedScrollView& view, Coordinator& coordinator) const;
  // Clears every highlight, then paints each mark, in UTF-16 code units,
  // that lies wholly within the text; a view without a layout manager is
  // left alone.
  static void mark(VelunorPlatform::Views::HostedTextView& view, const std::vector<VelunorCore::PreviewMark>& marks);

  VelunorPlatform::Views::Node body() const;
};

// The text view's delegate, holding the latest field value.
class TemplatePreviewField::Coordinator final : public VelunorPlatform::Views::TextViewDelegate {
 public:
  explicit Coordinator(TemplatePreviewField field) : field(std::move(field)) {}
  void textDidChange(VelunorPlatform::Views::HostedTextView& view) override;
  TemplatePreviewField field;
};

}  // namespace VelunorPresentation

#include "VelunorPresentation/template_preview_field.hpp"

#include <utility>

#include "VelunorAgent/Targets/practice_field.hpp"
#include "VelunorPresentation/practice_field_views.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "represented_text_view.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

const Views::Color& TemplatePreviewField::highlight() {
  static const Views::Color made = SetupStyle::brandFill;
  return made;
}

void TemplatePreviewField::Coordinator::textDidChange(Views::HostedTextView& view) {
  if (field.changed) field.changed(view.string());
}

std::shared_ptr<TemplatePreviewField::Coordinator> TemplatePreviewField::makeCoordinator() const {
  return std::make_shared<Coordinator>(*this);
}

void TemplatePreviewField::mark(Views::HostedTextView& view, const std::vector<VelunorCore::PreviewMark>& marks) {
  Views::LayoutManager* layout = view.layoutManager();
  if (layout == nullptr) return;
  const std::size_t length = view.utf16Length();
  layout->removeTemporaryBackground({0, length});
  for (const auto& mark : marks) {
    // start + length may not fit the mark's own width: compare by parts.
    if (mark.start > length || mark.length > length - mark.start) continue;
    layout->addTemporaryBackground(highlight(), {mark.start, mark.length});
  }
}

Views::HostedScrollView TemplatePreviewField::makeView(const std::shared_ptr<Coordinator>& coordinator) const {
  // The highlights are the layout manager's temporary attributes, so the
  // view is made with the older text system.
  auto view = plainPracticeTextView(Views::TextSystem::layoutManager);
  view->accessibilityIdentifier = std::string(VelunorAgent::PracticeField::templatePreviewIdentifier);
  view->accessibilityLabel = label;
  view->textContainerInset = {0, 0};
  view->setString(text);
  mark(*view, marks);
  view->delegate = coordinator;
  return Views::HostedScrollView{false, false, true, true, std::move(view)};
}

void TemplatePreviewField::updateView(Views::HostedScrollView& view, Coordinator& coordinator) const {
  coordinator.field = *this;
  if (!view.documentView) return;
  // The text on screen is the user's; the core's text only says whether
  // its marks still fit it.
  mark(*view.documentView, view.documentView->string() == text ? marks : std::vector<VelunorCore::PreviewMark>{});
}

Views::Node TemplatePreviewField::body() const { return representedTextView(*this); }

}  // namespace VelunorPresentation

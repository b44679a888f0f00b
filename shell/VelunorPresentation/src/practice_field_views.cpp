#include "VelunorPresentation/practice_field_views.hpp"

#include <limits>
#include <utility>

#include "VelunorAgent/Targets/practice_field.hpp"
#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "represented_text_view.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;

void PracticeTextView::insertNewline() {
  if (onReturn)
    onReturn();
  else
    HostedTextView::insertNewline();
}

void PracticeTextView::insertNewlineIgnoringFieldEditor() {
  if (onReturn)
    onReturn();
  else
    HostedTextView::insertNewlineIgnoringFieldEditor();
}

void PracticeTextView::insertLineBreak() {
  if (onReturn)
    onReturn();
  else
    HostedTextView::insertLineBreak();
}

void PracticeTextView::viewDidMoveToWindow() {
  HostedTextView::viewDidMoveToWindow();
  if (window() != nullptr) window()->grabFocus(*this);
}

bool PracticeTextView::becomeFirstResponder() {
  const bool took = HostedTextView::becomeFirstResponder();
  if (took && onFocus) onFocus(true);
  return took;
}

bool PracticeTextView::resignFirstResponder() {
  const bool gave = HostedTextView::resignFirstResponder();
  if (gave && onFocus) onFocus(false);
  return gave;
}

const Views::Font& FirstDictationField::font() {
  static const Views::Font made =
      VelunorDesignTokens::FontToken{VelunorDesignTokens::Faces::proportional, 13.5, std::nullopt};
  return made;
}

void FirstDictationField::Coordinator::textDidChange(Views::HostedTextView& view) {
  if (field.text.set) field.text.set(view.string());
}

std::shared_ptr<PracticeTextView> plainPracticeTextView(Views::TextSystem system) {
  auto view = std::make_shared<PracticeTextView>(system);
  view->richText = false;
  view->importsGraphics = false;
  view->allowsUndo = true;
  view->drawsBackground = false;
  view->font = FirstDictationField::font();
  view->defaultParagraphStyle = Views::ParagraphStyle{4};
  view->typingAttributes = {FirstDictationField::font(), view->defaultParagraphStyle,
                            VelunorDesignTokens::resolveLight(Tokens::Native::editorText)};
  view->textContainer.lineFragmentPadding = 5;
  view->verticallyResizable = true;
  view->widthSizable = true;
  view->textContainer.widthTracksTextView = true;
  view->minSize = {0, 0};
  constexpr double largest = std::numeric_limits<double>::max();
  view->maxSize = {largest, largest};
  return view;
}

std::shared_ptr<FirstDictationField::Coordinator> FirstDictationField::makeCoordinator() const {
  return std::make_shared<Coordinator>(*this);
}

Views::HostedScrollView FirstDictationField::makeView(const std::shared_ptr<Coordinator>& coordinator) const {
  auto view = plainPracticeTextView();
  view->accessibilityIdentifier = std::string(VelunorAgent::PracticeField::identifier);
  view->accessibilityLabel = label;
  view->textContainerInset = inset;
  if (leadingExclusion > 0)
    view->textContainer.exclusionPaths = {VelunorPlatform::Rect{0, 0, leadingExclusion, 1000000}};
  view->delegate = coordinator;
  view->onFocus = [weak = std::weak_ptr<Coordinator>(coordinator)](bool value) {
    const auto kept = weak.lock();
    if (!kept || !kept->field.focused.get || !kept->field.focused.set) return;
    if (kept->field.focused.get() != value) kept->field.focused.set(value);
  };
  view->onReturn = onReturn;
  return Views::HostedScrollView{false, false, true, true, std::move(view)};
}

void FirstDictationField::updateView(Views::HostedScrollView& view, Coordinator& coordinator) const {
  coordinator.field = *this;
  const auto practice = std::dynamic_pointer_cast<PracticeTextView>(view.documentView);
  if (!practice) return;
  practice->onReturn = onReturn;
  if (!text.get) return;
  std::string wanted = text.get();
  if (practice->string() != wanted) practice->setString(std::move(wanted));
}

Node FirstDictationField::body() const { return representedTextView(*this); }

}  // namespace VelunorPresentation

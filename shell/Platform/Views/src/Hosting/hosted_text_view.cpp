#include "VelunorPlatform/Views/Hosting/hosted_text_view.hpp"

#include <algorithm>
#include <utility>

#include "VelunorPlatform/Accessibility/own_accessibility.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"

namespace VelunorPlatform::Views {

HostedTextView::HostedTextView() = default;
HostedTextView::~HostedTextView() = default;

void HostedTextView::setString(std::string text) {
  text_ = std::move(text);
  selection_ = {text_.size(), 0};
  showToAccessibility();
}

void HostedTextView::setSelectedRange(TextRange range) {
  range.location = std::min(range.location, text_.size());
  range.length = std::min(range.length, text_.size() - range.location);
  selection_ = range;
  showToAccessibility();
}

void HostedTextView::insertText(const std::string& inserted) {
  std::string text = text_;
  text.replace(selection_.location, selection_.length, inserted);
  const std::size_t caret = selection_.location + inserted.size();
  edited(std::move(text), {caret, 0});
}

void HostedTextView::insertNewline() { insertText("\n"); }
void HostedTextView::insertNewlineIgnoringFieldEditor() { insertText("\n"); }
void HostedTextView::insertLineBreak() { insertText("\n"); }

bool HostedTextView::resignFirstResponder() {
  const auto told = delegate.lock();
  return !told || told->textShouldEndEditing(*this);
}

void HostedTextView::moveToWindow(ViewWindow* window) {
  if (window == window_) return;
  element_.reset();
  window_ = window;
  if (window_ != nullptr && window_->ownAccessibility() != nullptr) {
    OwnTextElementSetup setup{window_->name(), accessibilityIdentifier, accessibilityLabel,
                              OwnTextContent{text_, selection_.location, selection_.length},
                              [weak = weak_from_this()](const OwnTextContent& content) {
                                if (const auto view = weak.lock()) {
                                  view->edited(content.text, {content.selectionLocation, content.selectionLength});
                                }
                              }};
    element_ = window_->ownAccessibility()->textElement(std::move(setup));
  }
  viewDidMoveToWindow();
}

void HostedTextView::tookFocus() {
  if (element_) element_->focused();
}

void HostedTextView::edited(std::string text, TextRange selection) {
  text_ = std::move(text);
  selection_ = selection;
  showToAccessibility();
  if (const auto told = delegate.lock()) told->textDidChange(*this);
}

void HostedTextView::showToAccessibility() {
  if (element_) element_->show({text_, selection_.location, selection_.length});
}

}  // namespace VelunorPlatform::Views

#include "VelunorPlatform/Views/Runtime/hosted_text_view.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "VelunorPlatform/Accessibility/own_accessibility.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"

namespace VelunorPlatform::Views {

namespace {

// The UTF-16 code units of a UTF-8 text, as the text system stores it: each
// ill-formed byte stands for one replacement character.
std::u16string utf16Units(const std::string& text) {
  std::u16string units;
  units.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t width = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
    std::uint32_t scalar = width == 1 ? lead : width == 2 ? (lead & 0x1F) : width == 3 ? (lead & 0x0F) : (lead & 0x07);
    bool formed = width != 0 && at + width <= text.size();
    for (std::size_t next = 1; formed && next < width; ++next) {
      const auto trail = static_cast<unsigned char>(text[at + next]);
      formed = (trail & 0xC0) == 0x80;
      scalar = (scalar << 6) | (trail & 0x3F);
    }
    if (!formed) {
      units.push_back(u'\uFFFD');
      ++at;
      continue;
    }
    if (scalar >= 0x10000) {
      scalar -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(scalar));
    }
    at += width;
  }
  return units;
}

}  // namespace

void LayoutManager::addTemporaryBackground(Color colour, Utf16TextRange range) {
  if (range.length == 0) return;
  removeTemporaryBackground(range);
  const auto after = std::ranges::find_if(runs_, [&](const auto& run) { return run.range.location > range.location; });
  runs_.insert(after, TemporaryBackground{range, colour});
}

void LayoutManager::removeTemporaryBackground(Utf16TextRange range) {
  const std::size_t from = range.location;
  const std::size_t to = range.location + range.length;
  std::vector<TemporaryBackground> kept;
  for (const auto& run : runs_) {
    const std::size_t start = run.range.location;
    const std::size_t end = start + run.range.length;
    if (end <= from || start >= to) {
      kept.push_back(run);
      continue;
    }
    if (start < from) kept.push_back({{start, from - start}, run.colour});
    if (end > to) kept.push_back({{to, end - to}, run.colour});
  }
  runs_ = std::move(kept);
}

void LayoutManager::textReplaced(std::size_t at, std::size_t removed, std::size_t inserted) {
  const std::size_t gone = at + removed;
  std::vector<TemporaryBackground> kept;
  for (const auto& run : runs_) {
    const std::size_t start = run.range.location;
    const std::size_t end = start + run.range.length;
    // What is left of the run before the change and after it, the latter
    // moved by the change's growth.
    const std::size_t beforeEnd = std::min(end, at);
    const std::size_t afterStart = std::max(start, gone);
    const bool before = start < beforeEnd;
    const bool after = afterStart < end;
    if (before && after) {
      kept.push_back({{start, run.range.length - removed + inserted}, run.colour});
    } else if (before) {
      kept.push_back({{start, beforeEnd - start}, run.colour});
    } else if (after) {
      kept.push_back({{afterStart - removed + inserted, end - afterStart}, run.colour});
    }
  }
  runs_ = std::move(kept);
}

HostedTextView::HostedTextView(TextSystem system)
    : layoutManager_(system == TextSystem::layoutManager ? std::make_unique<LayoutManager>() : nullptr) {}
HostedTextView::~HostedTextView() = default;

void HostedTextView::setString(std::string text) {
  undoSteps_.clear();
  redoSteps_.clear();
  if (layoutManager_) layoutManager_->textReplaced(0, utf16Units(text_).size(), utf16Units(text).size());
  text_ = std::move(text);
  selection_ = {text_.size(), 0};
  showToAccessibility();
}

std::size_t HostedTextView::utf16Length() const { return utf16Units(text_).size(); }

void HostedTextView::replaceText(std::string text, TextRange selection) {
  if (layoutManager_) {
    // The change is the span between the two texts' common ends.
    const std::u16string was = utf16Units(text_);
    const std::u16string now = utf16Units(text);
    std::size_t prefix = 0;
    while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < was.size() - prefix && suffix < now.size() - prefix &&
           was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
      ++suffix;
    }
    layoutManager_->textReplaced(prefix, was.size() - prefix - suffix, now.size() - prefix - suffix);
  }
  text_ = std::move(text);
  selection_ = selection;
  showToAccessibility();
  if (const auto told = delegate.lock()) told->textDidChange(*this);
}

bool HostedTextView::undo() { return step(undoSteps_, redoSteps_); }
bool HostedTextView::redo() { return step(redoSteps_, undoSteps_); }

bool HostedTextView::step(std::vector<Step>& from, std::vector<Step>& to) {
  if (!allowsUndo || from.empty()) return false;
  Step taken = std::move(from.back());
  from.pop_back();
  to.push_back({text_, selection_});
  replaceText(std::move(taken.text), taken.selection);
  return true;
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
  if (allowsUndo) {
    undoSteps_.push_back({text_, selection_});
    redoSteps_.clear();
  }
  replaceText(std::move(text), selection);
}

void HostedTextView::showToAccessibility() {
  if (element_) element_->show({text_, selection_.location, selection_.length});
}

}  // namespace VelunorPlatform::Views

#include "VelunorAgent/Context/captured_context.hpp"

#include <algorithm>
#include <utility>

namespace VelunorAgent {

ContextAnchor ContextAnchor::fromCore(const VelunorCore::ContextAnchor& anchor) {
  using Core = VelunorCore::ContextAnchor;
  if (const auto* caret = std::get_if<Core::caret>(&anchor.value)) return {ContextAnchor::caret{caret->offset}};
  if (const auto* selection = std::get_if<Core::selection>(&anchor.value)) {
    const auto start = selection->range.start;
    return {ContextAnchor::selection{UTF16Span{start, std::max(start, selection->range.end)}}};
  }
  if (const auto* unanchored = std::get_if<Core::unanchored>(&anchor.value))
    return {ContextAnchor::unanchored{unanchored->gap}};
  return {ContextAnchor::focusedWindow{}};
}

VelunorCore::ContextAnchor ContextAnchor::core() const {
  using Core = VelunorCore::ContextAnchor;
  if (const auto* at = std::get_if<caret>(&value)) return {Core::caret{at->position}};
  if (const auto* selected = std::get_if<selection>(&value))
    return {Core::selection{VelunorCore::Utf16Range{selected->range.start, selected->range.end}}};
  if (const auto* none = std::get_if<unanchored>(&value)) return {Core::unanchored{none->gap}};
  return {Core::focusedWindow{}};
}

CapturedContext CapturedContext::fromCore(const VelunorCore::CapturedContext& context) {
  CapturedContext converted;
  converted.targetId = context.targetId;
  converted.operation = context.operation;
  converted.anchor = ContextAnchor::fromCore(context.anchor);
  converted.text = context.text;
  converted.before = context.before;
  converted.selected = context.selected;
  converted.after = context.after;
  converted.documentLength = context.documentLength;
  converted.localSelectionDigest = context.localSelectionDigest;
  if (context.selectionWords) converted.selectionWords = *context.selectionWords;
  return converted;
}

CapturedContext CapturedContext::omitted(std::string targetId, RequestedOperation operation, ContextGap gap) {
  CapturedContext context;
  context.targetId = std::move(targetId);
  context.operation = operation;
  context.anchor = {ContextAnchor::unanchored{gap}};
  context.text = {ContextText::omitted{gap}};
  return context;
}

}  // namespace VelunorAgent

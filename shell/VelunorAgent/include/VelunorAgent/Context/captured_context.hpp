#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <variant>

#include "VelunorAgent/Accessibility/utf16_span.hpp"
#include "VelunorCore/generated/protocol_values.hpp"
#include "VelunorCore/generated/target_context.hpp"

namespace VelunorAgent {

using VelunorCore::ContextGap;
using VelunorCore::ContextReach;
using VelunorCore::ContextText;
using VelunorCore::RequestedOperation;

// Where the context is anchored in the field, or why it is not.
struct ContextAnchor {
  struct caret {
    std::int64_t position = 0;
    friend bool operator==(const caret&, const caret&) = default;
  };
  struct selection {
    UTF16Span range;
    friend bool operator==(const selection&, const selection&) = default;
  };
  struct unanchored {
    ContextGap gap;
    friend bool operator==(const unanchored&, const unanchored&) = default;
  };
  // The target is a window, not a text position.
  struct focusedWindow {
    friend bool operator==(const focusedWindow&, const focusedWindow&) = default;
  };
  std::variant<caret, selection, unanchored, focusedWindow> value;
  friend bool operator==(const ContextAnchor&, const ContextAnchor&) = default;

  // An inverted selection from the core is an empty selection at its start.
  static ContextAnchor fromCore(const VelunorCore::ContextAnchor& anchor);
  VelunorCore::ContextAnchor core() const;
};

// The text around the caret of one target as one capture read it.
struct CapturedContext {
  std::string targetId;
  RequestedOperation operation = RequestedOperation::insert;
  ContextAnchor anchor{ContextAnchor::unanchored{ContextGap{ContextGap::notRequested{}}}};
  ContextText text{ContextText::omitted{ContextGap{ContextGap::notRequested{}}}};
  // Empty when not read.
  std::string before;
  std::string selected;
  std::string after;
  // In UTF-16 code units.
  std::optional<std::int64_t> documentLength;
  // The core's digest of the selected text, kept when the text around it
  // was not assembled.
  std::optional<std::string> localSelectionDigest;
  std::optional<std::int64_t> selectionWords;
  friend bool operator==(const CapturedContext&, const CapturedContext&) = default;

  static CapturedContext fromCore(const VelunorCore::CapturedContext& context);
  // Nothing read, for that reason.
  static CapturedContext omitted(std::string targetId, RequestedOperation operation, ContextGap gap);

  std::tuple<const std::string&, const std::string&, const std::string&> portText() const {
    return {before, selected, after};
  }
  std::optional<std::int64_t> portDocumentLength() const { return documentLength; }
};

}  // namespace VelunorAgent

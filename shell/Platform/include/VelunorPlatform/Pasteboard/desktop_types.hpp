#pragma once

#include <string_view>

#include "VelunorPlatform/Pasteboard/pasteboard.hpp"

namespace VelunorPlatform {

// The type UTF-8 text is set under, the dictated text among it: the
// desktop's own name for it, which every program that pastes text asks for.
inline constexpr std::string_view pasteboardTextType = "text/plain;charset=utf-8";

// A type set with its data beside a text, telling the clipboard history
// tools how to treat the text.
struct PasteboardMarker {
  std::string_view type;
  std::string_view data;

  PasteboardBytes bytes() const { return PasteboardBytes(data.begin(), data.end()); }
};

// The desktop's hint that the clipboard holds a secret: the history tools
// that honour it neither record nor show what it is set beside.
inline constexpr PasteboardMarker concealingMarker{"x-kde-passwordManagerHint", "secret"};

}  // namespace VelunorPlatform

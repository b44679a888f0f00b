#pragma once

#include "VelunorDesignTokens/velunor_tokens.hpp"

// The named colours, fonts and insets of the dictation bar, each one design
// token under the name of its role there.
namespace VelunorPresentation::BarStyle {

namespace Tokens = VelunorDesignTokens::VelunorTokens;

inline constexpr auto padding = Tokens::Insets::points11And14And11And14;
inline constexpr auto fill = Tokens::Bar::fill;
inline constexpr auto border = Tokens::Bar::border;
inline constexpr auto lead = Tokens::Bar::lead;
// Settled, primary text: headlines and confirmed words.
inline constexpr auto say = Tokens::Bar::say;
inline constexpr auto sayFont = Tokens::Typography::system13;
inline constexpr auto hint = Tokens::Bar::hint;
inline constexpr auto hintFont = Tokens::Typography::system11Point5;
inline constexpr auto dormantPadding = Tokens::Insets::points9And13And9And13;
inline constexpr auto shadow = Tokens::Bar::shadow;
// Provisional or secondary text: unconfirmed words, fragments, details.
inline constexpr auto part = lead;
inline constexpr auto chipBorder = Tokens::Bar::chipBorder;
inline constexpr auto chipText = Tokens::Bar::chipText;
inline constexpr auto chipFont = Tokens::Typography::system10Point5;
inline constexpr auto miniFill = Tokens::Bar::miniFill;
inline constexpr auto miniText = Tokens::Bar::miniText;
inline constexpr auto miniFont = Tokens::Typography::system11Point5medium;
inline constexpr auto confirmed = Tokens::Bar::confirmed;
inline constexpr auto lost = Tokens::Bar::lost;
// The recording red of the listening look.
inline constexpr auto tally = Tokens::Bar::tally;
inline constexpr auto recordingSurface = Tokens::Brand::paper;

}  // namespace VelunorPresentation::BarStyle

#pragma once

#include "VelunorDesignTokens/velunor_tokens.hpp"

// The named colours, fonts and insets of the setup-styled screens, each one
// design token under the name of its role there.
namespace VelunorPresentation::SetupStyle {

namespace Tokens = VelunorDesignTokens::VelunorTokens;

inline constexpr auto padding = Tokens::Insets::points34And40And30And40;
inline constexpr auto columnInsets = Tokens::Insets::points48And40And0And40;
inline constexpr auto footerInsets = Tokens::Insets::points0And40And0And24;
inline constexpr auto ink = Tokens::Setup::ink;
inline constexpr auto stepOff = Tokens::Setup::stepOff;
inline constexpr auto brandFill = Tokens::Setup::brandFill;
inline constexpr auto brandLine = Tokens::Setup::brandLine;
inline constexpr auto brandAccent = Tokens::Setup::brandAccent;
inline constexpr auto brick = Tokens::Setup::brick;
inline constexpr auto toggleOff = Tokens::Setup::toggleOff;
inline constexpr auto dotOff = Tokens::Setup::dotOff;
inline constexpr auto chipLine = Tokens::Setup::chipLine;
inline constexpr auto surface = Tokens::Setup::surface;
inline constexpr auto line = Tokens::Setup::line;
inline constexpr auto heading = Tokens::Typography::system21semibold;
inline constexpr auto body = Tokens::Typography::system13;
inline constexpr auto footnote = Tokens::Typography::system11Point5;
inline constexpr auto notice = Tokens::Typography::system12Point5medium;
inline constexpr auto rowLabel = Tokens::Typography::system13medium;
inline constexpr auto keyFill = Tokens::Setup::keyFill;
inline constexpr auto keyLabel = Tokens::Typography::system15medium;
inline constexpr auto barFill = Tokens::Setup::barFill;
inline constexpr auto barQuiet = Tokens::Setup::barQuiet;
inline constexpr auto barStrong = Tokens::Setup::barStrong;
inline constexpr auto waveIdle = Tokens::Setup::waveIdle;
inline constexpr auto ok = Tokens::Setup::ok;
inline constexpr auto okLine = Tokens::Setup::okLine;
inline constexpr auto okFill = Tokens::Setup::okFill;
inline constexpr auto badLine = Tokens::Setup::badLine;
inline constexpr auto badFill = Tokens::Setup::badFill;
inline constexpr auto menuBarItem = Tokens::Setup::menuBarItem;
inline constexpr auto cardLine = Tokens::Setup::cardLine;
inline constexpr auto cardFill = Tokens::Setup::cardFill;
inline constexpr auto keyFace = Tokens::Setup::keyFace;
inline constexpr auto keyLine = Tokens::Setup::keyLine;
inline constexpr auto dashLine = Tokens::Setup::dashLine;
inline constexpr auto tryFill = Tokens::Setup::tryFill;
inline constexpr auto footRule = Tokens::Setup::footRule;
inline constexpr auto title = Tokens::Typography::system30bold;
inline constexpr auto subtitle = Tokens::Typography::system15;
inline constexpr auto cardTitle = Tokens::Typography::system14semibold;
inline constexpr auto badge = Tokens::Typography::system12semibold;
inline constexpr auto numeral = Tokens::Typography::system11bold;
inline constexpr auto capLabel = Tokens::Typography::system13medium;

}  // namespace VelunorPresentation::SetupStyle

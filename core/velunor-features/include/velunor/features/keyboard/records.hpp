#pragma once

#include "velunor/features/generated/keyboard_screen.hpp"

// The records the phone keyboard exchanges with its extension: the frame it
// draws, the facts and stored choices it is told, and the presses it reports.
// They are the boundary's own values, named here without the generated
// namespace.
namespace velunor::features::keyboard {

using generated::KeyboardButton;
using generated::KeyboardButtonAction;
using generated::KeyboardFacts;
using generated::KeyboardField;
using generated::KeyboardFrame;
using generated::KeyboardFrameName;
using generated::KeyboardKey;
using generated::KeyboardKeyLook;
using generated::KeyboardLine;
using generated::KeyboardLocalValues;
using generated::KeyboardOpen;
using generated::KeyboardPress;
using generated::KeyboardPressSource;
using generated::KeyboardState;
using generated::KeyboardTap;

}  // namespace velunor::features::keyboard

#pragma once

#include "velunor/session/generated/keyboard_values.hpp"

// The values the keyboard extension exchanges with its dictation, named in
// this namespace. Spelled in full: inside the session the short name
// `generated` often stands for the protocol's values.
namespace velunor::session::keyboard {

using ::velunor::session::generated::KeyboardDictationEvent;
using ::velunor::session::generated::KeyboardFailure;
using ::velunor::session::generated::KeyboardInsertOutcome;
using ::velunor::session::generated::KeyboardOpening;
using ::velunor::session::generated::KeyboardRefusal;
using ::velunor::session::generated::KeyboardStopReason;

}  // namespace velunor::session::keyboard

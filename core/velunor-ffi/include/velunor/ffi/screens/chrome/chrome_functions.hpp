#pragma once

#include "velunor/audio/microphone/permission.hpp"
#include "velunor/features/generated/bar_and_menu.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/features/generated/window_chrome.hpp"
#include "velunor/session/attempt/phase.hpp"

// The free functions of the boundary that feed the shell's chrome and are
// not the features' own computations: the menu bar's inputs from the few
// facts the shell has at hand, the menu bar's reading of a dictation phase,
// and the phone shell's fixed words.
namespace velunor::ffi::screens {

// Menu bar inputs with these four facts and every other one neutral: idle,
// nothing paused, recovered or heard, no account, writing style or front
// application.
features::generated::MenuBarInputs menu_bar_inputs(features::generated::KeyRegistration registration,
                                                   bool setup_completed, bool dictation_available,
                                                   audio::microphone::MicrophoneAuthorization microphone);

// Listening while the session listens; writing while it writes, previews or
// executes; idle otherwise.
features::generated::MenuBarActivity menu_bar_activity(const session::DictationPhase& phase);

features::generated::PhoneShellWords phone_shell_words();

}  // namespace velunor::ffi::screens

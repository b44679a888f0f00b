#pragma once

#include <cstdint>
#include <span>
#include <optional>
#include <ostream>
#include <string_view>

#include "velunor/features/generated/setup_screen.hpp"

namespace velunor::features::setup::state {

// The steps a setup plan is made of, in their boundary order.
enum class SetupStepKind : std::uint8_t {
  profession,
  microphone,
  accessibility,
  shortcut,
  privacy,
  keyboard,
  practice
};

// A button of a setup page, neither busy nor cancelling.
generated::SetupScreenControl control(std::string_view id, std::string_view title, generated::ControlRole role,
                                      generated::SetupScreenIntent intent, bool enabled);

generated::ControlRole primary();
generated::ControlRole secondary();
generated::ControlRole quiet();
generated::ControlRole choice(bool selected);

// The screen intent that carries a step's own intent.
generated::SetupScreenIntent screen_intent(generated::SetupSignInIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupProfessionIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupMicrophoneIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupAccessibilityIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupShortcutIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupFirstDictationIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupPrivacyIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupDoneIntent intent);
generated::SetupScreenIntent screen_intent(generated::SetupKeyboardIntent intent);

// Whether an enabled control among these carries exactly this intent: a
// page accepts only what it offers.
bool offers(std::span<const generated::SetupScreenControl> controls, const generated::SetupScreenIntent& intent);
// The same for one optional control, such as a notice's action.
bool offers(const std::optional<generated::SetupScreenControl>& control, const generated::SetupScreenIntent& intent);

}  // namespace velunor::features::setup::state

namespace velunor::features::generated {

// "address([REDACTED])", "signIn(7)": the case and, for the intents that
// carry text the user typed, never the text.
std::ostream& operator<<(std::ostream& out, const SetupScreenIntent& intent);
// This device's facts are personal: only whether each is known prints.
std::ostream& operator<<(std::ostream& out, const ThisDevice& device);

}  // namespace velunor::features::generated

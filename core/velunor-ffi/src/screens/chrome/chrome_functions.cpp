#include "velunor/ffi/screens/chrome/chrome_functions.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::ffi::screens {

using features::generated::MenuBarActivity;

features::generated::MenuBarInputs menu_bar_inputs(features::generated::KeyRegistration registration,
                                                   bool setup_completed, bool dictation_available,
                                                   audio::microphone::MicrophoneAuthorization microphone) {
  features::generated::MenuBarInputs inputs{};
  inputs.registration = std::move(registration);
  inputs.activity = MenuBarActivity::idle;
  inputs.setup_completed = setup_completed;
  inputs.dictation_available = dictation_available;
  inputs.microphone = microphone;
  return inputs;
}

MenuBarActivity menu_bar_activity(const session::DictationPhase& phase) {
  return std::visit(
      [](const auto& held) {
        using P = std::decay_t<decltype(held)>;
        using D = session::DictationPhase;
        if constexpr (std::is_same_v<P, D::Listening>) {
          return MenuBarActivity::listening;
        } else if constexpr (std::is_same_v<P, D::Writing> || std::is_same_v<P, D::Previewing> ||
                             std::is_same_v<P, D::Executing>) {
          return MenuBarActivity::writing;
        } else {
          return MenuBarActivity::idle;
        }
      },
      phase.value);
}

features::generated::PhoneShellWords phone_shell_words() {
  return {protocol::copy::home_phone_could_not_start(), "Words", "Snippets", protocol::copy::home_phone_copied()};
}

}  // namespace velunor::ffi::screens

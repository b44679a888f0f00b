#include "velunor/audio/microphone/input_failure.hpp"
#include "velunor/protocol/cases.hpp"

#include <fmt/format.h>

namespace velunor::audio::microphone {
namespace {

using velunor::protocol::Cases;

}  // namespace

std::string debug_form(const MicrophoneInputFailure& failure) {
  using F = MicrophoneInputFailure;
  return std::visit(
      Cases{
          [](const F::NotAuthorized& c) { return fmt::format("NotAuthorized({})", debug_form(c.status)); },
          [](const F::NoInputChosen&) { return std::string("NoInputChosen"); },
          [](const F::ChosenInputMissing&) { return std::string("ChosenInputMissing"); },
          [](const F::InputDisconnected&) { return std::string("InputDisconnected"); },
          [](const F::InputUnavailable&) { return std::string("InputUnavailable"); },
          [](const F::CaptureFailed& c) { return fmt::format("CaptureFailed({})", c.code); },
      },
      failure.value);
}

}  // namespace velunor::audio::microphone

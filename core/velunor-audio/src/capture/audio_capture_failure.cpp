#include "velunor/audio/capture/audio_capture_failure.hpp"

namespace velunor::audio::capture {

std::string debug_form(const AudioCaptureFailure& failure) {
  if (const auto* input = std::get_if<AudioCaptureFailure::Input>(&failure.value)) {
    return "Input(" + microphone::debug_form(input->failure) + ")";
  }
  return std::holds_alternative<AudioCaptureFailure::UnsupportedFormat>(failure.value) ? "UnsupportedFormat"
                                                                                       : "Overflow";
}

}  // namespace velunor::audio::capture

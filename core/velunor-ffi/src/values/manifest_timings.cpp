#include "velunor/ffi/values/manifest_timings.hpp"

namespace velunor::ffi::values {

session::generated::ManifestTimings manifest_timings_of(const protocol::generated::DiagnosticManifestTimings& timings) {
  return {timings.hotkey_to_first_audio_ms(), timings.first_audio_to_partial_ms(), timings.final_to_action_ms(),
          timings.session_duration_ms()};
}

}  // namespace velunor::ffi::values

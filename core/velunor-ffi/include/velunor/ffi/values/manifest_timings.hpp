#pragma once

#include "velunor/protocol/generated/diagnostic_manifest.hpp"
#include "velunor/session/generated/session_readouts.hpp"

namespace velunor::ffi::values {

// The latency timings as the boundary carries them.
session::generated::ManifestTimings manifest_timings_of(const protocol::generated::DiagnosticManifestTimings& timings);

}  // namespace velunor::ffi::values

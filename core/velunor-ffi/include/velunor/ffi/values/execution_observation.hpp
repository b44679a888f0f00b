#pragma once

#include <expected>
#include <string>

#include "velunor/ffi/generated/execution_observation.hpp"
#include "velunor/ffi/generated/reliability.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "velunor/protocol/generated/reliability_diagnostics.hpp"
#include "velunor/session/reliability/observation.hpp"

// The shell's report of one write, rebuilt as the session keeps it. Every
// value that the protocol checks goes through its validating constructors;
// the first refusal ends a conversion with the refusal's text.
namespace velunor::ffi::values {

// The diagnostic, step by step.
std::expected<protocol::generated::ReliabilityAttemptDiagnosticV3, std::string> checked(
    const generated::ReliabilityAttemptDiagnosticV3& diagnostic);
// Every step with its attributes.
std::expected<session::reliability::ExecutionTraceRecord, std::string> checked(
    const generated::ExecutionTraceRecord& trace);
// A number stays a number, a code word must be a trace token, and a
// vocabulary value becomes its wire word.
std::expected<protocol::generated::DictationTraceAttributeValue, std::string> token(
    const generated::ExecutionTraceValue& value);

// Copies every field; a diagnostic that does not validate is left out, and so
// is a trace with any step that does not convert, while the rest of the
// observation is kept.
session::reliability::ExecutionObservation observation_of(generated::ExecutionObservation observation);

}  // namespace velunor::ffi::values

#pragma once

#include <optional>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/session/target/revalidation.hpp"
#include "velunor/session/target/secure_verdict.hpp"

namespace velunor::ffi::ports {

// The session's revalidation of the action against the snapshot taken at
// capture and the field as it is now.
session::target::RevalidationVerdict revalidate(const session::target::RevalidationSnapshot& snapshot,
                                                const protocol::generated::DictationAction& action,
                                                const session::target::LiveTarget& live);

// The refusal that an executor's re-read of the field causes: a failed
// re-read is untrusted, targetGone or unresponsive by its failure, a changed
// shape is focusChanged, a field that is now a password field is secure;
// anything else refuses nothing.
std::optional<session::target::RevalidationRefusal> revalidation_recheck_refusal(
    const session::target::SecureVerdict& verdict);

}  // namespace velunor::ffi::ports

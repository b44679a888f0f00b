#pragma once

#include <optional>

#include "velunor/session/session/shared.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context_preferences.hpp"

// The checks the action lease makes from any thread when a write follows the
// user to another field: they read only the published connect view, the
// session clock and the application policy.
namespace velunor::session::connect {

// The context grant for a field the write moved to: none while practising,
// for the practice field, or when the policy refuses the field.
std::optional<target::ContextGrant> retarget_grant(const SessionShared& shared, const target::ClearedTarget& target);

// Whether the last write went into the same application (ASCII letter case
// aside) at most 120 s ago.
bool continues(const SessionShared& shared, const target::ClearedTarget& target);

// The template draft a dictation carries to the server for the editor's
// preview: only into a field marked both practice and preview, and never
// while practising.
std::optional<protocol::generated::TemplateDraft> template_preview(const SessionShared& shared,
                                                                   const target::ClearedTarget& target,
                                                                   bool practising);

}  // namespace velunor::session::connect

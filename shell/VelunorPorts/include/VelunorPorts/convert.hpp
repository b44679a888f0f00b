#pragma once

#include "VelunorAgent/Context/captured_context.hpp"
#include "VelunorAgent/Context/context_grant.hpp"
#include "VelunorCore/generated/target_context.hpp"
#include "VelunorCore/generated/target_ports.hpp"

// The records a write carries between the core and the insertion chain.
namespace VelunorPorts::Convert {

// A word count the core cannot hold is clamped to its range.
VelunorCore::CapturedContext context(const VelunorAgent::CapturedContext& context);

// A range from the core whose end lies before its start becomes an empty
// range at its start, so that nothing downstream reads backwards.
VelunorCore::RevalidationSnapshot snapshot(VelunorCore::RevalidationSnapshot snapshot);

// The core's grant as the chain reads it; which application it was issued
// for stays with the core.
VelunorAgent::ContextGrant grant(const VelunorCore::ContextGrantView& grant);

}  // namespace VelunorPorts::Convert

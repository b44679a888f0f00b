#pragma once

// The spacing of an insertion, as the session's executors call it: the rules
// live with the protocol's text functions, which the service's planner
// shares.
#include "velunor/protocol/text/spacing.hpp"

namespace velunor::session::execution::spacing {

using protocol::text::spacing::end_joins;
using protocol::text::spacing::fit_leading;
using protocol::text::spacing::fit_trailing;
using protocol::text::spacing::start_sets_apart;
using protocol::text::spacing::unspaced;

}  // namespace velunor::session::execution::spacing

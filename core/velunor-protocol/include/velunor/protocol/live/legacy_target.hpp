#pragma once

#include <expected>

#include "velunor/protocol/generated/legacy_target.hpp"
#include "velunor/protocol/live/session_target.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::live {

// The target of a legacy session start. Only a macOS application has a form
// there: any other is AnyOf at "application"; a bundle identifier that breaks
// a check of the legacy application fails with that check. The other members
// are copied as they are.
std::expected<generated::LegacyTarget, runtime::DecodeError> legacy_target_from(const SessionTarget& target);

}  // namespace velunor::protocol::live

#pragma once

#include <cstdint>

#include "velunor/protocol/generated/identity.hpp"

namespace velunor::protocol::identity {

// Milliseconds since 1970-01-01T00:00:00Z in the proleptic Gregorian
// calendar; negative before the epoch. Never fails: every valid timestamp
// (years 0000 to 9999) fits comfortably in 64 bits.
std::int64_t epoch_milliseconds(const generated::Timestamp& timestamp);

}  // namespace velunor::protocol::identity

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "velunor/protocol/generated/reliability_submission.hpp"

// Shaping an event's bulky diagnostic to a byte limit and to the generation
// the server accepts. Each function works on the canonical JSON and decodes
// its result again, so whatever it returns is a valid event; none fails.
namespace velunor::client::reliability::packing {

// The event without its "diagnostic" and "diagnosticTrimmed" members.
protocol::generated::ReliabilityEvent summary_only(const protocol::generated::ReliabilityEvent& event);

// The event shrunk until its canonical JSON is at most `limit` bytes: an
// attempt diagnostic loses its latest steps, a storage diagnostic its oldest
// failures, one per round, with its completeness turned "truncated"; when
// the list runs out, the summary form. An event that fits, or that has no
// diagnostic to shrink, comes back unchanged.
protocol::generated::ReliabilityEvent fit(const protocol::generated::ReliabilityEvent& event, std::size_t limit);

// An event prepared for upload, and whether preparing it had to shorten it.
struct Packed {
  protocol::generated::ReliabilityEvent event;
  bool trimmed = false;
};

// The event to send when the server accepts attempt diagnostics up to the
// generation `version` (none: not known, so every event goes in summary
// form): a newer attempt diagnostic is rewritten in the older generation
// and fitted to 2048 bytes.
Packed for_transmit(const protocol::generated::ReliabilityEvent& event, std::optional<std::uint64_t> version);

}  // namespace velunor::client::reliability::packing

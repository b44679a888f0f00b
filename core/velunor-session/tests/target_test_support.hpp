#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "velunor/protocol/text/utf16.hpp"
#include "velunor/session/target/cleared_target.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/context_preferences.hpp"
#include "velunor/session/target/context_reading.hpp"
#include "velunor/session/testing/in_memory_field.hpp"

namespace velunor::session::testing {

inline std::u16string units(std::string_view utf8) { return protocol::text::utf16_from_utf8(utf8); }

inline std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

inline target::ContextGrant grant_for(const target::CapturedTarget& captured,
                                      target::ContextReach reach = target::ContextReach::full) {
  return target::ContextGrant{.target_id = captured.id,
                              .bundle_id = captured.facts.bundle_id,
                              .reach = reach,
                              .needs_refresh = false,
                              .keyboard = captured.facts.keyboard.has_value(),
                              .omission = std::nullopt};
}

// The field's context read through the reader the field hands out.
inline target::CapturedContext read_field(InMemoryField& field, protocol::generated::RequestedOperation operation,
                                          bool anchor_only = false) {
  const target::CapturedTarget captured = field.captured();
  const auto reads = field.context_reads(captured);
  return target::read_context(*reads, target::ContextTarget::of(captured), operation, anchor_only);
}

}  // namespace velunor::session::testing

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/session_failure.hpp"
#include "velunor/protocol/json/value.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::protocol::generated::constants {

// A limit check passes (none), reports the breach as the failure body the
// server would send for it, or fails when that body could not be built.
using LimitCheck = std::expected<std::optional<SessionFailure>, runtime::DecodeError>;

// The limits that the client and the server of the live dictation channel
// agree on. Every instance holds the same agreed values; nothing sets them.
class ProtocolLimits {
 public:
  constexpr ProtocolLimits() noexcept = default;

  // Largest binary audio frame, header included.
  constexpr std::int64_t max_audio_frame_bytes() const noexcept { return 32768; }
  // Largest message of the live channel.
  constexpr std::int64_t max_message_bytes() const noexcept { return 65536; }
  // Context text before the selection, the selection and the text after it,
  // in Unicode scalar values.
  constexpr std::int64_t max_before_scalars() const noexcept { return 1000; }
  constexpr std::int64_t max_selected_scalars() const noexcept { return 8000; }
  constexpr std::int64_t max_after_scalars() const noexcept { return 1000; }
  // The three context texts together, in UTF-8 bytes.
  constexpr std::int64_t max_total_utf8_bytes() const noexcept { return 12000; }
  // Longest dictation, in milliseconds.
  constexpr std::int64_t max_dictation_ms() const noexcept { return 300000; }
  // Most captured audio that may wait unsent, in milliseconds.
  constexpr std::int64_t max_unsent_audio_ms() const noexcept { return 5000; }
  constexpr std::int64_t max_sessions_per_user() const noexcept { return 1; }
  constexpr std::int64_t max_sessions_per_device() const noexcept { return 1; }

  // The texts of a context (UTF-8) against their scalar limits, in the order
  // before, selected, after, then their byte total: the first breach is a
  // ContextTooLarge naming the part and its limit.
  LimitCheck check_text_context(std::string_view before, std::string_view selected, std::string_view after) const;
  // Every context inside an outgoing message as built: each object member
  // whose value is an object with string members "before", "selected" and
  // "after" is checked as a text context, depth first in member order.
  LimitCheck check_raw_context(const json::JsonValue& message) const;
  // The bytes of captured audio not yet sent: more than the whole seconds of
  // the unsent-audio limit hold (160000 bytes) is a PayloadTooLarge for
  // unsent audio.
  LimitCheck check_unsent_audio(std::uint64_t unsent_bytes) const;

  // ProtocolLimits { max_audio_frame_bytes: 32768, ... }
  std::string debug() const;

  friend constexpr bool operator==(const ProtocolLimits&, const ProtocolLimits&) noexcept { return true; }
};

}  // namespace velunor::protocol::generated::constants

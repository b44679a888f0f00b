#include "velunor/protocol/generated/constants.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "velunor/protocol/generated/error_size.hpp"
#include "velunor/protocol/generated/session_failures.hpp"
#include "velunor/protocol/runtime/codec.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::generated::constants {

namespace {

// Captured audio: 16000 samples a second, mono, two bytes a sample.
constexpr std::int64_t kAudioBytesPerSecond = 32000;

std::int64_t capped(std::uint64_t count) noexcept {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(count, largest));
}

template <class Body>
LimitCheck breach(std::expected<Body, runtime::DecodeError> body) {
  if (!body) return std::unexpected(std::move(body.error()));
  return std::optional<SessionFailure>(SessionFailure(std::move(*body)));
}

LimitCheck context_breach(ContextTooLargeField field, std::int64_t max) {
  return breach(ContextTooLarge::make(field, max));
}

}  // namespace

LimitCheck ProtocolLimits::check_text_context(std::string_view before, std::string_view selected,
                                              std::string_view after) const {
  if (capped(text::scalar_count(before)) > max_before_scalars()) {
    return context_breach(ContextTooLargeField::before, max_before_scalars());
  }
  if (capped(text::scalar_count(selected)) > max_selected_scalars()) {
    return context_breach(ContextTooLargeField::selected, max_selected_scalars());
  }
  if (capped(text::scalar_count(after)) > max_after_scalars()) {
    return context_breach(ContextTooLargeField::after, max_after_scalars());
  }
  const std::uint64_t total = std::uint64_t{before.size()} + selected.size() + after.size();
  if (capped(total) > max_total_utf8_bytes()) {
    return context_breach(ContextTooLargeField::total, max_total_utf8_bytes());
  }
  return std::nullopt;
}

LimitCheck ProtocolLimits::check_raw_context(const json::JsonValue& message) const {
  if (const auto* elements = message.if_array()) {
    for (const auto& element : *elements) {
      auto checked = check_raw_context(element);
      if (!checked || *checked) return checked;
    }
    return std::nullopt;
  }
  const auto* members = message.if_object();
  if (members == nullptr) return std::nullopt;
  for (const auto& member : *members) {
    // A context is recognised as the value of a member, never as the
    // message itself or an array element.
    if (member.value.if_object() != nullptr) {
      const auto* before = member.value.get("before");
      const auto* selected = member.value.get("selected");
      const auto* after = member.value.get("after");
      if (before != nullptr && selected != nullptr && after != nullptr && before->if_string() != nullptr &&
          selected->if_string() != nullptr && after->if_string() != nullptr) {
        auto checked = check_text_context(text::utf8_from_utf16(*before->if_string()),
                                          text::utf8_from_utf16(*selected->if_string()),
                                          text::utf8_from_utf16(*after->if_string()));
        if (!checked || *checked) return checked;
      }
    }
    auto checked = check_raw_context(member.value);
    if (!checked || *checked) return checked;
  }
  return std::nullopt;
}

LimitCheck ProtocolLimits::check_unsent_audio(std::uint64_t unsent_bytes) const {
  const std::int64_t allowed = max_unsent_audio_ms() / 1000 * kAudioBytesPerSecond;
  if (capped(unsent_bytes) <= allowed) return std::nullopt;
  return breach(PayloadTooLarge::make(PayloadTooLargeLimit::unsentAudio, allowed));
}

std::string ProtocolLimits::debug() const {
  namespace codec = runtime::codec;
  return codec::debug_record("ProtocolLimits", {
                                                   {"max_audio_frame_bytes", codec::debug(max_audio_frame_bytes())},
                                                   {"max_message_bytes", codec::debug(max_message_bytes())},
                                                   {"max_before_scalars", codec::debug(max_before_scalars())},
                                                   {"max_selected_scalars", codec::debug(max_selected_scalars())},
                                                   {"max_after_scalars", codec::debug(max_after_scalars())},
                                                   {"max_total_utf8_bytes", codec::debug(max_total_utf8_bytes())},
                                                   {"max_dictation_ms", codec::debug(max_dictation_ms())},
                                                   {"max_unsent_audio_ms", codec::debug(max_unsent_audio_ms())},
                                                   {"max_sessions_per_user", codec::debug(max_sessions_per_user())},
                                                   {"max_sessions_per_device", codec::debug(max_sessions_per_device())},
                                               });
}

}  // namespace velunor::protocol::generated::constants

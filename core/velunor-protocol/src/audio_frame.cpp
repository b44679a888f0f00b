#include "velunor/protocol/audio_frame.hpp"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/protocol/generated/error_access.hpp"
#include "velunor/protocol/generated/error_size.hpp"
#include "velunor/protocol/generated/session_failures.hpp"
#include "velunor/protocol/runtime/codec.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::protocol {

namespace {

using generated::SessionFailure;

// The failure bodies here are built from constants that satisfy their
// checks; a refusal would be a broken invariant, not a frame failure.
template <class Body>
SessionFailure constant_body(std::expected<Body, runtime::DecodeError> body) {
  if (!body) std::abort();
  return SessionFailure(std::move(*body));
}

SessionFailure invalid_audio(generated::InvalidAudioReason::Case reason) {
  return constant_body(generated::InvalidAudio::make(reason));
}

SessionFailure frame_too_large() {
  return constant_body(generated::PayloadTooLarge::make(generated::PayloadTooLargeLimit::audioFrame,
                                                        static_cast<std::int64_t>(AudioFrame::max_frame_bytes)));
}

SessionFailure incompatible_client() {
  return SessionFailure(generated::IncompatibleClient(generated::IncompatibleClientReason::unsupportedProtocolVersion));
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 16 bytes of a UUID text: its hexadecimal digits once the hyphens are
// dropped, two to a byte.
std::optional<std::array<std::uint8_t, 16>> uuid_bytes(const std::string& text) {
  std::string digits;
  digits.reserve(32);
  for (char c : text) {
    if (c != '-') digits.push_back(c);
  }
  if (digits.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = hex_digit(digits[2 * i]);
    const int low = hex_digit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

// The 8-4-4-4-12 lowercase text of 16 bytes.
std::u16string uuid_text(std::span<const std::uint8_t, 16> bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::u16string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back(u'-');
    text.push_back(static_cast<char16_t>(digits[bytes[i] >> 4]));
    text.push_back(static_cast<char16_t>(digits[bytes[i] & 0x0F]));
  }
  return text;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, SessionFailure> AudioFrame::encode() const {
  if (pcm.size() % 2 != 0) return std::unexpected(invalid_audio(generated::InvalidAudioReason::unsupportedFormat));
  if (pcm.size() > max_pcm_bytes) return std::unexpected(frame_too_large());
  const auto id = uuid_bytes(event_id.text());
  if (!id) return std::unexpected(invalid_audio(generated::InvalidAudioReason::malformedFrame));
  if (protocol_version == 0 || protocol_version > 255) {
    return std::unexpected(invalid_audio(generated::InvalidAudioReason::malformedFrame));
  }
  std::vector<std::uint8_t> bytes(header_bytes + pcm.size());
  bytes[0] = static_cast<std::uint8_t>(protocol_version);
  bytes[1] = 1;
  bytes[2] = static_cast<std::uint8_t>(sequence >> 24);
  bytes[3] = static_cast<std::uint8_t>(sequence >> 16);
  bytes[4] = static_cast<std::uint8_t>(sequence >> 8);
  bytes[5] = static_cast<std::uint8_t>(sequence);
  std::copy(id->begin(), id->end(), bytes.begin() + 6);
  std::copy(pcm.begin(), pcm.end(), bytes.begin() + header_bytes);
  return bytes;
}

std::expected<AudioFrame, SessionFailure> AudioFrame::decode(std::span<const std::uint8_t> message,
                                                             std::uint64_t expected_protocol_version) {
  using Reason = generated::InvalidAudioReason;
  if (message.size() > max_frame_bytes) return std::unexpected(frame_too_large());
  if (message.size() < header_bytes || message[0] == 0) return std::unexpected(invalid_audio(Reason::malformedFrame));
  if (message[0] != expected_protocol_version) return std::unexpected(incompatible_client());
  if (message[1] != 1) return std::unexpected(invalid_audio(Reason::malformedFrame));
  auto event_id = generated::EventId::make(runtime::NativeText(uuid_text(message.subspan<6, 16>())));
  if (!event_id) return std::unexpected(invalid_audio(Reason::malformedFrame));
  if (message.size() % 2 != 0) return std::unexpected(invalid_audio(Reason::unsupportedFormat));
  const std::uint32_t sequence = (std::uint32_t{message[2]} << 24) | (std::uint32_t{message[3]} << 16) |
                                 (std::uint32_t{message[4]} << 8) | std::uint32_t{message[5]};
  return AudioFrame{std::move(*event_id), std::vector<std::uint8_t>(message.begin() + header_bytes, message.end()),
                    expected_protocol_version, sequence};
}

std::string AudioFrame::debug() const {
  namespace codec = runtime::codec;
  return codec::debug_record("AudioFrame",
                             {
                                 {"event_id", event_id.debug()},
                                 {"pcm", codec::redacted() + " (" + std::to_string(pcm.size()) + " bytes)"},
                                 {"protocol_version", std::to_string(protocol_version)},
                                 {"sequence", std::to_string(sequence)},
                             });
}

}  // namespace velunor::protocol

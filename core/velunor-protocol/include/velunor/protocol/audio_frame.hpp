#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "velunor/protocol/generated/reliability_ids.hpp"
#include "velunor/protocol/generated/session_failure.hpp"

namespace velunor::protocol {

// One binary message of the live dictation channel: a 22-byte header (the
// protocol version, the frame format 1, the sequence big-endian and the
// event id as 16 raw bytes) followed by PCM of an even length. A frame is at
// most 32768 bytes. Both directions fail with the session failure that ends
// the live session.
struct AudioFrame {
  static constexpr std::size_t header_bytes = 22;
  static constexpr std::size_t max_frame_bytes = 32768;
  static constexpr std::size_t max_pcm_bytes = max_frame_bytes - header_bytes;

  generated::EventId event_id;
  std::vector<std::uint8_t> pcm;
  // One byte on the wire: 1 to 255.
  std::uint64_t protocol_version = 1;
  std::uint32_t sequence = 0;

  // The frame's bytes, allocated once at their final size. An odd payload
  // is InvalidAudio "unsupportedFormat"; one over 32746 bytes is
  // PayloadTooLarge "audioFrame"; a version outside 1 to 255 is InvalidAudio
  // "malformedFrame".
  std::expected<std::vector<std::uint8_t>, generated::SessionFailure> encode() const;

  // The frame in the message. Over 32768 bytes is PayloadTooLarge; a short or
  // malformed header InvalidAudio "malformedFrame"; another protocol version
  // than the expected one IncompatibleClient "unsupportedProtocolVersion"; an
  // odd length InvalidAudio "unsupportedFormat".
  static std::expected<AudioFrame, generated::SessionFailure> decode(std::span<const std::uint8_t> message,
                                                                     std::uint64_t expected_protocol_version);

  // The audio is personal data: only its length is shown.
  std::string debug() const;

  friend bool operator==(const AudioFrame&, const AudioFrame&) = default;
};

}  // namespace velunor::protocol

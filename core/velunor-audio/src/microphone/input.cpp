#include "velunor/audio/microphone/input.hpp"

#include "velunor/protocol/text/measures.hpp"

namespace velunor::audio::microphone {

std::optional<MicrophoneInputId> MicrophoneInputId::checked(std::string_view text) {
  if (text.empty() || text.size() > kMaxBytes || !protocol::text::has_no_controls(text)) return std::nullopt;
  return MicrophoneInputId{std::string(text)};
}

}  // namespace velunor::audio::microphone

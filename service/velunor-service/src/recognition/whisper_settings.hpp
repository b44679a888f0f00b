#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::service::recognition {

// A speech model's shape and its generation settings, from its config.json
// and generation_config.json.
struct WhisperSettings {
  int mels = 80;
  int width = 0;
  int encoder_layers = 0;
  int decoder_layers = 0;
  int encoder_heads = 0;
  int decoder_heads = 0;
  int audio_positions = 1500;
  int text_positions = 448;
  int vocabulary = 0;
  std::int32_t start_of_transcript = 0;
  std::int32_t end_of_text = 0;
  std::int32_t start_of_previous = 0;
  std::int32_t no_timestamps = 0;
  // The language and task tokens of English transcription; none for a
  // model that only hears English.
  std::vector<std::int32_t> language_and_task;
  std::vector<std::int32_t> suppressed;
  std::vector<std::int32_t> suppressed_at_start;
  int max_length = 448;

  static std::expected<WhisperSettings, std::string> from_texts(std::string_view config, std::string_view generation);
  // The tokens every transcript starts from: start, language and task
  // (multilingual models), no timestamps.
  std::vector<std::int32_t> transcript_start() const;
};

}  // namespace velunor::service::recognition

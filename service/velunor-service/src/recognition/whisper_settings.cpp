#include "recognition/whisper_settings.hpp"

#include <algorithm>
#include <optional>

#include "velunor/protocol/json/scanner.hpp"

namespace velunor::service::recognition {

namespace json = protocol::json;

namespace {

std::optional<std::int64_t> integer_of(const json::JsonValue& object, std::string_view key) {
  const auto* value = object.get(key);
  const auto* integer = value != nullptr ? value->if_integer() : nullptr;
  return integer != nullptr ? std::optional(*integer) : std::nullopt;
}

std::vector<std::int32_t> integers_of(const json::JsonValue& object, std::string_view key) {
  std::vector<std::int32_t> out;
  const auto* value = object.get(key);
  if (value == nullptr || value->if_array() == nullptr) return out;
  for (const auto& item : *value->if_array())
    if (const auto* integer = item.if_integer()) out.push_back(static_cast<std::int32_t>(*integer));
  return out;
}

}  // namespace

std::expected<WhisperSettings, std::string> WhisperSettings::from_texts(std::string_view config,
                                                                        std::string_view generation) {
  auto shape = json::scanner::parse(config);
  if (!shape || shape->if_object() == nullptr)
    return std::unexpected(std::string("the model's config.json is not a JSON object"));
  auto generating = json::scanner::parse(generation);
  if (!generating || generating->if_object() == nullptr)
    return std::unexpected(std::string("the model's generation_config.json is not a JSON object"));
  WhisperSettings settings;
  struct Field {
    std::string_view key;
    int* into;
  };
  for (const auto& [key, into] :
       {Field{"num_mel_bins", &settings.mels}, Field{"d_model", &settings.width},
        Field{"encoder_layers", &settings.encoder_layers}, Field{"decoder_layers", &settings.decoder_layers},
        Field{"encoder_attention_heads", &settings.encoder_heads},
        Field{"decoder_attention_heads", &settings.decoder_heads},
        Field{"max_source_positions", &settings.audio_positions},
        Field{"max_target_positions", &settings.text_positions}, Field{"vocab_size", &settings.vocabulary}}) {
    const auto value = integer_of(*shape, key);
    if (!value || *value <= 0 || *value > 1'000'000)
      return std::unexpected("the model's config.json has no " + std::string(key));
    *into = static_cast<int>(*value);
  }
  if (settings.width % settings.encoder_heads != 0 || settings.width % settings.decoder_heads != 0)
    return std::unexpected(std::string("the model's width is not a multiple of its attention heads"));
  const auto token = [&](std::string_view key) -> std::expected<std::int32_t, std::string> {
    const auto value = integer_of(*generating, key);
    if (!value || *value < 0 || *value >= settings.vocabulary)
      return std::unexpected("the model's generation_config.json has no " + std::string(key));
    return static_cast<std::int32_t>(*value);
  };
  for (const auto& [key, into] :
       {std::pair{"decoder_start_token_id", &settings.start_of_transcript},
        std::pair{"eos_token_id", &settings.end_of_text}, std::pair{"prev_sot_token_id", &settings.start_of_previous},
        std::pair{"no_timestamps_token_id", &settings.no_timestamps}}) {
    auto value = token(key);
    if (!value) return std::unexpected(value.error());
    *into = *value;
  }
  const auto* multilingual = generating->get("is_multilingual");
  if (multilingual != nullptr && multilingual->if_bool() != nullptr && *multilingual->if_bool()) {
    const auto* language = generating->get("lang_to_id");
    const auto* task = generating->get("task_to_id");
    const auto english = language != nullptr ? integer_of(*language, "<|en|>") : std::nullopt;
    const auto transcribe = task != nullptr ? integer_of(*task, "transcribe") : std::nullopt;
    if (!english || !transcribe)
      return std::unexpected(std::string("the model's generation_config.json names no English transcription"));
    settings.language_and_task = {static_cast<std::int32_t>(*english), static_cast<std::int32_t>(*transcribe)};
  }
  settings.suppressed = integers_of(*generating, "suppress_tokens");
  settings.suppressed_at_start = integers_of(*generating, "begin_suppress_tokens");
  if (const auto length = integer_of(*generating, "max_length")) settings.max_length = static_cast<int>(*length);
  settings.max_length = std::clamp(settings.max_length, 1, settings.text_positions);
  for (const auto id : settings.suppressed)
    if (id < 0 || id >= settings.vocabulary)
      return std::unexpected(std::string("the model suppresses a token it does not have"));
  for (const auto id : settings.suppressed_at_start)
    if (id < 0 || id >= settings.vocabulary)
      return std::unexpected(std::string("the model suppresses a token it does not have"));
  return settings;
}

std::vector<std::int32_t> WhisperSettings::transcript_start() const {
  std::vector<std::int32_t> tokens{start_of_transcript};
  tokens.insert(tokens.end(), language_and_task.begin(), language_and_task.end());
  tokens.push_back(no_timestamps);
  return tokens;
}

}  // namespace velunor::service::recognition

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "recognition/log_mel.hpp"
#include "recognition/whisper_settings.hpp"
#include "recognition/whisper_tokenizer.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::recognition {

namespace network {
struct Cache;
}

// One speech model in memory, shared by every session that recognises with
// it: its weights stay in the file's read-only mapping, every
// transcription keeps its own encoder output, and every session its own
// key/value cache, so sessions transcribe with it at once from their own
// threads.
class WhisperModel {
 public:
  // Loads the model in the folder (model.safetensors, config.json,
  // generation_config.json, vocab.json, merges.txt, added_tokens.json);
  // its arithmetic is split over `threads` threads (the caller's included),
  // shared by every transcription, its products as `products` says.
  static std::expected<std::shared_ptr<const WhisperModel>, std::string> load(const std::filesystem::path& folder,
                                                                              int threads,
                                                                              Products products = Products::eight_bit);
  ~WhisperModel();
  WhisperModel(const WhisperModel&) = delete;
  WhisperModel& operator=(const WhisperModel&) = delete;

  const WhisperSettings& settings() const noexcept;
  const WhisperTokenizer& tokenizer() const noexcept;
  // The bytes of the weights file the model maps.
  std::size_t weight_bytes() const noexcept;

  // What a transcription starts from besides the audio.
  struct Transcription {
    // The previous text's tokens (cut to the half of the decoder's context
    // the model was trained to give them).
    std::span<const std::int32_t> previous{};
    // The most tokens written.
    std::optional<std::size_t> most{};
    // Tokens the transcript is expected to start with, as an earlier
    // transcription of the same audio cut shorter wrote them: those the
    // model agrees with are taken in one step, so the transcript is the
    // same as without them, only sooner.
    std::span<const std::int32_t> draft{};
    // Once this is set, the transcription stops and writes nothing.
    const std::atomic<bool>* abandon = nullptr;
    // The decoder's keys and values, kept by the session from one
    // transcription to the next; the transcription's own when none.
    network::Cache* cache = nullptr;
  };

  // The tokens the model writes for the features, greedily: after the
  // previous text's tokens when there are any, then the transcript's start;
  // suppressed tokens never chosen; up to the end of text or the decoder's
  // context. The features may be shorter than the model's 30 s window: the
  // encoder then runs over them alone. Nothing when it was abandoned.
  std::optional<std::vector<std::int32_t>> transcribe(const LogMel& features, const Transcription& from) const;
  std::vector<std::int32_t> transcribe(const LogMel& features) const { return *transcribe(features, {}); }

  struct Impl;

 private:
  explicit WhisperModel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::service::recognition

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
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

// One speech model in memory, shared by every session that recognises with
// it: its weights stay in the file's read-only mapping, and each
// transcription runs in one of the model's rooms (its encoder's output and
// the decoder's keys and values), so sessions transcribe with it at once
// from their own threads, as many at once as it has rooms.
class WhisperModel {
 public:
  // Loads the model in the folder (model.safetensors, config.json,
  // generation_config.json, vocab.json, merges.txt, added_tokens.json);
  // its arithmetic is split over `threads` threads (the caller's included),
  // shared by every transcription, its products as `products` says, and
  // `rooms` transcriptions run at once (transcriptions_at_once).
  static std::expected<std::shared_ptr<const WhisperModel>, std::string> load(
      const std::filesystem::path& folder, int threads, Products products = Products::eight_bit,
      int rooms = transcriptions_at_once(usable_cores()));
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
    // model agrees with are taken in one step, so the greedy pass is the
    // same as without them, only sooner (with a decoding, one that ends
    // where the draft went on is made again: least_tokens).
    std::span<const std::int32_t> draft{};
    // Asked now and then while the transcription runs (between the
    // encoder's layers and the decoder's tokens): once it says so, the
    // transcription stops and writes nothing.
    std::function<bool()> abandon{};
    // A transcription that may be left out (a partial, which the next one
    // replaces, or the phrase's as heard when it paused, which the phrase's
    // end makes again): when every room is in use it writes nothing at
    // once, rather than wait for one. Others wait for a room.
    bool optional = false;
    // How its tokens are chosen when the greedy pass fails; the greedy pass
    // alone without it.
    const WhisperDecoding* decoding = nullptr;
    // With a decoding, the fewest tokens the speech can be said in (one a
    // second of it): a pass that writes fewer ended too soon and fails,
    // and the passes after it are held from ending before so many. So does
    // one that ends where its draft went on by words more (its words the
    // draft's first): it is held to the draft's length.
    std::size_t least_tokens = 0;
  };

  // The tokens the model writes for the features, greedily (or, with a
  // decoding, as it says where the greedy pass fails): after the
  // previous text's tokens when there are any, then the transcript's start;
  // suppressed tokens never chosen; up to the end of text or the decoder's
  // context. The features may be shorter than the model's 30 s window: the
  // encoder then runs over them alone. Nothing when it was abandoned, or
  // left out for want of a room.
  std::optional<std::vector<std::int32_t>> transcribe(const LogMel& features, const Transcription& from) const;
  std::vector<std::int32_t> transcribe(const LogMel& features) const { return *transcribe(features, {}); }

  struct Impl;

 private:
  explicit WhisperModel(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::service::recognition

#include "velunor/service/live/whisper_recogniser.hpp"

#include <mutex>

namespace velunor::service::live {

namespace {

// What the encoder hears when it runs over less than its window: the audio,
// a second of silence after it, and at least half the window. The model
// learned to end a transcript where speech gives way to its window's
// silence; over the audio and a few seconds after it alone, the decoder's
// attention finds no such silence and reads the speech again and again
// (a 2.5 s sentence written three or four times over 10 s).
constexpr std::size_t kTrailingSilence = kSampleRate;
constexpr std::size_t kLeastSamples = kWindowSamples / 2;
// One encoder position: two feature frames.
constexpr std::size_t kEncoderStep = 2 * kHopLength;

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

class WhisperRecogniser final : public Recogniser {
 public:
  WhisperRecogniser(std::shared_ptr<const WhisperModel> model, WhisperChoice choice)
      : model_(std::move(model)), choice_(std::move(choice)) {}

  void begin() override { audio_.clear(); }
  void accept(std::span<const std::int16_t> samples) override { audio_.insert(audio_.end(), samples.begin(), samples.end()); }
  std::string partial() override { return {}; }
  std::string finish() override {
    auto text = transcribe(audio_);
    audio_.clear();
    return text;
  }
  bool formats_text() const override { return true; }

 private:
  std::string transcribe(std::span<const std::int16_t> samples) const {
    // The model hears at most one window at a time: longer audio goes in
    // windows, each after the text of the one before.
    std::string text;
    std::vector<std::int32_t> previous;
    for (std::size_t at = 0; at < samples.size(); at += kWindowSamples) {
      const auto part = samples.subspan(at, std::min(kWindowSamples, samples.size() - at));
      const auto audio = unit_samples(part);
      const auto features = log_mel(audio, model_->settings().mels, encoder_samples(part.size(), choice_.whole_window));
      const auto tokens = model_->transcribe(features, previous);
      auto words = trimmed(model_->tokenizer().decode(tokens));
      if (!words.empty()) text += (text.empty() ? "" : " ") + words;
      previous.insert(previous.end(), tokens.begin(), tokens.end());
    }
    return text;
  }

  std::shared_ptr<const WhisperModel> model_;
  WhisperChoice choice_;
  std::vector<std::int16_t> audio_;
};

}  // namespace

std::size_t encoder_samples(std::size_t samples, bool whole_window) {
  if (whole_window) return kWindowSamples;
  const auto wanted = std::max(kLeastSamples, samples + kTrailingSilence);
  return std::min(kWindowSamples, (wanted + kEncoderStep - 1) / kEncoderStep * kEncoderStep);
}

RecogniserFactory whisper_recognisers(std::shared_ptr<const WhisperModel> model, WhisperChoice choice) {
  return [model = std::move(model), choice = std::move(choice)]() -> std::expected<std::unique_ptr<Recogniser>, std::string> {
    return std::make_unique<WhisperRecogniser>(model, choice);
  };
}

RecogniserFactory whisper_recognisers(WhisperChoice choice) {
  struct Shared {
    std::mutex mutex;
    std::shared_ptr<const WhisperModel> model;
  };
  auto shared = std::make_shared<Shared>();
  return [shared, choice = std::move(choice)]() -> std::expected<std::unique_ptr<Recogniser>, std::string> {
    std::lock_guard lock(shared->mutex);
    if (!shared->model) {
      auto loaded = WhisperModel::load(choice.folder, choice.threads);
      if (!loaded) return std::unexpected(loaded.error());
      shared->model = std::move(*loaded);
    }
    return std::make_unique<WhisperRecogniser>(shared->model, choice);
  };
}

}  // namespace velunor::service::live

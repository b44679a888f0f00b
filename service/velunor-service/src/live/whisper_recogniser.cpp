#include "velunor/service/live/whisper_recogniser.hpp"

#include <chrono>
#include <mutex>

#include "velunor/service/live/phrase_cutter.hpp"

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
// A partial of the phrase being spoken once it has grown by this much, while
// the recogniser is no further behind the audio than this.
constexpr std::size_t kPartialGrowth = kSampleRate * 3 / 4;
constexpr std::chrono::milliseconds kMostBehind{250};

// The most tokens a phrase of that many samples is written in: eight a
// second of speech (a fast speaker says four words a second, about five
// tokens) and a few for its punctuation. Audio cut in the middle of a word,
// as a partial's is, can set the model repeating itself until its context
// is full (448 tokens, seconds of work that the release would wait for).
std::size_t most_tokens(std::size_t samples) { return 8 + (samples * 8 + kSampleRate - 1) / kSampleRate; }

std::string trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

void join(std::string& text, const std::string& more) {
  if (more.empty()) return;
  if (!text.empty()) text += ' ';
  text += more;
}

// The utterance is recognised phrase by phrase as the speaker pauses: each
// finished phrase is transcribed while the next is spoken (on the session's
// worker, as its audio comes), after the user's words and the text of the
// phrases before it, so only the last phrase remains when the key is
// released. The phrases' texts, each punctuated by the model, are joined
// with a space.
class WhisperRecogniser final : public Recogniser {
 public:
  WhisperRecogniser(std::shared_ptr<const WhisperModel> model, WhisperChoice choice)
      : model_(std::move(model)), choice_(std::move(choice)) {}

  void begin() override {
    started_ = std::chrono::steady_clock::now();
    heard_ = 0;
    audio_.clear();
    consumed_ = 0;
    cutter_.reset();
    text_.clear();
    context_ = words_;
    speaking_.clear();
    partial_at_ = 0;
  }
  void accept(std::span<const std::int16_t> samples) override {
    heard_ += samples.size();
    audio_.insert(audio_.end(), samples.begin(), samples.end());
    for (const auto cut : cutter_.accept(samples)) end_phrase(cut - consumed_);
  }
  std::string partial() override {
    // The phrase being spoken, transcribed again as it grows, unless the
    // recogniser is behind the speaker: the audio it has heard is less than
    // the time since the utterance began. Its session's later audio and
    // its release then wait for no partial.
    const auto behind = std::chrono::steady_clock::now() - started_ >
                        std::chrono::milliseconds(heard_ * 1000 / kSampleRate) + kMostBehind;
    if (!behind && cutter_.speech_pending() && audio_.size() >= partial_at_ + kPartialGrowth) {
      partial_at_ = audio_.size();
      speaking_ = trimmed(model_->tokenizer().decode(transcribe(audio_)));
    }
    auto text = text_;
    join(text, speaking_);
    return text;
  }
  std::string finish() override {
    // Silence after the last phrase is not transcribed: the model writes
    // words it imagines into silence.
    if (cutter_.speech_pending() || text_.empty()) end_phrase(audio_.size());
    auto text = std::move(text_);
    begin();
    return text;
  }
  bool formats_text() const override { return true; }
  void expect(std::span<const std::string> words) override {
    // The words as the text before the utterance: the model writes them as
    // given when it hears them.
    std::string prompt;
    for (const auto& word : words) {
      if (word.empty()) continue;
      prompt += prompt.empty() ? " " : ", ";
      prompt += word;
    }
    if (!prompt.empty()) prompt += ".";
    words_ = model_->tokenizer().encode(prompt);
  }

 private:
  void end_phrase(std::size_t end) {
    const auto phrase = std::span<const std::int16_t>(audio_).first(std::min(end, audio_.size()));
    if (!phrase.empty()) {
      const auto tokens = transcribe(phrase);
      join(text_, trimmed(model_->tokenizer().decode(tokens)));
      context_.insert(context_.end(), tokens.begin(), tokens.end());
    }
    audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(phrase.size()));
    consumed_ += phrase.size();
    speaking_.clear();
    partial_at_ = 0;
  }

  std::vector<std::int32_t> transcribe(std::span<const std::int16_t> samples) const {
    const auto part = samples.first(std::min(samples.size(), kWindowSamples));
    const auto features = log_mel(unit_samples(part), model_->settings().mels, encoder_samples(part.size(), choice_.whole_window));
    return model_->transcribe(features, context_, most_tokens(part.size()));
  }

  std::shared_ptr<const WhisperModel> model_;
  WhisperChoice choice_;
  PhraseCutter cutter_;
  // The phrase not yet ended; the utterance's samples before it.
  std::vector<std::int16_t> audio_;
  std::size_t consumed_ = 0;
  std::string text_;
  // The user's words, then the tokens of the phrases so far.
  std::vector<std::int32_t> words_;
  std::vector<std::int32_t> context_;
  std::chrono::steady_clock::time_point started_;
  std::size_t heard_ = 0;
  // The phrase being spoken as last transcribed, and its length then.
  std::string speaking_;
  std::size_t partial_at_ = 0;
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

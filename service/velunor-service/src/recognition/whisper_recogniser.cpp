#include "velunor/service/recognition/whisper_recogniser.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "recognition/whisper_model.hpp"
#include "recognition/phrase_cutter.hpp"

namespace velunor::service::recognition {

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
// A partial of the phrase being spoken once this much of its speech was
// heard, then again once it has grown by this much; while the recogniser
// is no further behind the audio than this.
constexpr std::size_t kFirstPartialSpeech = kSampleRate * 3 / 10;
constexpr std::size_t kPartialGrowth = kSampleRate / 2;
constexpr std::chrono::milliseconds kMostBehind{250};
// The phrase is transcribed as heard once its speech has fallen quiet for
// this long, one of the cutter's frames, so that a speaker who lets go of
// the key a moment after the last word finds it done or nearly done. A
// quiet frame within a word sets it going too, but only when the audio's
// 100 ms frame ends on it, and that transcription is then a partial and
// the next one's draft.
constexpr std::size_t kPauseHeard = PhraseCutter::kFrameSamples;
// Ended phrases held while more audio waits, to be transcribed together in
// one pass: each transcription runs the encoder over at least half its
// window whatever the phrase's length, so a recording sent at once paid
// that for each of its phrases where the window holds several of them. As
// much as a phrase may hold.
constexpr std::size_t kMostHeld = PhraseCutter::kMostPhraseSamples;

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
//
// The phrase being spoken is transcribed again as it grows, for the
// partials, and once more as soon as its speech falls quiet, as the audio
// comes rather than when a partial is asked for. When no speech came after
// such a transcription, it is the phrase's own: the phrase's end (or the
// release of the key) takes it as it is. Otherwise the last transcription
// is the draft of the next one, which then checks its tokens in one step
// instead of writing them one by one.
class WhisperRecogniser final : public Recogniser {
 public:
  WhisperRecogniser(std::shared_ptr<const WhisperModel> model, WhisperChoice choice)
      : model_(std::move(model)), choice_(std::move(choice)) {}

  void begin() override {
    started_ = choice_.clock();
    audio_.clear();
    consumed_ = 0;
    cutter_.reset();
    text_.clear();
    context_ = words_;
    spoken_ = {};
    hurried_.store(false);
    waiting_ = 0;
    held_ = 0;
  }
  void accept(std::span<const std::int16_t> samples) override {
    // The cutter hears the audio frame by frame, so that where the speech
    // of an ended phrase stopped is known when the phrase ends.
    while (!samples.empty()) {
      const auto heard = consumed_ + audio_.size();
      constexpr auto frame = PhraseCutter::kFrameSamples;
      const auto take = std::min(samples.size(), frame - heard % frame);
      audio_.insert(audio_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
      const auto speaking_before = cutter_.speech_pending();
      for (const auto cut : cutter_.accept(samples.first(take))) phrase_ended(cut - consumed_);
      if (!speaking_before && cutter_.speech_pending()) spoken_.speech_from = audio_.size() - take;
      samples = samples.subspan(take);
    }
    // A transcription after the speech fell quiet may be the phrase's own,
    // so the release waits for it rather than dropping it. Once the key
    // was let go, the phrase's end makes it; while more audio waits, the
    // speaker went on, and the next quiet moment or the phrase's end
    // makes it (audio that comes faster than it is spoken, a recording or
    // a worker that fell behind, is transcribed once a phrase rather than
    // at every quiet moment of its words). Phrases held while audio waited
    // are transcribed once it no longer does.
    if (waiting_ == 0) transcribe_held();
    if (unheard_speech() && audio_.size() >= speech_end() + pause_heard() && !hurried_.load() && !behind() &&
        waiting_ == 0)
      transcribe_speaking(false);
  }
  std::string partial() override {
    if (waiting_ == 0) transcribe_held();
    // The phrase being spoken, transcribed again once it has grown, unless
    // the key was let go or more audio waits. One of speech still going on
    // is only a partial, dropped when the key is let go.
    if (unheard_speech() && !hurried_.load() && !behind() && waiting_ == 0) {
      const bool grown = spoken_.tokens ? audio_.size() >= spoken_.covered + kPartialGrowth
                                        : audio_.size() >= spoken_.speech_from + kFirstPartialSpeech;
      if (grown) transcribe_speaking(true);
    }
    auto text = text_;
    join(text, spoken_.text);
    return text;
  }
  void hurry() noexcept override { hurried_.store(true); }
  void waiting(std::size_t samples) noexcept override { waiting_ = samples; }
  std::string finish() override {
    // Silence after the last phrase is not transcribed: the model writes
    // words it imagines into silence.
    if (!cutter_.speech_pending() || audio_.size() > kMostHeld) transcribe_held();
    if (cutter_.speech_pending() || text_.empty()) {
      if (held_ > 0) spoken_.speech_from = held_from_;
      end_phrase(audio_.size());
    }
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
  // The phrase being spoken as last transcribed.
  struct Speaking {
    std::optional<std::vector<std::int32_t>> tokens;
    std::string text;
    // The phrase's samples that transcription heard.
    std::size_t covered = 0;
    // Where its speech began in the phrase.
    std::size_t speech_from = 0;
  };

  // Where the phrase's speech ended as far as the cutter heard it, in the
  // phrase; whether speech was heard in it that no transcription covered.
  std::size_t speech_end() const { return cutter_.speech_end() > consumed_ ? cutter_.speech_end() - consumed_ : 0; }
  bool unheard_speech() const { return cutter_.speech_pending() && spoken_.covered < speech_end(); }
  // How long the speech must have been quiet for the pass made then: in a
  // noisy room, until the phrase would end, since the last of a word
  // ("left"'s "ft") may be under the noise ("Don't let go." for "front
  // left", heard 20 ms after its loud part).
  std::size_t pause_heard() const {
    return cutter_.noisy() ? PhraseCutter::kPauseFrames * PhraseCutter::kFrameSamples / 2 : kPauseHeard;
  }
  // Whether the recogniser is behind the speaker: the audio it has heard is
  // less than the time since the utterance began. Its session's later
  // audio and its release then wait for no transcription that the phrase's
  // end would not make anyway.
  bool behind() const {
    const auto heard = std::chrono::milliseconds((consumed_ + audio_.size()) * 1000 / kSampleRate);
    return choice_.clock() - started_ > heard + kMostBehind;
  }

  // The phrase being spoken, transcribed as heard so far. A partial is
  // dropped once the key is let go. Either is left out when every one of
  // the model's rooms is in use, and gives way to a transcription that
  // waits for one: the speaker may go on after a pause, and the phrase's
  // end transcribes what this one would have, so other sessions' ended
  // phrases never queue behind it. Alone on the model it always runs.
  void transcribe_speaking(bool partial) {
    std::function<bool()> abandon;
    if (partial) abandon = [this] { return hurried_.load(); };
    auto tokens = transcribe(audio_, abandon, true, !partial);
    if (!tokens) return;
    spoken_.covered = audio_.size();
    spoken_.text = trimmed(model_->tokenizer().decode(*tokens));
    spoken_.tokens = std::move(*tokens);
  }

  // A phrase ended `end` samples into the held audio: held with those before
  // it while more audio waits and they fit one window together, or
  // transcribed with them.
  void phrase_ended(std::size_t end) {
    if (held_ > 0 && end > kMostHeld) {
      const auto before = held_;
      transcribe_held();
      end -= before;
    }
    if (waiting_ > 0 && end <= kMostHeld) {
      if (held_ == 0) held_from_ = spoken_.speech_from;
      held_ = end;
      spoken_ = {};
      return;
    }
    if (held_ > 0) spoken_.speech_from = held_from_;
    end_phrase(end);
  }

  // The phrases held, transcribed as one.
  void transcribe_held() {
    if (held_ == 0) return;
    const auto speaking = spoken_;
    spoken_ = {};
    spoken_.speech_from = held_from_;
    const auto end = held_;
    end_phrase(end);
    // The phrase being spoken after them, from the audio's new start.
    spoken_ = speaking;
    spoken_.speech_from -= std::min(spoken_.speech_from, end);
    spoken_.covered -= std::min(spoken_.covered, end);
  }

  void end_phrase(std::size_t end) {
    held_ = 0;
    const auto phrase = std::span<const std::int16_t>(audio_).first(std::min(end, audio_.size()));
    if (!phrase.empty()) {
      // The last transcription stands when it heard all of the phrase's
      // speech; the speech ends where the cutter last heard it, or nowhere
      // in a phrase it heard none in.
      const auto speech_end = this->speech_end();
      auto tokens = spoken_.tokens && spoken_.covered >= std::min(speech_end, phrase.size()) && speech_end > 0
                        ? std::move(*spoken_.tokens)
                        : *transcribe(phrase, {}, false, true);
      join(text_, trimmed(model_->tokenizer().decode(tokens)));
      context_.insert(context_.end(), tokens.begin(), tokens.end());
    }
    audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(phrase.size()));
    consumed_ += phrase.size();
    spoken_ = {};
  }

  // The tokens of the samples after the context; nothing once `abandon`
  // says so, or when an `optional` transcription is left out. One that
  // may be a phrase's words (`final`) is decoded as the choice says where
  // its greedy pass fails.
  std::optional<std::vector<std::int32_t>> transcribe(std::span<const std::int16_t> samples,
                                                      std::function<bool()> abandon, bool optional, bool final) {
    const auto part = samples.first(std::min(samples.size(), kWindowSamples));
    const auto features =
        log_mel(unit_samples(part), model_->settings().mels, encoder_samples(part.size(), choice_.whole_window));
    const auto draft =
        spoken_.tokens ? std::span<const std::int32_t>(*spoken_.tokens) : std::span<const std::int32_t>();
    return model_->transcribe(features, {.previous = context_,
                                         .most = most_tokens(part.size()),
                                         .draft = draft,
                                         .abandon = abandon,
                                         .optional = optional,
                                         .decoding = final ? &choice_.decoding : nullptr,
                                         .least_tokens = least_tokens(part.size())});
  }

  // The fewest tokens the phrase's speech so far can be said in: one a
  // second of it, from where it began to where the cutter last heard it (a
  // fast speaker says about five a second, words and marks).
  std::size_t least_tokens(std::size_t samples) const {
    const auto end = std::min(samples, std::max(speech_end(), spoken_.speech_from));
    const auto from = std::min(end, spoken_.speech_from);
    return (end - from) / kSampleRate;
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
  Speaking spoken_;
  std::atomic<bool> hurried_{false};
  // The utterance's audio that has come and waits behind what `accept` is
  // handed.
  std::size_t waiting_ = 0;
  // The ended phrases at the start of `audio_` not yet transcribed, and
  // where the first one's speech began.
  std::size_t held_ = 0;
  std::size_t held_from_ = 0;
};

}  // namespace

std::size_t encoder_samples(std::size_t samples, bool whole_window) {
  if (whole_window) return kWindowSamples;
  const auto wanted = std::max(kLeastSamples, samples + kTrailingSilence);
  return std::min(kWindowSamples, (wanted + kEncoderStep - 1) / kEncoderStep * kEncoderStep);
}

RecogniserFactory whisper_recognisers(std::shared_ptr<const WhisperModel> model, WhisperChoice choice) {
  return [model = std::move(model),
          choice = std::move(choice)]() -> std::expected<std::unique_ptr<Recogniser>, std::string> {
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
      auto loaded = WhisperModel::load(choice.folder, choice.threads, choice.products);
      if (!loaded) return std::unexpected(loaded.error());
      shared->model = std::move(*loaded);
    }
    return std::make_unique<WhisperRecogniser>(shared->model, choice);
  };
}

}  // namespace velunor::service::recognition

#include "recognition/whisper_model.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <thread>

#include "recognition/beam_search.hpp"
#include "recognition/safetensors.hpp"
#include "recognition/transcript_check.hpp"
#include "recognition/whisper_network.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::recognition {

namespace {

std::expected<std::string, std::string> model_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("the model's file is missing: " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads a byte of every page of the weights the network reads as mapped,
// so that the first dictation finds them all in memory rather than
// faulting them in one by one while its speaker waits; stops early when
// the model is dropped.
void touch_pages(const SafeTensors& weights, const network::Network& network, const std::stop_token& stop) {
  constexpr std::size_t kPage = 4096;
  volatile std::byte sink{};
  for (const auto& [name, view] : weights.tensors()) {
    if (!network.reads(view.bytes.data())) continue;
    for (std::size_t at = 0; at < view.bytes.size(); at += kPage) {
      if (stop.stop_requested()) return;
      sink = view.bytes[at];
    }
  }
  (void)sink;
}

}  // namespace

// Buffers of one kind that transcriptions work in (the decoder's keys and
// values, the encoder's activations): made as they are first needed, at
// most `most`, and kept for the next transcription.
template <class Room>
class Rooms {
 public:
  explicit Rooms(int most) : most_(std::max(1, most)) {}

  // A room, held until the lease is dropped.
  class Lease {
   public:
    Lease(Rooms& rooms, std::unique_ptr<Room> room) : rooms_(&rooms), room_(std::move(room)) {}
    Lease(Lease&& other) noexcept : rooms_(other.rooms_), room_(std::move(other.room_)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
      if (room_) rooms_->give_back(std::move(room_));
    }
    Room& operator*() const { return *room_; }

   private:
    Rooms* rooms_;
    std::unique_ptr<Room> room_;
  };

  // Whether a transcription that may not be left out waits for a room.
  bool wanted() const noexcept { return waiting_.load(std::memory_order_relaxed) > 0; }

  // A room once one is free; with `optional`, none unless one is free now
  // and no transcription that may not be left out waits for one.
  std::optional<Lease> take(bool optional) {
    std::unique_lock lock(mutex_);
    if (optional) {
      if (waiting_ > 0 || (free_.empty() && made_ >= most_)) return std::nullopt;
    } else {
      ++waiting_;
      freed_.wait(lock, [&] { return !free_.empty() || made_ < most_; });
      --waiting_;
    }
    if (free_.empty()) {
      ++made_;
      return Lease(*this, std::make_unique<Room>());
    }
    auto room = std::move(free_.back());
    free_.pop_back();
    return Lease(*this, std::move(room));
  }

 private:
  void give_back(std::unique_ptr<Room> room) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(room));
    }
    freed_.notify_one();
  }

  const int most_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Room>> free_;
  int made_ = 0;
  std::atomic<int> waiting_{0};
};

// A transcription's decoder state: its cache, and a beam's other
// sequences' (their tokens' keys and values alone: every sequence reads
// the first's audio).
struct DecoderRoom {
  network::Cache cache;
  std::vector<network::Cache> beams;
};

// The words more than a pass's that its draft must say for the pass to
// have ended where the draft went on: more than a word cut short.
constexpr std::size_t kDraftWordsMore = 2;

struct WhisperModel::Impl {
  // A transcription encodes for a part of its time only: half as many
  // encoders' activations as decoders' caches serve as many at once.
  explicit Impl(int rooms) : caches(rooms), encoders((rooms + 1) / 2) {}

  WhisperSettings settings;
  WhisperTokenizer tokenizer;
  SafeTensors weights;
  std::optional<network::Network> network;
  // A flag a token: the tokens never written, and those never written
  // first.
  std::vector<char> banned;
  std::vector<char> banned_at_start;
  // The tokens never written, the end of text among them: a pass that may
  // not end yet.
  std::vector<char> banned_ending;

  void ban() {
    banned.assign(static_cast<std::size_t>(settings.vocabulary), 0);
    for (const auto token : settings.suppressed) banned[static_cast<std::size_t>(token)] = 1;
    banned_at_start = banned;
    for (const auto token : settings.suppressed_at_start) banned_at_start[static_cast<std::size_t>(token)] = 1;
    banned_ending = banned;
    banned_ending[static_cast<std::size_t>(settings.end_of_text)] = 1;
  }

  // One way through the decoder: its tokens (the end of text left out) and
  // the sum of their log shares, the end's included.
  struct Pass {
    std::vector<std::int32_t> tokens;
    double log_probability = 0;
  };

  // Whether a pass fails by the decoding's measures.
  bool failed(const Pass& pass, const WhisperDecoding& decoding, std::size_t least_tokens) const {
    if (pass.tokens.size() < least_tokens) return true;
    // The same words said three times over at its end: too short a text
    // for its compression to tell, a loop all the same.
    if (without_repeated_end(pass.tokens, tokenizer).size() < pass.tokens.size()) return true;
    const auto text = tokenizer.decode(pass.tokens);
    if (compression_ratio(text) > decoding.most_compression) return true;
    return pass.log_probability / static_cast<double>(pass.tokens.size() + 1) < decoding.least_log_probability;
  }

  // The tokens a pass must write when it ends where its draft, an earlier
  // transcription of less of the same audio, went on: the draft's (less
  // its repeats) but its last, which a word cut short may have made. That
  // is when the pass's words are the draft's first (the last of them may
  // be heard otherwise, the marks between them may differ) and the draft
  // says more words than a word cut short makes; none otherwise. The model
  // may end its text at a sentence's end with seconds of speech after it,
  // where with less of the audio it wrote the sentences after.
  std::size_t heard_by_draft(std::span<const std::int32_t> tokens, std::span<const std::int32_t> draft) const {
    const auto kept = without_repeated_end(draft, tokenizer);
    const auto written = said_words(tokenizer.decode(tokens));
    const auto drafted = said_words(tokenizer.decode(kept));
    const auto agreed = written.empty() ? 0 : written.size() - 1;
    if (drafted.size() < written.size() + kDraftWordsMore ||
        !std::equal(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(agreed), drafted.begin()))
      return 0;
    return kept.size() - 1;
  }

  // Whether the words of a pass say their first few words and then only
  // those words again, one saying or more or part of one (the marks
  // between them aside): "Side left. Side left.", "Sidenite. Sidenite.".
  static bool said_again(const std::vector<std::string>& words) {
    for (std::size_t once = 1; 2 * once <= words.size(); ++once) {
      bool repeats = true;
      for (std::size_t i = once; i < words.size() && repeats; ++i) repeats = words[i] == words[i % once];
      if (repeats) return true;
    }
    return false;
  }

  // Whether the words of a pass say the words of `once` and after them only
  // words `once` says: "Side right. Right." after "Side right.".
  static bool says_no_more(const std::vector<std::string>& words, const std::vector<std::string>& once) {
    if (once.empty() || words.size() <= once.size() || !std::equal(once.begin(), once.end(), words.begin()))
      return false;
    return std::all_of(
        words.begin() + static_cast<std::ptrdiff_t>(once.size()), words.end(),
        [&](const std::string& word) { return std::find(once.begin(), once.end(), word) != once.end(); });
  }

  // One transcription's decoding as its steps share it: the prompt and the
  // limit, the decoder's room, and the pass being written with how it
  // chooses its tokens.
  struct Decoding {
    Decoding(const Impl& whisper, std::span<const std::int32_t> prompt_tokens, std::size_t most,
             const Transcription& transcription, DecoderRoom& decoder)
        : model(whisper),
          prompt(prompt_tokens),
          limit(most),
          from(transcription),
          room(decoder),
          cache(decoder.cache),
          least_tokens(transcription.least_tokens) {}

    const Impl& model;
    const std::span<const std::int32_t> prompt;
    const std::size_t limit;
    const Transcription& from;
    DecoderRoom& room;
    network::Cache& cache;
    network::Rows hidden;
    std::uint64_t random = 0;
    Pass pass;
    float temperature = 0;
    // Whether the pass may end before the least tokens.
    bool may_end_early = true;
    // The fewest tokens a pass writes that has not ended too soon: the
    // speech's seconds' and, once the first pass ends where its draft went
    // on, the draft's.
    std::size_t least_tokens;

    // A transcription that may be left out gives its rooms up to one that
    // may not: a phrase's pass never waits for a partial.
    bool abandoned() const {
      return (from.abandon && from.abandon()) || (from.optional && (model.caches.wanted() || model.encoders.wanted()));
    }

    // The features encoded and the decoder started on their audio; false
    // when no encoder's room was free or the transcription was abandoned.
    bool encode(const float* features, int frames) {
      auto work = model.encoders.take(from.optional);
      if (!work) return false;
      const auto* audio = model.network->encode(
          features, frames, [this] { return abandoned(); }, **work);
      if (audio == nullptr || abandoned()) return false;
      model.network->start(*audio, cache, static_cast<int>(limit));
      return true;
    }

    // The draft goes in with the prompt; its rows' scores say which of its
    // tokens the model writes itself. The draft that went in.
    std::span<const std::int32_t> feed(bool beam) {
      const auto draft_room = beam ? 0 : limit > prompt.size() + 1 ? limit - prompt.size() - 1 : 0;
      const auto draft = from.draft.first(std::min(from.draft.size(), draft_room));
      std::vector<std::int32_t> first(prompt.begin(), prompt.end());
      first.insert(first.end(), draft.begin(), draft.end());
      hidden = model.network->step(first, cache, static_cast<int>(draft.size()) + 1);
      return draft;
    }

    // Writes the token chosen after a state; false at the end of text or
    // the limit.
    bool written(const float* state) {
      const auto& never = pass.tokens.empty()                                   ? model.banned_at_start
                          : !may_end_early && pass.tokens.size() < least_tokens ? model.banned_ending
                                                                                : model.banned;
      const auto chosen = model.network->choose_token(state, never, temperature, random);
      pass.log_probability += chosen.log_probability;
      if (chosen.token == model.settings.end_of_text) return false;
      pass.tokens.push_back(chosen.token);
      return prompt.size() + pass.tokens.size() < limit;
    }

    // The rest of a pass, token by token, from the cache's tokens.
    bool go_on() {
      while (true) {
        if (abandoned()) return false;
        const std::int32_t token[] = {pass.tokens.back()};
        hidden = model.network->step(token, cache, 1);
        if (!written(hidden.row(0))) return true;
      }
    }

    // The greedy pass. The draft's tokens as long as the model agrees
    // with them; the first it would not write is dropped from the cache
    // with those after it. False when abandoned.
    bool greedy(std::span<const std::int32_t> draft) {
      bool going = true;
      for (std::size_t j = 0;; ++j) {
        if (!written(hidden.row(static_cast<int>(j)))) {
          going = false;
          break;
        }
        if (j == draft.size() || pass.tokens.back() != draft[j]) {
          cache.length = static_cast<int>(prompt.size() + j);
          break;
        }
      }
      return !going || go_on();
    }

    // Another pass at each temperature in turn, until one does not fail.
    // When every pass fails, the first pass's words up to where they begin
    // to repeat: a draw that failed too is less likely still.
    // A first pass that ended before the speech could have been said, or
    // where its draft went on, was cut short by an end of text the model
    // wrote too soon (the sentences after one dropped): it is made again
    // greedily, held from ending until it has written that many tokens,
    // before any draw; when every pass fails, that one's words up to where
    // they begin to repeat, as they say more of the speech.
    //
    // A pass held from ending that says its first words and then only
    // those again, or the first pass's words and then only some of them
    // again, fails: what was heard was said in fewer tokens than the
    // speech's seconds, and the hold made the model say it again (a short
    // command in a noisy room, whose noise the pauses' detector hears as
    // speech: "Side left. Side left.", "Side right. Right."). A first pass
    // that ended too soon but fails no other measure then stands.
    std::optional<std::vector<std::int32_t>> fall_back(const std::vector<float>& after_prompt) {
      const WhisperDecoding& decoding = *from.decoding;
      const bool held_first = pass.tokens.size() < least_tokens && !decoding.fallback.empty();
      const bool first_fits = held_first && !model.failed(pass, decoding, 0);
      // The held first pass, kept only where a pass held from ending may
      // fall back on it.
      const auto first_pass = held_first ? pass.tokens : std::vector<std::int32_t>{};
      const auto first_words = held_first ? said_words(model.tokenizer.decode(first_pass)) : std::vector<std::string>{};
      auto greedy = std::move(pass.tokens);
      std::vector<float> temperatures;
      if (held_first) temperatures.push_back(0);
      temperatures.insert(temperatures.end(), decoding.fallback.begin(), decoding.fallback.end());
      may_end_early = false;
      for (std::size_t t = 0; t < temperatures.size(); ++t) {
        if (abandoned()) return std::nullopt;
        temperature = temperatures[t];
        pass = {};
        cache.length = static_cast<int>(prompt.size());
        if (written(after_prompt.data()) && !go_on()) return std::nullopt;
        const auto words = said_words(model.tokenizer.decode(pass.tokens));
        const bool again = said_again(words) || (held_first && says_no_more(words, first_words));
        if (again && first_fits) return first_pass;
        if (!again && !model.failed(pass, decoding, least_tokens)) return std::move(pass.tokens);
        if (t == 0 && held_first && !again) greedy = std::move(pass.tokens);
      }
      return without_repeated_end(greedy, model.tokenizer);
    }
  };

  // A beam search (beam_search) from the decoder's state after the prompt,
  // the room's cache holding the prompt: each sequence going on in a cache
  // of the room, all of them stepped at once. Nothing when abandoned.
  std::optional<Pass> search(const std::vector<float>& after_prompt, std::size_t prompt, std::size_t limit,
                             const WhisperDecoding& decoding, DecoderRoom& room,
                             const std::function<bool()>& abandoned) const {
    const auto width = static_cast<std::size_t>(settings.width);
    const auto beam = decoding.beam;
    if (room.beams.size() + 1 < beam) room.beams.resize(beam - 1);
    std::vector<float> states(after_prompt);
    std::vector<network::Cache*> held{&room.cache};
    const BeamModel model{
        .followers =
            [&](std::size_t index, std::span<const std::int32_t> tokens) {
              std::vector<Follower> out;
              for (const auto& chosen : network->best_tokens(states.data() + index * width,
                                                             tokens.empty() ? banned_at_start : banned, beam + 1))
                out.push_back({chosen.token, chosen.log_probability});
              return out;
            },
        .moved =
            [&](std::span<const std::size_t> from, std::span<const Beam> going) {
              if (abandoned()) return false;
              // The first sequence to follow one takes its cache, the others
              // a copy of it in a cache no sequence followed goes on with.
              std::vector<network::Cache*> free{&room.cache};
              for (auto& other : room.beams) free.push_back(&other);
              for (const auto i : from) std::erase(free, held[i]);
              std::vector<char> handed(held.size(), 0);
              std::vector<network::Cache*> next;
              for (const auto i : from) {
                next.push_back(held[i]);
                if (handed[i] != 0) {
                  next.back() = free.back();
                  free.pop_back();
                  network->copy_tokens(*held[i], *next.back());
                }
                handed[i] = 1;
              }
              held = std::move(next);
              std::vector<std::int32_t> last;
              for (const auto& sequence : going) last.push_back(sequence.tokens.back());
              const auto hidden = network->step_each(last, held, room.cache);
              states.assign(hidden.values.begin(), hidden.values.end());
              return true;
            },
    };
    auto found = beam_search(beam, settings.end_of_text, limit > prompt ? limit - prompt : 0, model);
    if (!found) return std::nullopt;
    return Pass{std::move(found->tokens), found->log_probability};
  }

  // The tokens written after the prompt for the features, up to the end of
  // text (left out) or `limit` tokens with the prompt's: greedily, and
  // where that fails and the transcription has a decoding, as it says.
  std::optional<std::vector<std::int32_t>> decode(const float* features, int frames,
                                                  std::span<const std::int32_t> prompt, std::size_t limit,
                                                  const Transcription& from) const {
    if (prompt.size() >= static_cast<std::size_t>(settings.text_positions)) return std::vector<std::int32_t>{};
    auto held = caches.take(from.optional);
    if (!held) return std::nullopt;
    Decoding decoding(*this, prompt, limit, from, **held);
    if (!decoding.encode(features, frames)) return std::nullopt;
    // A beam's pass finds its own way: no draft.
    const bool beam = from.decoding != nullptr && from.decoding->beam > 1;
    const auto draft = decoding.feed(beam);
    // The decoder's state after the prompt, where every pass starts.
    const std::vector<float> after_prompt(decoding.hidden.row(0), decoding.hidden.row(0) + decoding.hidden.cols);
    if (beam) {
      auto searched = search(after_prompt, prompt.size(), limit, *from.decoding, decoding.room,
                             [&] { return decoding.abandoned(); });
      if (!searched) return std::nullopt;
      decoding.pass = std::move(*searched);
    } else if (!decoding.greedy(draft)) {
      return std::nullopt;
    }
    if (from.decoding == nullptr) return std::move(decoding.pass.tokens);
    decoding.least_tokens = std::max(decoding.least_tokens, heard_by_draft(decoding.pass.tokens, from.draft));
    if (!failed(decoding.pass, *from.decoding, decoding.least_tokens)) return std::move(decoding.pass.tokens);
    return decoding.fall_back(after_prompt);
  }
  mutable Rooms<DecoderRoom> caches;
  mutable Rooms<network::EncoderWork> encoders;
  // Last, so that it is stopped before the weights it reads are unmapped.
  std::jthread touch;
};

WhisperModel::WhisperModel(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WhisperModel::~WhisperModel() = default;

std::expected<std::shared_ptr<const WhisperModel>, std::string> WhisperModel::load(const std::filesystem::path& folder,
                                                                                   int threads, Products products,
                                                                                   int rooms) {
  auto config = model_file(folder / "config.json");
  if (!config) return std::unexpected(config.error());
  auto generation = model_file(folder / "generation_config.json");
  if (!generation) return std::unexpected(generation.error());
  auto settings = WhisperSettings::from_texts(*config, *generation);
  if (!settings) return std::unexpected(settings.error());
  auto tokenizer = WhisperTokenizer::load(folder);
  if (!tokenizer) return std::unexpected(tokenizer.error());
  auto weights = SafeTensors::open(folder / "model.safetensors");
  if (!weights) return std::unexpected(weights.error());
  auto impl = std::make_unique<Impl>(rooms);
  impl->settings = std::move(*settings);
  impl->tokenizer = std::move(*tokenizer);
  impl->weights = std::move(*weights);
  std::vector<network::Weight> tensors;
  for (const auto& [name, view] : impl->weights.tensors())
    tensors.push_back({name, view.dtype, view.shape, view.bytes.data()});
  auto network = network::Network::bind(impl->settings, tensors, threads, products);
  if (!network) return std::unexpected(network.error());
  impl->network = std::move(*network);
  impl->ban();
  impl->touch = std::jthread([&weights = impl->weights, &network = *impl->network](std::stop_token stop) {
    touch_pages(weights, network, stop);
  });
  return std::shared_ptr<const WhisperModel>(new WhisperModel(std::move(impl)));
}

const WhisperSettings& WhisperModel::settings() const noexcept { return impl_->settings; }
const WhisperTokenizer& WhisperModel::tokenizer() const noexcept { return impl_->tokenizer; }
std::size_t WhisperModel::weight_bytes() const noexcept { return impl_->weights.mapped_bytes(); }

std::optional<std::vector<std::int32_t>> WhisperModel::transcribe(const LogMel& features,
                                                                  const Transcription& from) const {
  const auto& settings = impl_->settings;
  if (features.frames < 2 || features.mels != settings.mels) return std::vector<std::int32_t>{};
  // The encoder hears at most its window: frames past it are left out.
  const int most = 2 * settings.audio_positions;
  std::vector<float> window;
  const float* input = features.values.data();
  int frames = features.frames;
  if (frames > most) {
    for (int m = 0; m < features.mels; ++m) {
      const auto* row = features.values.data() + static_cast<std::size_t>(m) * static_cast<std::size_t>(frames);
      window.insert(window.end(), row, row + most);
    }
    input = window.data();
    frames = most;
  }
  // The prompt: the previous text after its mark, then the transcript's
  // start.
  std::vector<std::int32_t> prompt;
  if (!from.previous.empty()) {
    prompt.push_back(settings.start_of_previous);
    const auto room = static_cast<std::size_t>(settings.text_positions / 2 - 1);
    const auto kept = from.previous.size() > room ? from.previous.last(room) : from.previous;
    prompt.insert(prompt.end(), kept.begin(), kept.end());
  }
  const auto start = settings.transcript_start();
  prompt.insert(prompt.end(), start.begin(), start.end());
  auto limit =
      std::min(static_cast<std::size_t>(settings.max_length), static_cast<std::size_t>(settings.text_positions));
  if (from.most) limit = std::min(limit, prompt.size() + *from.most);
  return impl_->decode(input, frames, prompt, limit, from);
}

std::string blas_in_use() { return network::blas_in_use(); }

}  // namespace velunor::service::recognition

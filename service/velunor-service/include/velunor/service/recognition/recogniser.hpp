#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace velunor::service::recognition {

// One speech recogniser instance: it decodes one utterance at a time, from
// 16 kHz mono signed 16-bit samples, and is used by one thread at a time
// (but for `hurry`).
// Another engine replaces the embedded one by implementing this.
class Recogniser {
 public:
  virtual ~Recogniser() = default;
  // Starts an utterance, dropping whatever an unfinished one held.
  virtual void begin() = 0;
  virtual void accept(std::span<const std::int16_t> samples) = 0;
  // The best words so far (empty before any).
  virtual std::string partial() = 0;
  // Ends the utterance; its final words.
  virtual std::string finish() = 0;
  // Told from any thread, while another may be in `accept` or `partial`,
  // that the utterance's audio has ended and `finish` comes next: work
  // that would only make partials is then dropped.
  virtual void hurry() noexcept {}
  // Told before `accept` how much more of the utterance's audio has come
  // and waits behind the samples it is handed (none: 0): while some does,
  // the speaker has gone on, and work made for a speaker who may stop now
  // (a transcription as the speech falls quiet, a partial) can wait for
  // it.
  virtual void waiting(std::size_t /*samples*/) noexcept {}
  // Whether the words come written as text (capitals, punctuation, numbers
  // in digits), which the planner then keeps; otherwise they are lower-case
  // words that the planner writes out.
  virtual bool formats_text() const { return false; }
  // The user's own words the next utterances may hold (dictionary
  // spellings, snippet triggers), for a recogniser that can be told to
  // expect them; kept until the next call.
  virtual void expect(std::span<const std::string> /*words*/) {}
};

// A live session's audio as a recogniser takes it: the frame's PCM bytes,
// little-endian signed 16-bit, as samples (an odd last byte is dropped).
std::vector<std::int16_t> pcm_samples(std::span<const std::uint8_t> pcm);

// How often a live session asks its recogniser for a partial at most.
inline constexpr std::chrono::milliseconds kPartialInterval{200};

// The cores this process may run on: its CPU affinity, as taskset or a
// container's cpuset leaves it (all the machine's otherwise), at least one.
// The decoders and the model's threads are sized by it, so that a service
// given four cores of many does not run as many threads as the machine has.
int usable_cores() noexcept;

// Makes recognisers; the reason when none can be made.
using RecogniserFactory = std::function<std::expected<std::unique_ptr<Recogniser>, std::string>()>;

// Recognisers from `first`, or from `second` once `first` cannot make one:
// `told` hears why, once, and `first` is not tried again.
RecogniserFactory with_fallback(RecogniserFactory first, RecogniserFactory second,
                                std::function<void(const std::string&)> told);

// Where the embedded recogniser's model lies: the acoustic model folder, the
// language model and the pronouncing dictionary.
struct PocketSphinxModel {
  std::filesystem::path acoustic_model = "/usr/share/pocketsphinx/model/en-us/en-us";
  std::filesystem::path language_model = "/usr/share/pocketsphinx/model/en-us/en-us.lm.bin";
  std::filesystem::path dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
};

// The embedded recogniser, PocketSphinx with the model given.
RecogniserFactory pocketsphinx_recognisers(PocketSphinxModel model);

}  // namespace velunor::service::recognition

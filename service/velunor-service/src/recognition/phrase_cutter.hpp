#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velunor::service::recognition {

// Finds where a speaker pauses in 16 kHz audio, so that each phrase can be
// recognised as soon as it ends. An energy detector with hysteresis, over
// 20 ms frames: speech starts at a frame louder than the start level
// (15 dB over the noise floor, the quietest frame heard lately, or 9 dB
// over a room's steady noise, and at least -50 dBFS, less the gain that
// would bring the utterance's loudest frame to -20 dBFS, at most 30 dB)
// and goes on until 300 ms of frames fall below the stop level, 6 dB
// lower; a room's steady noise (half a second of frames within 3 dB of
// each other) is its floor at once, and what of it was taken for speech
// is not; a phrase ends in the middle of such a pause, once it holds a
// second of audio. A phrase that reaches 25 s ends at once: the model
// hears at most 30 s.
class PhraseCutter {
 public:
  static constexpr std::size_t kFrameSamples = 320;
  static constexpr std::size_t kPauseFrames = 15;
  static constexpr std::size_t kLeastPhraseSamples = 16'000;
  static constexpr std::size_t kMostPhraseSamples = 25 * 16'000;

  // More of the utterance; the offsets from its start where phrases ended
  // in it, in order.
  std::vector<std::size_t> accept(std::span<const std::int16_t> samples);
  // Starts a new utterance.
  void reset();
  // Whether speech was heard since the last phrase ended.
  bool speech_pending() const noexcept { return spoke_in_phrase_; }
  // Where the last frame heard as speech ended, from the utterance's start
  // (0 before any): audio after it is below the stop level, so a
  // transcription that reaches it has heard all the speech there is.
  std::size_t speech_end() const noexcept { return speech_end_; }
  // Whether a room's steady noise decides where speech starts: there the
  // soft end of a word is lost in the noise, and the speech is heard to
  // end before it does.
  bool noisy() const noexcept { return noisy_; }

 private:
  void frame(double energy);
  // The quietest of the last half second's frames when they are a room's
  // steady noise, or nothing.
  std::optional<double> steady_floor() const;

  std::vector<std::int16_t> partial_frame_;
  std::size_t frames_ = 0;
  std::size_t phrase_start_ = 0;  // in samples
  double quietest_ = 0;
  double loudest_ = -120.0;
  bool heard_any_ = false;
  bool speaking_ = false;
  bool spoke_in_phrase_ = false;
  std::size_t quiet_run_ = 0;
  std::size_t speech_end_ = 0;
  // The loudest frame of the speech going on, and what was known of the
  // phrase's speech before it began.
  double speech_loudest_ = -120.0;
  bool spoke_before_ = false;
  std::size_t speech_end_before_ = 0;
  // The floor of the room's steady noise last heard, if any, and whether
  // it decides where speech starts.
  std::optional<double> room_;
  bool noisy_ = false;
  // The last frames' energies, the newest at frames_ % their count.
  static constexpr std::size_t kSteadyFrames = 25;
  std::array<double, kSteadyFrames> recent_{};
  std::vector<std::size_t> cuts_;
};

}  // namespace velunor::service::recognition

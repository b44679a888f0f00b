#include "recognition/phrase_cutter.hpp"

#include <algorithm>
#include <cmath>

namespace velunor::service::recognition {

namespace {

constexpr double kOverQuietest = 15.0;
// The floor before anything is heard: a quiet room's, so that speech from
// the first frame is heard as speech. It follows the quietest frame down at
// once, and rises by this much a frame while every frame is louder (1 dB a
// second), so that it finds a noisier room's floor within seconds.
constexpr double kFirstFloor = -65.0;
constexpr double kFloorRise = 0.02;
constexpr double kLeastStartLevel = -50.0;
// A far microphone's speech: the least start level is for a voice whose
// loudest frames reach this working level, and is lowered by as much as
// the loudest frame heard in the utterance falls short of it, up to the
// most gain. Otherwise a voice 30 dB down (a laptop's microphone across a
// room) is speech only in its loudest vowels, and its softer words, a
// sentence's last among them, fall in "pauses" that end the phrase
// mid-word and are never transcribed. The floor still decides in a room
// whose noise is near the speech.
constexpr double kWorkingLevel = -20.0;
constexpr double kMostGain = 30.0;
constexpr double kHysteresis = 6.0;
// A noisy room: the floor rising by a decibel a second takes half a minute
// to reach a fan's or a street's noise 35 dB over a quiet room's, and all
// that while the noise is taken for speech, so a short command with the
// room heard around it is one phrase of seconds, noise and all, in which
// the model hears words that were never said ("Side left. Okay."). Noise
// is steady where speech is not: half a second of frames whose levels
// stay within a few decibels of each other is the room, its floor the
// quietest of them. Noise's level still wanders from frame to frame
// (white noise's 20 ms frames by about a third of a decibel); a tone's
// hardly does, and a held note is a voice.
constexpr double kSteadySpread = 3.0;
constexpr double kLeastNoiseSpread = 0.8;
// Over such a room's floor speech starts sooner: its noise's frames stay
// within its spread of their quietest, where a quiet room's floor is only
// its quietest moment, and a voice 10 dB over a room's noise has few
// frames 15 dB over it.
constexpr double kOverSteadyNoise = 9.0;

double frame_energy(std::span<const std::int16_t> frame) {
  double sum = 0;
  for (const auto sample : frame) sum += static_cast<double>(sample) * sample;
  return 10.0 * std::log10(sum / static_cast<double>(frame.size()) / (32768.0 * 32768.0) + 1e-12);
}

}  // namespace

void PhraseCutter::reset() { *this = PhraseCutter(); }

std::vector<std::size_t> PhraseCutter::accept(std::span<const std::int16_t> samples) {
  cuts_.clear();
  while (!samples.empty()) {
    const auto take = std::min(samples.size(), kFrameSamples - partial_frame_.size());
    partial_frame_.insert(partial_frame_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(take));
    samples = samples.subspan(take);
    if (partial_frame_.size() == kFrameSamples) {
      frame(frame_energy(partial_frame_));
      partial_frame_.clear();
    }
  }
  return cuts_;
}

std::optional<double> PhraseCutter::steady_floor() const {
  if (frames_ < kSteadyFrames) return std::nullopt;
  const auto [quietest, loudest] = std::minmax_element(recent_.begin(), recent_.end());
  const double spread = *loudest - *quietest;
  if (spread > kSteadySpread || spread < kLeastNoiseSpread) return std::nullopt;
  return *quietest;
}

void PhraseCutter::frame(double energy) {
  if (!heard_any_) quietest_ = kFirstFloor;
  heard_any_ = true;
  quietest_ = energy < quietest_ ? energy : quietest_ + kFloorRise;
  recent_[frames_ % kSteadyFrames] = energy;
  ++frames_;
  const auto end = frames_ * kFrameSamples;
  const auto room = steady_floor();
  const bool found_room = room && *room > quietest_;
  if (found_room) quietest_ = *room;
  if (room) room_ = *room;
  const bool in_room = room_ && quietest_ >= *room_ - kSteadySpread;
  loudest_ = std::max(loudest_, energy);
  const double gain = std::clamp(kWorkingLevel - loudest_, 0.0, kMostGain);
  const double over_floor = quietest_ + (in_room ? kOverSteadyNoise : kOverQuietest);
  const double start_level = std::max(over_floor, kLeastStartLevel - gain);
  noisy_ = in_room && over_floor > kLeastStartLevel - gain;
  const double stop_level = start_level - kHysteresis;
  if (found_room && speaking_) {
    if (speech_loudest_ <= start_level) {
      // None of that speech would have begun over the room's floor: it was
      // the room's noise.
      speaking_ = false;
      spoke_in_phrase_ = spoke_before_;
      speech_end_ = speech_end_before_;
      quiet_run_ = 0;
    } else {
      // The speech gave way to the room: its noise is the pause so far.
      quiet_run_ = 0;
      for (std::size_t back = 1; back < kSteadyFrames && recent_[(frames_ - 1 - back) % kSteadyFrames] < stop_level;
           ++back)
        ++quiet_run_;
      speech_end_ = std::min(speech_end_, (frames_ - kSteadyFrames) * kFrameSamples);
    }
  }
  const auto cut = [this](std::size_t at) {
    cuts_.push_back(at);
    phrase_start_ = at;
    spoke_in_phrase_ = false;
    spoke_before_ = false;
  };
  if (!speaking_) {
    if (energy > start_level) {
      speech_loudest_ = energy;
      spoke_before_ = spoke_in_phrase_;
      speech_end_before_ = speech_end_;
      speaking_ = true;
      spoke_in_phrase_ = true;
      quiet_run_ = 0;
      speech_end_ = end;
    }
  } else if (energy < stop_level) {
    if (++quiet_run_ >= kPauseFrames) {
      speaking_ = false;
      quiet_run_ = 0;
      const auto middle = end - kPauseFrames * kFrameSamples / 2;
      if (middle - phrase_start_ >= kLeastPhraseSamples) cut(middle);
    }
  } else {
    speech_loudest_ = std::max(speech_loudest_, energy);
    // Speech going on past a phrase that ended at its longest is speech
    // of the next.
    spoke_in_phrase_ = true;
    quiet_run_ = 0;
    speech_end_ = end;
  }
  if (spoke_in_phrase_ && end - phrase_start_ >= kMostPhraseSamples) cut(end);
}

}  // namespace velunor::service::recognition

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

void PhraseCutter::frame(double energy) {
  if (!heard_any_) quietest_ = kFirstFloor;
  heard_any_ = true;
  quietest_ = energy < quietest_ ? energy : quietest_ + kFloorRise;
  ++frames_;
  const auto end = frames_ * kFrameSamples;
  loudest_ = std::max(loudest_, energy);
  const double gain = std::clamp(kWorkingLevel - loudest_, 0.0, kMostGain);
  const double start_level = std::max(quietest_ + kOverQuietest, kLeastStartLevel - gain);
  const double stop_level = start_level - kHysteresis;
  const auto cut = [this](std::size_t at) {
    cuts_.push_back(at);
    phrase_start_ = at;
    spoke_in_phrase_ = false;
  };
  if (!speaking_) {
    if (energy > start_level) {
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
    // Speech going on past a phrase that ended at its longest is speech
    // of the next.
    spoke_in_phrase_ = true;
    quiet_run_ = 0;
    speech_end_ = end;
  }
  if (spoke_in_phrase_ && end - phrase_start_ >= kMostPhraseSamples) cut(end);
}

}  // namespace velunor::service::recognition

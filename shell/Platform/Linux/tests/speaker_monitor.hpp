#pragma once

#include <pulse/simple.h>

#include <cstdint>

namespace VelunorPlatform::Linux::tests {

// What the speaker plays, read from its monitor as it plays it.
class SpeakerMonitor {
 public:
  static constexpr unsigned rate = 48000;

  SpeakerMonitor();
  ~SpeakerMonitor();
  SpeakerMonitor(const SpeakerMonitor&) = delete;
  SpeakerMonitor& operator=(const SpeakerMonitor&) = delete;

  bool isOpen() const noexcept { return stream_ != nullptr; }

  // Reads until `seconds` in a row were silent, at most `limit` seconds of
  // what played; answers whether it got there.
  bool fallsSilentFor(double seconds, double limit);

  // Reads up to `seconds` of what played (read as it plays: the count of
  // samples is the limit, nothing waits on a clock); answers whether any
  // sample was not silence.
  bool hearsSoundWithin(double seconds);

 private:
  pa_simple* stream_ = nullptr;
};

}  // namespace VelunorPlatform::Linux::tests

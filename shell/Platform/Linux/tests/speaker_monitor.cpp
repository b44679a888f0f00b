#include "speaker_monitor.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

namespace {

bool audibleSample(std::int16_t sample) { return sample > 64 || sample < -64; }

}  // namespace

SpeakerMonitor::SpeakerMonitor() {
  const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
  // Small fragments: a read answers as soon as a few milliseconds played.
  const pa_buffer_attr attributes{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                  static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), 960};
  const std::string monitor = std::string(testing::DesktopSession::speakerSink) + ".monitor";
  int error = 0;
  stream_ = pa_simple_new(desktop().pulseServer().c_str(), "velunor-tests", PA_STREAM_RECORD, monitor.c_str(),
                          "speaker monitor", &spec, nullptr, &attributes, &error);
}

SpeakerMonitor::~SpeakerMonitor() {
  if (stream_ != nullptr) pa_simple_free(stream_);
}

bool SpeakerMonitor::fallsSilentFor(double seconds, double limit) {
  std::array<std::int16_t, 480> block{};
  const auto needed = static_cast<int>(seconds * rate / block.size());
  const auto blocks = static_cast<int>(limit * rate / block.size());
  int quiet = 0;
  for (int i = 0; i < blocks && quiet < needed; ++i) {
    int error = 0;
    if (pa_simple_read(stream_, block.data(), sizeof(block), &error) < 0) return false;
    quiet = std::ranges::any_of(block, audibleSample) ? 0 : quiet + 1;
  }
  return quiet >= needed;
}

bool SpeakerMonitor::hearsSoundWithin(double seconds) {
  std::array<std::int16_t, 480> block{};
  const auto blocks = static_cast<int>(seconds * rate / block.size());
  for (int i = 0; i < blocks; ++i) {
    int error = 0;
    if (pa_simple_read(stream_, block.data(), sizeof(block), &error) < 0) return false;
    if (std::ranges::any_of(block, audibleSample)) return true;
  }
  return false;
}

}  // namespace VelunorPlatform::Linux::tests

#include <gtest/gtest.h>
#include <pulse/simple.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "VelunorPlatform/Linux/Sounds/theme_system_sounds.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

// What the speaker plays, read from its monitor as it plays it.
class SpeakerMonitor {
 public:
  static constexpr unsigned rate = 48000;

  SpeakerMonitor() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
    // Small fragments: a read answers as soon as a few milliseconds played.
    const pa_buffer_attr attributes{static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1),
                                    static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-1), 960};
    const std::string monitor = std::string(testing::DesktopSession::speakerSink) + ".monitor";
    int error = 0;
    stream_ = pa_simple_new(desktop().pulseServer().c_str(), "velunor-tests", PA_STREAM_RECORD, monitor.c_str(),
                            "speaker monitor", &spec, nullptr, &attributes, &error);
  }
  ~SpeakerMonitor() {
    if (stream_ != nullptr) pa_simple_free(stream_);
  }
  SpeakerMonitor(const SpeakerMonitor&) = delete;
  SpeakerMonitor& operator=(const SpeakerMonitor&) = delete;

  bool isOpen() const noexcept { return stream_ != nullptr; }

  // Reads until `seconds` in a row were silent, at most `limit` seconds of
  // what played; answers whether it got there.
  bool fallsSilentFor(double seconds, double limit) {
    std::array<std::int16_t, 480> block{};
    const auto needed = static_cast<int>(seconds * rate / block.size());
    const auto blocks = static_cast<int>(limit * rate / block.size());
    int quiet = 0;
    for (int i = 0; i < blocks && quiet < needed; ++i) {
      int error = 0;
      if (pa_simple_read(stream_, block.data(), sizeof(block), &error) < 0) return false;
      quiet = std::ranges::any_of(block, loud) ? 0 : quiet + 1;
    }
    return quiet >= needed;
  }

  // Reads up to `seconds` of what played (read as it plays: the count of
  // samples is the limit, nothing waits on a clock); answers whether any
  // sample was not silence.
  bool hearsSoundWithin(double seconds) {
    std::array<std::int16_t, 480> block{};
    const auto blocks = static_cast<int>(seconds * rate / block.size());
    for (int i = 0; i < blocks; ++i) {
      int error = 0;
      if (pa_simple_read(stream_, block.data(), sizeof(block), &error) < 0) return false;
      if (std::ranges::any_of(block, loud)) return true;
    }
    return false;
  }

 private:
  static bool loud(std::int16_t sample) { return sample > 64 || sample < -64; }

  pa_simple* stream_ = nullptr;
};

TEST(ThemeSystemSounds, TheDictationSoundsPlayOnTheSpeakerAndOtherNamesResolveToNone) {
  ThemeSystemSounds sounds;
  EXPECT_EQ(sounds.named("Basso"), nullptr);
  EXPECT_EQ(sounds.named(""), nullptr);
  EXPECT_EQ(sounds.named("tink"), nullptr);

  SpeakerMonitor monitor;
  ASSERT_TRUE(monitor.isOpen());
  for (const auto* name : {"Tink", "Pop"}) {
    SCOPED_TRACE(name);
    // Before each sound the speaker is silent: what is heard next is it.
    ASSERT_TRUE(monitor.fallsSilentFor(0.3, 5));
    const auto sound = sounds.named(name);
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->play());
    EXPECT_TRUE(monitor.hearsSoundWithin(3));
  }
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

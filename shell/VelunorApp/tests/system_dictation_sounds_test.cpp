// The bar's sounds: each names its system sound, is played from the main
// thread after the call has returned, and a name without a sound plays
// nothing.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "VelunorApp/system_dictation_sounds.hpp"
#include "VelunorPlatform/Linux/common/Sounds/theme_system_sounds.hpp"
#include "VelunorPlatform/Simulated/recording_sounds.hpp"

namespace VelunorApp::system_dictation_sounds_test {
namespace {

using VelunorCore::BarSound;
using Names = std::vector<std::string>;

TEST(SystemDictationSounds, EachSoundPlaysItsSystemSoundOnTheMainThreadOnly) {
  const struct {
    const char* name;
    std::set<std::string, std::less<>> known;
    std::vector<BarSound> played;
    Names heard;
  } cases[] = {
      {"start", {"Tink", "Pop"}, {BarSound::start}, {"Tink"}},
      {"stop", {"Tink", "Pop"}, {BarSound::stop}, {"Pop"}},
      {"a dictation", {"Tink", "Pop"}, {BarSound::start, BarSound::stop}, {"Tink", "Pop"}},
      {"stop without its sound", {"Tink"}, {BarSound::start, BarSound::stop}, {"Tink"}},
      {"no sounds at all", {}, {BarSound::start, BarSound::stop}, {}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    VelunorPlatform::MainQueue queue;
    queue.poll();  // this thread is the main thread
    VelunorPlatform::Simulated::RecordingSounds sounds(row.known);
    SystemDictationSounds player(sounds, queue);
    // The core plays from its own thread; the call returns before anything
    // is looked up.
    std::thread([&] {
      for (const auto sound : row.played) player.play(sound);
    }).join();
    EXPECT_EQ(sounds.played(), Names{});
    queue.poll();
    EXPECT_EQ(sounds.played(), row.heard);
  }
}

// On the Linux desktop the system sounds are the sound theme's events: each
// of the bar's sounds must name one there, or the bar would be silent.
TEST(SystemDictationSounds, EachSoundHasAnEventSoundOnTheLinuxDesktop) {
  for (const auto sound : {BarSound::start, BarSound::stop}) {
    const auto name = SystemDictationSounds::soundName(sound);
    EXPECT_TRUE(VelunorPlatform::Linux::ThemeSystemSounds::eventId(name).has_value()) << name;
  }
  EXPECT_NE(VelunorPlatform::Linux::ThemeSystemSounds::eventId(SystemDictationSounds::soundName(BarSound::start)),
            VelunorPlatform::Linux::ThemeSystemSounds::eventId(SystemDictationSounds::soundName(BarSound::stop)));
}

}  // namespace
}  // namespace VelunorApp::system_dictation_sounds_test

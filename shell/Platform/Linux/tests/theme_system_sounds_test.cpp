#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "VelunorPlatform/Linux/common/Sounds/theme_system_sounds.hpp"
#include "speaker_monitor.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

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

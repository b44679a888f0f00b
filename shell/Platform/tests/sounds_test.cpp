// System sounds by name: a known name plays, an unknown one resolves to no
// sound; this machine knows none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Simulated/recording_sounds.hpp"
#include "VelunorPlatform/Sounds/host_system_sounds.hpp"

namespace VelunorPlatform::sounds_test {

TEST(SystemSoundSets, AKnownNamePlaysAndAnUnknownOneResolvesToNoSound) {
  Simulated::RecordingSounds sounds({"Tink"});
  const auto tink = sounds.named("Tink");
  ASSERT_NE(tink, nullptr);
  EXPECT_EQ(sounds.named("Pop"), nullptr);
  EXPECT_TRUE(tink->play());
  EXPECT_TRUE(tink->play());
  sounds.setKnownNames({"Pop"});
  EXPECT_EQ(sounds.named("Tink"), nullptr);
  ASSERT_NE(sounds.named("Pop"), nullptr);
  EXPECT_TRUE(sounds.named("Pop")->play());
  EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Tink", "Tink", "Pop"}));
}

TEST(SystemSoundSets, ASoundOutlivingItsSetPlaysNothing) {
  std::shared_ptr<SystemSound> kept;
  {
    Simulated::RecordingSounds sounds({"Tink"});
    kept = sounds.named("Tink");
  }
  EXPECT_FALSE(kept->play());
}

TEST(SystemSoundSets, ThisMachineResolvesNoName) {
  HostSystemSounds sounds;
  EXPECT_EQ(sounds.named("Tink"), nullptr);
  EXPECT_EQ(sounds.named("Pop"), nullptr);
}

}  // namespace VelunorPlatform::sounds_test

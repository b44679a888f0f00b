// The hold key of a Wayland desktop that lets no application hear a key
// held in another's window: none is heard, and the switches of the session
// bus are followed all the same. Runs in any session with its buses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "VelunorAgent/Linux/wayland/Tap/unoffered_key_input.hpp"
#include "VelunorAgent/Registration/hold_to_talk_registration.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorAgent::Linux::tests {
namespace {

using K = HoldToTalkKey;
using S = RegistrationStatus;

// No key is heard, so the key's status says so; accessibility turned off
// on the session bus makes it untrusted at once all the same (the status
// the lost-access notice follows), each time it is turned off, and once it
// is on again the next look finds that no key is heard.
TEST(UnofferedHoldKey, AccessibilityTurnedOffIsToldAtOnceThoughNoKeyIsHeard) {
  AccessibilitySwitch toolkits;
  ASSERT_TRUE(toolkits.set(true));
  auto registration = HoldToTalkRegistration::create(
      {std::make_shared<Preferences>(std::vector{K(K::f8)}),
       std::make_shared<CheckedAccessibilityPermission>([](bool prompt) { return isAccessibilityTrusted(prompt); }),
       std::make_shared<UnofferedSystemShortcuts>(), std::make_shared<UnofferedKeyTap>(),
       std::make_shared<NoActivations>()},
      nullptr, false);
  registration->sessionChanged(true);
  const S unheard{S::failed{K::f8, RegistrationFailure::tapUnavailable}};
  ASSERT_EQ(registration->status(), unheard);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(toolkits.set(false));
    EXPECT_TRUE(VelunorPlatform::Linux::testing::runMainContextUntil([&] {
      return registration->status() == S{S::untrusted{K::f8}};
    })) << "the registration did not hear that accessibility went off";
    ASSERT_TRUE(toolkits.set(true));
    registration->refresh();
    EXPECT_EQ(registration->status(), unheard);
  }
}

}  // namespace
}  // namespace VelunorAgent::Linux::tests

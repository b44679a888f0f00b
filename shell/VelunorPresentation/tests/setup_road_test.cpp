// The first pages of the setup window over the setup screen of a test core,
// as the user goes through them: the core's client talks to a scripted
// control API on loopback and the e-mail code is answered by the sign-in
// service of the binding's test tree. Every intent the core hears is one a
// view sent when the test pressed, typed or hit Return in the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelunorPresentation/setup_section.hpp"
#include "setup_window_road.hpp"

namespace VelunorPresentation::setup_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;
using namespace VelunorCore::testing::screens;

struct SetupRoad : Testing::SetupWindowRoad {
  void SetUp() override {
    core = served();
    ASSERT_TRUE(core);
    screen = made(core);
    ASSERT_TRUE(screen);
    open([&] { return SetupSection::make(main.queue, screen, nullptr); });
  }

  std::optional<SetupSignInScreen> subScreen() {
    return main.run([&]() -> std::optional<SetupSignInScreen> {
      const auto* page = signInPage(section->state());
      if (!page) return std::nullopt;
      return page->screen;
    });
  }

  std::shared_ptr<Core> core;
  std::shared_ptr<SetupScreen> screen;
};

TEST_F(SetupRoad, FromTheWelcomePageByEmailCodeAndEnrolmentToTheChosenProfession) {
  // Welcome: the e-mail choice opens the address field, which has the caret.
  ASSERT_TRUE(press("setup.signIn.email"));
  ASSERT_TRUE(type("setup.signIn.address", "ada@example.com"));
  EXPECT_TRUE(focusedOn("setup.signIn.address"));
  ASSERT_TRUE(main.run([&] { return window->key({"return"}); }));
  ASSERT_TRUE(log->waitFor("identity.startEmailCode"));
  EXPECT_EQ(signIn->addresses(), std::vector<std::string>{"ada@example.com"});
  signIn->sendCode();

  // The code, the rest of it pasted with a space; the core keeps the digits.
  ASSERT_TRUE(shows("setup.signIn.code"));
  EXPECT_TRUE(focusedOn("setup.signIn.code"));
  ASSERT_TRUE(main.run([&] { return window->key({"1"}); }));
  ASSERT_TRUE(changes.waitUntil([&] {
    const auto* page = signInPage(section->state());
    return page && page->code && page->code->digits == "1";
  }));
  ASSERT_TRUE(type("setup.signIn.code", "123 456"));
  ASSERT_TRUE(log->waitFor("identity.verifyEmailCode"));
  EXPECT_EQ(signIn->codes(), std::vector<std::string>{"123456"});
  signIn->acceptCode();

  // This computer is offered for approval; adding it enrols the device.
  ASSERT_TRUE(press("setup.signIn.addThisMac"));
  ASSERT_TRUE(shows("setup.profession.vet"));
  EXPECT_EQ(api.count("POST", "/v1/devices/enroll"), 1U);
  EXPECT_EQ(subScreen(), std::nullopt) << "the sign-in page has gone";

  // The profession: the chosen row comes back chosen, and Continue stores it.
  ASSERT_TRUE(press("setup.profession.vet"));
  ASSERT_TRUE(changes.waitUntil([&] {
    const auto& traits = probe->find("setup.profession.vet").node.modifiers.accessibilityTraits;
    return std::ranges::find(traits, Views::AccessibilityTrait::selected) != traits.end();
  }));
  ASSERT_TRUE(press("setup.profession.continue"));
  ASSERT_TRUE(changes.waitUntil([&] {
    return std::holds_alternative<SetupPage::microphone>(section->state().page.value);
  })) << main.run([&] { return described(section->state()); });
  EXPECT_EQ(api.count("PATCH", "/v1/preferences"), 1U);
}

}  // namespace
}  // namespace VelunorPresentation::setup_road_test

// The closing page of the setup window over the setup screen of a test core
// walked there as the first run goes, with the practice field shown to the
// simulated desktop: what a client writes into the field is the section's
// practice text, and Return in the field starts using the system.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPresentation/setup_section.hpp"
#include "setup_window_road.hpp"

namespace VelunorPresentation::completion_road_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorCore;
using namespace VelunorCore::testing::screens;

struct CompletionRoad : Testing::SetupWindowRoad {
  void SetUp() override {
    core = served();
    ASSERT_TRUE(core);
    screen = made(core);
    ASSERT_TRUE(screen);
    pulling = pulledFrom(screen);
    main.run([&] { world = std::make_unique<VelunorPlatform::Simulated::World>(main.queue); });
    open([&] { return SetupSection::make(main.queue, screen, nullptr); }, &world->ownAccessibility());
  }
  void TearDown() override {
    // The window's elements are the world's until the window goes.
    main.run([&] {
      probe.reset();
      window.reset();
      world.reset();
    });
    SetupWindowRoad::TearDown();
  }

  // A client's write at the selection of the field the desktop's focus is
  // on, as the message reaches it.
  bool writeIntoFocusedField(std::u16string text) {
    auto* front = world->frontmost();
    auto* field = front ? front->focusedElement() : nullptr;
    if (field == nullptr) return false;
    const auto reached = world->reach(world->handle(*field));
    return reached && *reached && (*reached)->writeSelectedText(std::move(text)).has_value();
  }

  std::shared_ptr<Core> core;
  std::shared_ptr<SetupScreen> screen;
  std::shared_ptr<VelunorCore::testing::screens::SetupStore> pulling;
  std::unique_ptr<VelunorPlatform::Simulated::World> world;
};

TEST_F(CompletionRoad, AWriteIntoThePracticeFieldIsItsTextAndReturnStartsUsingTheSystem) {
  walkToAccessibility(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  comeBackTrusted(*pulling);
  ASSERT_FALSE(HasFatalFailure());
  const auto listed = VelunorCore::testing::screens::shortcutPage(pulling->pulled().back().state)->keys;
  ASSERT_FALSE(listed.empty());
  ASSERT_TRUE(ServedSetup::press(*screen, *pulling, listed[0].id));
  ASSERT_TRUE(ServedSetup::press(*screen, *pulling, "setup.shortcut.continue"));
  ASSERT_TRUE(ServedSetup::press(*screen, *pulling, "setup.privacy.finish"));

  // The closing page opens with the practice field holding the focus.
  ASSERT_TRUE(changes.waitUntil([&] { return probe->exists("setup.firstDictation.field"); }))
      << main.run([&] { return described(section->state()); });
  main.run([&] { probe->settle(); });
  EXPECT_TRUE(
      main.run([&] { return window->focusedIdentity() == probe->find("setup.firstDictation.field").identity; }));

  // A client writes at the caret of the own window's focused field.
  EXPECT_TRUE(main.run([&] {
    world->user().focus(world->own());
    return writeIntoFocusedField(u"Hello from the practice field");
  }));
  EXPECT_EQ(main.run([&] { return section->practiceText(); }), "Hello from the practice field");

  // Return in the field starts using the system: setup is complete.
  ASSERT_TRUE(main.run([&] { return window->key({"return", 0}); }));
  ASSERT_TRUE(log->waitFor("signal 5"));
  EXPECT_TRUE(screen->setupCompleted());
  EXPECT_EQ(main.run([&] { return section->practiceText(); }), "Hello from the practice field");
}

}  // namespace
}  // namespace VelunorPresentation::completion_road_test

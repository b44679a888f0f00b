// What the shell holds of the setup screen's core objects gives back
// exactly its own reference: the screen's wrapper, the activations, the
// held-key report and the recording sink the ports were handed, and each
// of two sheets fetched while one recording is open. The counts are the
// core's own, read through a clone given back at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "policy/open_policy.h"
#include "screens/setup_fixture.hpp"

namespace VelunorCore::testing::screens::setup_releases {
namespace {

using Free = void (*)(std::uint64_t, CoreCallStatus*);

template <class Wrapper>
std::int64_t references(const Wrapper& wrapper, Free free) {
  const auto handle = wrapper.boundaryCloneHandle();
  const auto count = velunor_test_object_references(handle) - 1;
  CoreCallStatus freed{};
  free(handle, &freed);
  return count;
}

// A wrapper of its own over the object the port keeps, to read the count
// after the port let go.
template <class Wrapper>
std::shared_ptr<Wrapper> probeOf(const std::shared_ptr<Wrapper>& kept) {
  return Wrapper::unsafeFromHandle(kept->boundaryCloneHandle());
}

TEST_F(ServedSetup, EachCoreObjectTheShellHoldsGivesBackExactlyItsOwnReference) {
  const auto core = served();
  ASSERT_TRUE(core);
  const auto screen = made(core);
  ASSERT_TRUE(screen);
  const auto pulling = pulledFrom(screen);

  // The screen: a second wrapper over a clone holds one reference more and
  // gives back exactly that one.
  const auto screenHeld = references(*screen, velunor_ffi_fn_free_setupscreen);
  {
    const auto again = SetupScreen::unsafeFromHandle(screen->boundaryCloneHandle());
    EXPECT_EQ(references(*screen, velunor_ffi_fn_free_setupscreen), screenHeld + 1);
    EXPECT_EQ(again->setupCompleted(), screen->setupCompleted()) << "the same screen";
  }
  EXPECT_EQ(references(*screen, velunor_ffi_fn_free_setupscreen), screenHeld);

  // The activations, kept by the trust prompt while it observes and let go
  // at its stop.
  walkToAccessibility(*screen, *pulling);
  ASSERT_FALSE(HasFatalFailure());
  const auto activations = main.run([&] { return probeOf(trust->listener()); });
  const auto activationsHeld = references(*activations, velunor_ffi_fn_free_appactivations);
  comeBackTrusted(*pulling);
  ASSERT_FALSE(HasFatalFailure());
  main.run([] {});
  EXPECT_EQ(references(*activations, velunor_ffi_fn_free_appactivations), activationsHeld - 1);

  // The held-key report, kept from the key watch's start to its stop.
  ASSERT_TRUE(log->waitFor("start"));
  const auto report = main.run([&] { return probeOf(keys->report()); });
  const auto reportHeld = references(*report, velunor_ffi_fn_free_heldkeyreport);

  // Two sheets fetched while one recording is open: two wrappers, each
  // giving back one reference.
  ASSERT_TRUE(press(*screen, *pulling, "setup.shortcut.setYourOwn"));
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = shortcutPage(state);
    return page && page->recording;
  }));
  auto first = screen->recordingSheet();
  auto second = screen->recordingSheet();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->get(), second->get());
  const auto firstHeld = references(**first, velunor_ffi_fn_free_keyrecordingscreen);
  const auto secondProbe = probeOf(*second);
  const auto secondHeld = references(*secondProbe, velunor_ffi_fn_free_keyrecordingscreen);
  second.reset();
  EXPECT_EQ(references(*secondProbe, velunor_ffi_fn_free_keyrecordingscreen), secondHeld - 1);
  EXPECT_EQ(references(**first, velunor_ffi_fn_free_keyrecordingscreen), firstHeld) << "the other sheet keeps its own";

  // The recording sink, kept from `listen` to `finished`.
  ASSERT_TRUE(log->waitFor("listen"));
  const auto sink = main.run([&] { return probeOf(keys->sink()); });
  const auto sinkHeld = references(*sink, velunor_ffi_fn_free_keyrecordingsink);
  (*first)->send(KeyRecordingIntent::cancel);
  ASSERT_TRUE(log->waitFor("finished"));
  main.run([] {});
  EXPECT_EQ(references(*sink, velunor_ffi_fn_free_keyrecordingsink), sinkHeld - 1);
  EXPECT_FALSE(sink->isActive()) << "the cancelled recording takes no keys";

  // Leaving the page stops the key watch, which lets go of the report.
  ASSERT_TRUE(pulling->waitUntil([](const SetupScreenState& state) {
    const auto* page = shortcutPage(state);
    return page && !page->recording && page->next && page->next->enabled;
  }));
  ASSERT_TRUE(press(*screen, *pulling, "setup.shortcut.continue"));
  ASSERT_TRUE(log->waitFor("stop"));
  main.run([] {});
  EXPECT_EQ(references(*report, velunor_ffi_fn_free_heldkeyreport), reportHeld - 1);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::setup_releases

// Level metering and the microphone choice through the binding: the spoken
// level, the slots of the picker's interfaces with a handle never issued,
// the picker's road from entering to leaving with buffers fed from the
// meter's own thread, a buffer call that allocates nothing on the shell's
// side, and an access request's reply answered twice.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/settings_and_setup_screens_objects.hpp"
#include "counting_allocator.hpp"
#include "run_awaitable.hpp"
#include "screen_ports/microphone_ports.hpp"
#include "screens/caught_entries.hpp"
#include "screens/screen_fixture.hpp"
#include "test_buffers.hpp"

namespace VelunorCore::testing::screens::level_metering {
namespace {

using Intent = MicrophoneInputsIntent;

TEST(MeterSpeechFunction, TheLevelIsSpokenByTheFirstBandItIsBelow) {
  struct Row {
    float level;
    const char* value;
  };
  const std::vector<Row> rows{
      {0.049F, "Nothing heard"},
      {0.7F, "Loud"},
      {std::numeric_limits<float>::quiet_NaN(), "Loud"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.level);
    EXPECT_EQ(microphoneMeterSpeech(row.level), (MeterSpeech{"Level", row.value}));
  }
}

// A slot's outcome as "code description"; the out value is checked apart.
std::string outcome(CoreCallStatus& status) {
  if (status.code == 0) return "0";
  return std::to_string(status.code) + " " + liftString(status.error_buf);
}

TEST(PickerSlots, AHandleNeverIssuedLeavesTheOutValueAndReportsStaleness) {
  const std::string stale =
      "2 " + std::string(BoundaryInternalError(BoundaryInternalError::Kind::unexpectedStaleHandle).what());
  const auto log = std::make_shared<CallLog>();
  const auto meterHandle =
      BoundaryConverter<std::shared_ptr<LevelMeter>>::lower(std::make_shared<FeedingLevelMeter>(log));
  const auto observerHandle =
      BoundaryConverter<std::shared_ptr<LevelObserver>>::lower(std::make_shared<RecordingLevels>());
  const auto choiceHandle =
      BoundaryConverter<std::shared_ptr<MicrophoneChoice>>::lower(std::make_shared<MemoryMicrophoneChoice>(log));
  // Never issued by any table.
  const std::uint64_t never = 0x7ffffff1;
  constexpr std::int8_t kUntouched = 42;
  const CoreBuffer untouchedBuffer{7, 0, nullptr};
  struct Row {
    const char* slot;
    std::function<std::string()> call;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"LevelMeter.stop",
       [&] {
         CoreCallStatus status{};
         std::int8_t out = kUntouched;
         levelMeterTable().stop(never, &out, &status);
         EXPECT_EQ(out, kUntouched);
         return outcome(status);
       },
       stale},
      {"LevelObserver.level",
       [&] {
         CoreCallStatus status{};
         std::int8_t out = kUntouched;
         levelObserverTable().level(never, 0.5F, &out, &status);
         EXPECT_EQ(out, kUntouched);
         return outcome(status);
       },
       stale},
      {"MicrophoneChoice.chosenInput",
       [&] {
         CoreCallStatus status{};
         CoreBuffer out = untouchedBuffer;
         microphoneChoiceTable().chosen_input(never, &out, &status);
         EXPECT_EQ(out.capacity, untouchedBuffer.capacity);
         EXPECT_EQ(out.data, nullptr);
         return outcome(status);
       },
       stale},
      {"MicrophoneChoice.switchBack",
       [&] {
         CoreCallStatus status{};
         std::int8_t out = kUntouched;
         microphoneChoiceTable().switch_back(never, &out, &status);
         EXPECT_EQ(out, kUntouched);
         return outcome(status);
       },
       stale},
      {"MicrophoneChoice.choose",
       [&] {
         CoreCallStatus status{};
         std::int8_t out = kUntouched;
         // Some "built-in".
         microphoneChoiceTable().choose(never, coreBytes({1, 0, 0, 0, 8, 'b', 'u', 'i', 'l', 't', '-', 'i', 'n'}), &out,
                                        &status);
         EXPECT_EQ(out, kUntouched);
         return outcome(status);
       },
       stale},
      // An issued handle with an argument that does not read fails the same
      // way and stores nothing.
      {"MicrophoneChoice.choose unread",
       [&] {
         CoreCallStatus status{};
         std::int8_t out = kUntouched;
         microphoneChoiceTable().choose(choiceHandle, coreBytes({2}), &out, &status);
         EXPECT_EQ(out, kUntouched);
         return outcome(status);
       },
       "2 Unexpected optional tag"},
  };
  for (const auto& row : rows) {
    const auto described = row.call();
    EXPECT_TRUE(described.starts_with(row.expected)) << row.slot << ": " << described;
  }
  // Slot 0 with such a handle does nothing.
  levelMeterTable().free(never);
  levelObserverTable().free(never);
  microphoneChoiceTable().free(never);
  EXPECT_TRUE(log->methods().empty()) << "no port was called";
  levelMeterTable().free(meterHandle);
  levelObserverTable().free(observerHandle);
  microphoneChoiceTable().free(choiceHandle);
}

// The picker's ports with the feeding meter; the rest are the screen
// shell's.
struct MeteredPicker {
  MicrophoneInputsPorts ports() const {
    auto bundle = shell.microphone();
    bundle.meter = meter;
    bundle.choice = choice;
    bundle.levels = levels;
    return bundle;
  }

  const ScreenShell& shell;
  std::shared_ptr<FeedingLevelMeter> meter = std::make_shared<FeedingLevelMeter>(shell.log);
  std::shared_ptr<MemoryMicrophoneChoice> choice = std::make_shared<MemoryMicrophoneChoice>(shell.log);
  std::shared_ptr<RecordingLevels> levels = std::make_shared<RecordingLevels>();
};

// 1600 frames at 48 kHz: one pacing interval of audio.
constexpr std::uint32_t kInterval = 1600;
constexpr double kRate = 48'000.0;

TEST_F(ScreenCore, ThePickersRoadFromEnterThroughLevelsToLeave) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const MeteredPicker picker{screens};
  const auto screen = core->microphoneInputsScreen(MicrophoneInputsHost::settings, picker.ports());
  ASSERT_TRUE(screen);
  const auto seen = observed(*screen);
  EXPECT_FALSE((*screen)->state().metering);

  (*screen)->send(Intent{Intent::enter{}});
  ASSERT_TRUE(screens.log->waitFor("meter.start built-in"));
  ASSERT_TRUE(seen->waitUntil([&] { return (*screen)->state().metering; }));
  // A buffer of no frames is ignored: had it raised the held level, the
  // quiet interval after it would show the level falling from 1, not 0.
  const auto before = picker.levels->levels().size();
  ASSERT_TRUE(picker.meter->feed({{1.0F, 0, kRate}, {0.0F, kInterval, kRate}}));
  ASSERT_TRUE(picker.levels->waitUntil([&](const auto& shown) { return shown.size() > before; }));
  EXPECT_EQ(picker.levels->levels()[before], 0.0F);
  // A full-scale interval is level 1.
  ASSERT_TRUE(picker.meter->feed({{1.0F, kInterval, kRate}}));
  ASSERT_TRUE(picker.levels->waitUntil([](const auto& shown) { return !shown.empty() && shown.back() == 1.0F; }));

  // A choice is stored through the shell's port.
  (*screen)->send(Intent{Intent::select{MicrophonePick{MicrophonePick::input{"built-in"}}}});
  ASSERT_TRUE(screens.log->waitFor("choose built-in"));
  EXPECT_EQ(picker.choice->chosenInput(), std::optional<std::string>("built-in"));
  EXPECT_TRUE(seen->waitUntil(
      [&] { return (*screen)->state().selection == MicrophonePick{MicrophonePick::input{"built-in"}}; }));

  // Leaving stops the run; a buffer that still reaches the old sink shows
  // nothing.
  const auto stale = picker.meter->sink();
  ASSERT_TRUE(stale);
  const auto started = screens.log->of("meter.start built-in").size();
  const auto stops = screens.log->of("meter.stop").size();
  (*screen)->send(Intent{Intent::leave{}});
  ASSERT_TRUE(screens.log->waitFor("meter.stop", stops + 1));
  // Leaving also closes the gate, which lets the shown level fall to silence
  // once; the stop runs on its own and can come first.
  ASSERT_TRUE(picker.levels->waitUntil([](const auto& shown) { return !shown.empty() && shown.back() == 0.0F; }));
  EXPECT_FALSE(picker.meter->feed({{1.0F, kInterval, kRate}})) << "no run is current";
  const auto shown = picker.levels->levels().size();
  stale->buffer(0.0F, kInterval, kRate);
  // Entering again starts a new run, after the stale buffer was handled.
  (*screen)->send(Intent{Intent::enter{}});
  ASSERT_TRUE(screens.log->waitFor("meter.start built-in", started + 1));
  EXPECT_EQ(picker.levels->levels().size(), shown) << "the stopped run's sink published nothing";
  (*screen)->send(Intent{Intent::leave{}});
  run(core->shutdownCompleted());
}

// The scope of the test thread's counting, for the level sink's entries.
::velunor::ffi::testing::Counting* counting = nullptr;
std::size_t counted() { return counting->requests(); }

TEST_F(ScreenCore, ABufferCallAllocatesNothingOnTheShellsSide) {
  const auto core = clientless();
  ASSERT_TRUE(core);
  const MeteredPicker picker{screens};
  const auto screen = core->microphoneInputsScreen(MicrophoneInputsHost::setup, picker.ports());
  ASSERT_TRUE(screen);
  (*screen)->send(Intent{Intent::enter{}});
  ASSERT_TRUE(screens.log->waitFor("meter.start built-in"));
  const auto sink = picker.meter->sink();
  ASSERT_TRUE(sink);
  sink->buffer(0.25F, 480, kRate);

  std::size_t total = 0;
  std::size_t inCore = 0;
  {
    ::velunor::ffi::testing::Counting scope;
    counting = &scope;
    countCoreAllocations(&counted);
    sink->buffer(0.25F, 480, kRate);
    sink->buffer(0.5F, kInterval, kRate);
    inCore = coreAllocations();
    total = scope.requests();
    // The count sees what this thread allocates.
    const auto probe = std::make_unique<int>(1);
    EXPECT_EQ(scope.requests(), total + 1);
    countCoreAllocations(nullptr);
    counting = nullptr;
  }
  EXPECT_EQ(total - inCore, 0U) << total << " allocations, " << inCore << " of them in the core";
  (*screen)->send(Intent{Intent::leave{}});
  run(core->shutdownCompleted());
}

bool granted(const SetupScreenState& state) {
  const auto* page = std::get_if<SetupPage::microphone>(&state.page.value);
  return page != nullptr && page->page.screen == SetupMicrophoneScreen::granted;
}

// Microphone access not yet decided, until the test says otherwise; the
// application trusted.
class UndecidedStatus final : public PermissionStatus {
 public:
  MicrophoneAuthorization microphoneAuthorization() override { return microphone.load(); }
  AccessibilityTrust accessibilityTrust() override { return AccessibilityTrust::trusted; }

  std::atomic<MicrophoneAuthorization> microphone{MicrophoneAuthorization::notDetermined};
};

TEST_F(ScreenCore, AnAccessReplyDeliversItsFirstAnswerOnly) {
  // The setup reads the status through the screens' services.
  auto services = screens.services();
  const auto status = std::make_shared<UndecidedStatus>();
  services.permissions = status;
  auto made = Core::withoutClient(CopyPlatform::macos, CoreLinks{}, std::nullopt, services);
  ASSERT_TRUE(made);
  const auto core = kept(std::move(*made));
  const auto permission = std::make_shared<AskedPermission>(screens.log);
  auto ports = screens.setup(identity);
  ports.microphone = permission;
  const auto setup = core->setupScreen({SetupStepKind::microphone}, ports);
  ASSERT_TRUE(setup);
  const auto seen = observed(*setup);
  ASSERT_TRUE(seen->waitUntil([&] {
    return std::holds_alternative<SetupPage::microphone>((*setup)->state().page.value);
  })) << "page "
      << (*setup)->state().page.value.index();
  (*setup)->send(SetupScreenIntent{SetupScreenIntent::microphone{SetupMicrophoneIntent::allow}});
  ASSERT_TRUE(screens.log->waitFor("permission.request"));
  ASSERT_EQ(permission->replies.count(), 1U);
  const auto reply = permission->replies.latest();
  EXPECT_FALSE(reply->isCancelled());
  // The system granted access: the status the page reads from now on.
  permission->answer = MicrophoneAuthorization::authorized;
  status->microphone = MicrophoneAuthorization::authorized;
  reply->finish(MicrophoneAuthorization::authorized);
  EXPECT_TRUE(reply->isCancelled());
  reply->finish(MicrophoneAuthorization::denied);
  EXPECT_TRUE(reply->isCancelled());
  EXPECT_TRUE(seen->waitUntil([&] { return granted((*setup)->state()); }));
  permission->replies.release();
  run(core->shutdownCompleted());
}

}  // namespace
}  // namespace VelunorCore::testing::screens::level_metering

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <string>

#include "VelunorAgent/Microphone/control_format_scalars.hpp"
#include "VelunorAgent/Microphone/microphone_inputs.hpp"
#include "VelunorAgent/Microphone/microphone_permission.hpp"
#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "audio_fixtures.hpp"

namespace VelunorAgent::testing {
namespace {

namespace Platform = VelunorPlatform;
using Platform::RecordingAccess;
using Platform::Simulated::AudioDeviceFacts;
using Platform::Simulated::AudioSystem;
using Platform::Simulated::ManualHostClock;

TEST(MicrophoneInputID, ChecksLengthAndCharacters) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"BuiltInMicrophoneDevice", true},
      {"", false},
      {std::string(512, 'a'), true},
      {std::string(513, 'a'), false},
      {std::string(511, 'a') + "\xC3\xA9", false},                         // 513 bytes
      {std::string(255, 'a') + "\xC3\xA9" + std::string(255, 'a'), true},  // 512 bytes with a two-byte scalar
      {"usb\xE2\x80\x8D"
       "mic",
       false},                                 // zero-width joiner (Cf)
      {"usb\tmic", false},                     // tab (Cc)
      {"usb\xC2\x85mic", false},               // next line (Cc)
      {"caf\xC3\xA9-\xF0\x9F\x8E\xA4", true},  // é and a microphone emoji
      {"bad\xC3", false},                      // not UTF-8
      {"\xED\xA0\x80", false},                 // an encoded surrogate
  };
  for (const auto& row : cases) {
    const auto id = MicrophoneInputID::checked(row.text);
    EXPECT_EQ(id.has_value(), row.accepted) << row.text.size() << " bytes: " << row.text.substr(0, 24);
    if (id) {
      EXPECT_EQ(id->rawValue(), row.text);
    }
  }
}

TEST(ControlFormatScalars, AgreeWithTheCharacterDatabaseOnEveryScalar) {
  for (char32_t scalar = 0; scalar <= 0x10FFFF; ++scalar) {
    if (scalar >= 0xD800 && scalar <= 0xDFFF) continue;
    const auto category = u_charType(static_cast<UChar32>(scalar));
    const bool expected = category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
    ASSERT_EQ(isControlOrFormat(scalar), expected) << std::hex << static_cast<std::uint32_t>(scalar);
  }
}

TEST(MicrophoneInputList, KeepsTheFirstOfEachIdSortsAndChecksTheDefault) {
  const MicrophoneInput zeta{inputID("z"), "Zeta", true};
  const MicrophoneInput beta{inputID("b"), "Beta", false};
  const MicrophoneInput alpha{inputID("a"), "Alpha", false};
  const MicrophoneInput alphaAgain{inputID("a"), "Alpha copy", false};
  const MicrophoneInput twinOne{inputID("twin-2"), "Twin", false};
  const MicrophoneInput twinTwo{inputID("twin-1"), "Twin", false};
  const MicrophoneInput accented{inputID("e"),
                                 "\xC3\x89"
                                 "cho",
                                 false};  // É sorts after ASCII

  const MicrophoneInputList list({beta, alpha, accented, twinOne, zeta, alphaAgain, twinTwo}, inputID("twin-1"));
  EXPECT_EQ(list.inputs(), (std::vector<MicrophoneInput>{zeta, alpha, beta, twinTwo, twinOne, accented}));
  EXPECT_EQ(list.systemDefault(), inputID("twin-1"));
  ASSERT_NE(list.input(inputID("a")), nullptr);
  EXPECT_EQ(list.input(inputID("a"))->name, "Alpha");
  EXPECT_EQ(list.input(inputID("missing")), nullptr);

  EXPECT_EQ(MicrophoneInputList({alpha}, inputID("z")).systemDefault(), std::nullopt);
  EXPECT_EQ(MicrophoneInputList(), MicrophoneInputList({}, std::nullopt));
  EXPECT_EQ(std::hash<MicrophoneInputList>{}(list),
            std::hash<MicrophoneInputList>{}(MicrophoneInputList(list.inputs(), list.systemDefault())));
}

// The simulated audio system's devices; the test's thread is the main
// thread.
class Inputs : public ::testing::Test {
 protected:
  Inputs() { queue_.poll(); }

  void add(std::string uid, std::string name, Platform::Simulated::AudioTransport transport) {
    audio_.addDevice({std::move(uid), std::move(name), transport, 48000, 1});
  }

  Platform::MainQueue queue_;
  ManualHostClock clock_;
  AudioSystem audio_{queue_, clock_};
};

TEST_F(Inputs, DiscoveryListsTheUsableDevicesInInputOrder) {
  using Platform::Simulated::AudioTransport::builtIn;
  using Platform::Simulated::AudioTransport::usb;
  add("beta-uid", "Beta", usb);
  add("zeta-uid", "Zeta", builtIn);
  add("", "Nameless", usb);
  add(std::string(513, 'x'), "Long", usb);
  add("joined\xE2\x80\x8Duid", "Joined", usb);
  add("alpha-uid", "Alpha", usb);
  add("alpha-uid", "Alpha twin", usb);
  add(std::string(512, 'y'), "Longest", usb);
  audio_.setDefaultInput("not-listed");
  const auto list = SystemMicrophoneInputs(audio_.sources()).available();
  EXPECT_EQ(list.inputs(), (std::vector<MicrophoneInput>{{inputID("zeta-uid"), "Zeta", true},
                                                         {inputID("alpha-uid"), "Alpha", false},
                                                         {inputID("beta-uid"), "Beta", false},
                                                         {inputID(std::string(512, 'y')), "Longest", false}}));
  EXPECT_EQ(list.systemDefault(), std::nullopt);

  audio_.setDefaultInput("beta-uid");
  EXPECT_EQ(SystemMicrophoneInputs::discover(audio_.sources()).systemDefault(), inputID("beta-uid"));
  audio_.setDefaultInput("joined\xE2\x80\x8Duid");
  EXPECT_EQ(SystemMicrophoneInputs::discover(audio_.sources()).systemDefault(), std::nullopt);
}

TEST_F(Inputs, StartObservesOnceAndStopEndsItForEveryCopy) {
  SystemMicrophoneInputs inputs(audio_.sources());
  int changes = 0;
  inputs.start([&] { ++changes; });
  inputs.start([&] { changes += 100; });
  EXPECT_EQ(audio_.sourceWatchers(), 1u);

  auto& device = audio_.addDevice({"usb-uid", "USB", Platform::Simulated::AudioTransport::usb, 48000, 1});
  device.unplug();
  audio_.drainNotifications();
  queue_.poll();
  EXPECT_EQ(changes, 2);

  SystemMicrophoneInputs copy = inputs;
  copy.stop();
  EXPECT_EQ(audio_.sourceWatchers(), 0u);
  inputs.stop();
  audio_.addDevice({"other-uid", "Other", Platform::Simulated::AudioTransport::usb, 48000, 1});
  audio_.drainNotifications();
  queue_.poll();
  EXPECT_EQ(changes, 2);
}

TEST(MicrophonePermission, MapsTheSoundServersAnswers) {
  const struct {
    RecordingAccess access;
    MicrophoneAuthorization authorization;
  } cases[] = {
      {RecordingAccess::pending, MicrophoneAuthorization::notDetermined},
      {RecordingAccess::noServer, MicrophoneAuthorization::restricted},
      {RecordingAccess::refused, MicrophoneAuthorization::denied},
      {RecordingAccess::allowed, MicrophoneAuthorization::authorized},
  };
  for (const auto& row : cases) {
    SystemMicrophonePermission permission([&] { return row.access; },
                                          []() -> boost::asio::awaitable<void> { co_return; });
    EXPECT_EQ(permission.status(), row.authorization) << static_cast<int>(row.access);
  }
}

class Permission : public Inputs {
 protected:
  MicrophoneAuthorization request() {
    SystemMicrophonePermission permission(audio_.sources());
    std::optional<MicrophoneAuthorization> answer;
    boost::asio::co_spawn(Platform::mainExecutor(queue_), permission.request(),
                          [&](std::exception_ptr error, MicrophoneAuthorization authorization) {
                            EXPECT_FALSE(error);
                            answer = authorization;
                            queue_.stop();
                          });
    queue_.run();
    return *answer;
  }
};

TEST_F(Permission, WaitsOnlyWhilePendingOrWithoutAServerAndAnswersTheAccessReadAfresh) {
  const struct {
    RecordingAccess before;
    RecordingAccess settled;
    MicrophoneAuthorization answer;
    std::size_t waits;
  } cases[] = {
      {RecordingAccess::refused, RecordingAccess::allowed, MicrophoneAuthorization::denied, 0},
      // A server started since the last look is found by asking again.
      {RecordingAccess::noServer, RecordingAccess::allowed, MicrophoneAuthorization::authorized, 1},
      {RecordingAccess::noServer, RecordingAccess::noServer, MicrophoneAuthorization::restricted, 1},
      {RecordingAccess::allowed, RecordingAccess::refused, MicrophoneAuthorization::authorized, 0},
      {RecordingAccess::pending, RecordingAccess::allowed, MicrophoneAuthorization::authorized, 1},
      {RecordingAccess::pending, RecordingAccess::refused, MicrophoneAuthorization::denied, 1},
  };
  std::size_t waits = 0;
  for (const auto& row : cases) {
    audio_.setAccess(row.before);
    audio_.settleAccessAs(row.settled);
    EXPECT_EQ(request(), row.answer) << static_cast<int>(row.before) << " then " << static_cast<int>(row.settled);
    waits += row.waits;
    EXPECT_EQ(audio_.settledAccesses(), waits);
  }
  EXPECT_EQ(SystemMicrophonePermission(audio_.sources()).status(), MicrophoneAuthorization::denied);
}

}  // namespace
}  // namespace VelunorAgent::testing

// The microphone inputs screen's records as they cross: the intents and
// hosts the shell writes, the state and notice it reads, the cases and tags
// it refuses, and the ports bundle, whose every shell port enters its table
// anew each time it is written.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/microphone_ports_converters.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/screen_shared_converters.hpp"
#include "VelunorCore/generated/settings_ports_converters.hpp"
#include "held_ports.hpp"
#include "screen_ports/screen_ports.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore::testing::screens::microphone_records {
namespace {

using Intent = MicrophoneInputsIntent;

TEST(MicrophoneRecords, IntentsAndHostsAreWrittenAsTheirCaseNumbersAndPayloads) {
  struct Row {
    const char* name;
    Bytes written;
    Bytes expected;
  };
  const std::vector<Row> rows{
      {"enter", written(Intent{Intent::enter{}}), {0, 0, 0, 1}},
      {"openMicrophoneSettings", written(Intent{Intent::openMicrophoneSettings{}}), {0, 0, 0, 7}},
      {"select systemDefault",
       written(Intent{Intent::select{MicrophonePick{MicrophonePick::systemDefault{}}}}),
       {0, 0, 0, 5, 0, 0, 0, 1}},
      {"select input",
       written(Intent{Intent::select{MicrophonePick{MicrophonePick::input{"abc"}}}}),
       {0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 3, 'a', 'b', 'c'}},
      {"host settings", written(MicrophoneInputsHost::settings), {0, 0, 0, 1}},
      {"host setup", written(MicrophoneInputsHost::setup), {0, 0, 0, 2}},
  };
  for (const auto& row : rows) EXPECT_EQ(row.written, row.expected) << row.name;
}

TEST(MicrophoneRecords, NoticesAndAnEmptyListReadAsTheCoreWritesThem) {
  // Without a control: the message and one 0 byte.
  expectGolden(MicrophoneInputNotice{"No microphone is connected.", std::nullopt},
               bytes({text("No microphone is connected."), {0}}));
  // With one: the byte 1 and the six control fields.
  expectGolden(
      MicrophoneInputNotice{
          "Your chosen microphone isn't connected.",
          MicrophoneInputControl{"microphone.input.notice.useDefault", "Use the system default",
                                 ControlRole{ControlRole::secondary{}},
                                 Intent{Intent::select{MicrophonePick{MicrophonePick::systemDefault{}}}}, true, false}},
      bytes({text("Your chosen microphone isn't connected."),
             {1},
             text("microphone.input.notice.useDefault"),
             text("Use the system default"),
             {0, 0, 0, 2},
             {0, 0, 0, 5, 0, 0, 0, 1},
             {1, 0}}));
  // No options, and still a selection; no notice is one 0 after `metering`.
  const MicrophoneInputsState empty{
      "Use", "Level", "Say something", {}, MicrophonePick{MicrophonePick::input{"gone"}}, false, std::nullopt};
  expectGolden(
      empty,
      bytes({text("Use"), text("Level"), text("Say something"), {0, 0, 0, 0}, {0, 0, 0, 2}, text("gone"), {0}, {0}}));
}

TEST(MicrophoneRecords, UnknownCasesTagsAndTrailingBytesAreRefused) {
  const std::string badCase = "Raw enum value doesn't match any cases";
  const std::string badTag = "Unexpected optional tag; should be 0 or 1";
  const Bytes state = written(
      MicrophoneInputsState{"", "", "", {}, MicrophonePick{MicrophonePick::systemDefault{}}, true, std::nullopt});
  Bytes longer = state;
  longer.push_back(0);
  Bytes tagged = state;
  tagged.back() = 2;
  struct Row {
    const char* name;
    std::string failure;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"intent 0", readFailure<Intent>({0, 0, 0, 0}), badCase},
      {"intent 8", readFailure<Intent>({0, 0, 0, 8}), badCase},
      {"pick 3", readFailure<MicrophonePick>({0, 0, 0, 3}), badCase},
      {"select of pick 3", readFailure<Intent>({0, 0, 0, 5, 0, 0, 0, 3}), badCase},
      {"option of pick 3", readFailure<MicrophonePickerOption>(bytes({{0, 0, 0, 3}, text("x"), {0}})), badCase},
      {"notice tag 2", readFailure<MicrophoneInputsState>(tagged), badTag},
      {"control tag 2", readFailure<MicrophoneInputNotice>(bytes({text("m"), {2}})), badTag},
      {"one byte more", readFailure<MicrophoneInputsState>(longer),
       "The buffer still has data after lifting its containing value"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected) << row.name;
}

std::size_t portsHeld() {
  return held<MicrophoneInputs>() + held<LevelMeter>() + held<MicrophonePermission>() + held<MicrophoneChoice>() +
         held<LevelObserver>();
}

TEST(MicrophoneRecords, PortsWrittenTwiceEnterEachPortTwiceUnderTwoHandles) {
  const ScreenShell shell;
  const auto ports = shell.microphone();
  const auto before = portsHeld();
  BoundaryWriter out;
  BoundaryConverter<MicrophoneInputsPorts>::write(ports, out);
  BoundaryConverter<MicrophoneInputsPorts>::write(ports, out);
  const auto bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 2U * 5 * 8);
  EXPECT_EQ(portsHeld(), before + 10);

  // Field by field, each handle is odd, the second copy's is another one of
  // the same table, and each lifts back to the port written, which leaves
  // its table.
  const auto handleAt = [&](std::size_t field, std::size_t copy) {
    BoundaryReader in(std::span<const std::uint8_t>(bytes).subspan(copy * 40 + field * 8, 8));
    return in.readInt<std::uint64_t>();
  };
  const auto back = [&]<typename Port>(std::size_t field, const std::shared_ptr<Port>& port) {
    SCOPED_TRACE(field);
    const auto first = handleAt(field, 0);
    const auto second = handleAt(field, 1);
    EXPECT_EQ(first % 2, 1U);
    EXPECT_EQ(second % 2, 1U);
    EXPECT_NE(first, second);
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<Port>>::lift(first), port);
    EXPECT_EQ(BoundaryConverter<std::shared_ptr<Port>>::lift(second), port);
  };
  back(0, ports.inputs);
  back(1, ports.meter);
  back(2, ports.permission);
  back(3, ports.choice);
  back(4, ports.levels);
  EXPECT_EQ(portsHeld(), before);
}

}  // namespace
}  // namespace VelunorCore::testing::screens::microphone_records

// The values of the shell's ports and of the core's construction as the
// shell writes and reads them: the same bytes as the core's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorCore/generated/audio_ports_converters.hpp"
#include "VelunorCore/generated/client_error_converters.hpp"
#include "VelunorCore/generated/client_ports_converters.hpp"
#include "VelunorCore/generated/core_config_converters.hpp"
#include "VelunorCore/generated/http_hook_converters.hpp"
#include "VelunorCore/generated/keyboard_values_converters.hpp"
#include "VelunorCore/generated/notices_converters.hpp"
#include "VelunorCore/generated/protocol_values_converters.hpp"
#include "VelunorCore/generated/screen_values_converters.hpp"
#include "VelunorCore/generated/port_failure_converters.hpp"
#include "VelunorCore/generated/session_ports_converters.hpp"
#include "values/value_buffers.hpp"
#include "velunor/ffi/testing/value_cases/port_cases.hpp"

namespace VelunorCore::portValues {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;

const Bytes absent{0};
namespace cases = velunor::ffi::value_cases::ports;

TEST(PortValuesShell, ErrorsOfThePorts) {
  expectGolden(PortFailure{PortFailure::Unexpected{""}}, cases::unexpected_empty);
  expectGolden(KeyFailure::Locked, cases::key_locked);
  expectGolden(SecureStoreFailure::Storage, {0, 0, 0, 6});
  expectGolden(KeyboardKeyFailure::Failed, cases::keyboard_key_failed);
  for (const auto& row : cases::key_failure_reads) EXPECT_EQ(readFailure<KeyFailure>(row.bytes), row.shell);
  EXPECT_EQ(describe(PortFailure{PortFailure::Unexpected{"gone"}}), "VelunorCore.PortFailure.Unexpected(\"gone\")");
}

TEST(PortValuesShell, RecordsOfThePorts) {
  expectGolden(MicrophoneInputList{}, cases::no_microphone_inputs);
  expectGolden(MicrophoneInputList{{MicrophoneInputInfo{"in", "Mac", true}}, "in"},
               bytes({{0, 0, 0, 1}, text("in"), text("Mac"), {1}, {1}, text("in")}));
  expectGolden(SealedKey{{9}, {4}}, {0, 0, 0, 1, 9, 0, 0, 0, 1, 4});
  expectGolden(SystemNoticeContent{SystemNotice::accessibilityLost, "", "B"},
               bytes({{0, 0, 0, 1}, text(""), text("B")}));
  expectGolden(ShellDestination::setup, {0, 0, 0, 1});
  expectGolden(DateStyle::dayMonthYear, {0, 0, 0, 4});
  expectGolden(Collation::caseInsensitiveNumeric, {0, 0, 0, 1});
  expectGolden(AccessibilityTrust::trusted, {0, 0, 0, 1});
}

TEST(PortValuesShell, WhatTheShellHandsTheCore) {
  EXPECT_EQ(written(CoreLinks{}), cases::no_links);
  EXPECT_EQ(written(CoreLinks{"m", std::nullopt, std::nullopt, "t"}),
            bytes({{1}, text("m"), absent, absent, {1}, text("t")}));
  EXPECT_EQ(written(BuildFacts{"1.0", "7", "14"}), bytes({text("1.0"), text("7"), text("14")}));
  EXPECT_EQ(written(HttpAnswer{200, {}}), cases::http_answer_200_empty);
  EXPECT_EQ(written(ScreenName::home), (Bytes{0, 0, 0, 1}));
  EXPECT_EQ(written(ScreenName::templates), cases::screen_templates);
  EXPECT_EQ(written(NoticeUpdate{NoticeUpdate::ready{"", ""}}), cases::notice_ready_empty);
  EXPECT_EQ(written(NoticeUpdate{NoticeUpdate::failed{}}), (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(written(NoticePermission::denied), (Bytes{0, 0, 0, 2}));
  EXPECT_EQ(written(LocalPreferencesSnapshot{std::nullopt}), absent);
  EXPECT_EQ(written(KeyboardTraceNote{KeyboardTraceNote::fallback{"x"}}), bytes({{0, 0, 0, 2}, text("x")}));
}

TEST(PortValuesShell, AConfigurationWithoutItsOptionalFields) {
  const CoreConfig config{std::nullopt, "1.2.3",      "/c",        "com.a",      CopyPlatform::ios, std::nullopt,
                          std::nullopt, std::nullopt, CoreLinks{}, std::nullopt, std::nullopt};
  // Origin, testing, support directory, live tap, build and service
  // authority absent: a zero byte each at its place, and the links four more.
  EXPECT_EQ(written(config), bytes({absent,
                                    text("1.2.3"),
                                    text("/c"),
                                    text("com.a"),
                                    {0, 0, 0, 3},
                                    absent,
                                    absent,
                                    absent,
                                    {0, 0, 0, 0},
                                    absent,
                                    absent}));
}

TEST(PortValuesShell, WhatTheCoreHandsTheShell) {
  const Bytes& probe = cases::probe_sent;
  ASSERT_EQ(probe.size(), 31u);
  EXPECT_EQ(readBack<ProbeSent>(probe), (ProbeSent{1, 2, 3, true, 4, 5, false, true}));
  EXPECT_EQ(readFailure<ProbeSent>(Bytes(probe.begin(), probe.end() - 1)),
            "Reading the requested value would read past the end of the buffer");

  Bytes copy;
  for (int i = 0; i < 20; ++i) copy.insert(copy.end(), {0, 0, 0, 1, static_cast<std::uint8_t>('a' + i)});
  const auto texts = readBack<KeyboardDictationCopy>(copy);
  EXPECT_EQ(texts.dictate, "a");
  EXPECT_EQ(texts.remoteOff, "t");
}

}  // namespace
}  // namespace VelunorCore::portValues

// The values the shell's ports and the core's construction exchange, as the
// core writes and reads them: the same bytes as the shell's table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/testing/value_cases/port_cases.hpp"
#include "velunor/ffi/generated/audio_ports_converters.hpp"
#include "velunor/ffi/generated/client_error_converters.hpp"
#include "velunor/ffi/generated/client_ports_converters.hpp"
#include "velunor/ffi/generated/core_config_converters.hpp"
#include "velunor/ffi/generated/http_hook_converters.hpp"
#include "velunor/ffi/generated/keyboard_values_converters.hpp"
#include "velunor/ffi/generated/notices_converters.hpp"
#include "velunor/ffi/generated/screen_values_converters.hpp"
#include "velunor/ffi/generated/port_failure_converters.hpp"
#include "velunor/ffi/generated/session_ports_converters.hpp"

namespace velunor::ffi {
namespace {

using audio::microphone::MicrophoneInput;
using audio::microphone::MicrophoneInputId;
using audio::microphone::MicrophoneInputList;
using client::identity::KeyFailure;
using client::identity::SecureStoreFailure;
using features::generated::ScreenName;
using features::notices::NoticePermission;
using features::notices::NoticeUpdate;
using features::notices::SystemNotice;
using features::notices::SystemNoticeContent;
using namespace generated;
using namespace session::generated;
using testing::bytes;
using testing::Bytes;
using testing::expect_golden;
using testing::lift;
using testing::lift_failure;
using testing::lowered;
using testing::text;

const Bytes absent{0};
namespace port_cases = value_cases::ports;

TEST(PortValues, PortErrorsAsTheirBytes) {
  expect_golden(PortFailure{PortFailure::Unexpected{""}}, port_cases::unexpected_empty);
  expect_golden(PortFailure{PortFailure::Unexpected{"gone"}}, bytes({{0, 0, 0, 1}, text("gone")}));
  expect_golden(KeyFailure::Locked, port_cases::key_locked);
  expect_golden(SecureStoreFailure::TooLarge, {0, 0, 0, 5});
  expect_golden(KeyboardKeyFailure::Failed, port_cases::keyboard_key_failed);
  for (const auto& row : port_cases::key_failure_reads) EXPECT_EQ(lift_failure<KeyFailure>(row.bytes), row.core);
  struct Row {
    std::string failure;
    std::string expected;
  };
  const std::vector<Row> rows{
      {lift_failure<KeyFailure>({0, 0, 0, 0}), "Invalid KeyFailure enum value: 0"},
      {lift_failure<SecureStoreFailure>({0, 0, 0, 7}), "Invalid SecureStoreFailure enum value: 7"},
      {lift_failure<PortFailure>({0, 0, 0, 2, 0, 0, 0, 0}), "Invalid PortFailure enum value: 2"},
      {lift_failure<PortFailure>({0, 0, 0, 1, 0, 0}), "not enough bytes remaining in buffer (2 < 4)"},
      {lift_failure<KeyboardKeyFailure>({0, 0, 0, 4}), "Invalid KeyboardKeyFailure enum value: 4"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.failure, row.expected);
}

TEST(PortValues, MicrophoneInputsAsTheirBytes) {
  expect_golden(MicrophoneInputList{}, port_cases::no_microphone_inputs);
  const auto list = MicrophoneInputList::create(
      {MicrophoneInput{MicrophoneInputId{"usb"}, "USB", false}, MicrophoneInput{MicrophoneInputId{"in"}, "Mac", true}},
      MicrophoneInputId{"usb"});
  expect_golden(list,
                bytes({{0, 0, 0, 2}, text("in"), text("Mac"), {1}, text("usb"), text("USB"), {0}, {1}, text("usb")}));
  // Read through the list's constructor: the second input with one id and a
  // default naming no input are dropped.
  const auto read = lift<MicrophoneInputList>(
      bytes({{0, 0, 0, 2}, text("a"), text("A"), {0}, text("a"), text("B"), {0}, {1}, text("z")}));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, MicrophoneInputList::create({MicrophoneInput{MicrophoneInputId{"a"}, "A", false}}, std::nullopt));
  EXPECT_EQ(lift_failure<MicrophoneInputList>(bytes({{0, 0, 0, 1}, text("a"), text("A"), {2}, absent})),
            "unexpected byte for Boolean");
  EXPECT_EQ(lift_failure<MicrophoneInputList>({0, 0, 0, 0, 0, 0}), "junk data left in buffer after lifting (count: 1)");
}

TEST(PortValues, ASealedKeyAsItsBytes) {
  const Bytes golden{0, 0, 0, 2, 9, 8, 0, 0, 0, 1, 4};
  const auto key = lift<client::identity::SealedKey>(golden);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->sealed.bytes().size(), 2u);
  EXPECT_EQ(key->public_key_x963, std::vector<std::uint8_t>{4});
  EXPECT_EQ(lowered(*key), golden);
  EXPECT_EQ(lift_failure<client::identity::SealedKey>({0, 0, 0, 2, 9}), "not enough bytes remaining in buffer (1 < 2)");
}

TEST(PortValues, ConstructionAndScreenValues) {
  EXPECT_EQ(lift<CoreLinks>(port_cases::no_links), (CoreLinks{}));
  EXPECT_EQ(lift<CoreLinks>(bytes({absent, {1}, text("p"), absent, absent})),
            (CoreLinks{std::nullopt, "p", std::nullopt, std::nullopt}));
  EXPECT_EQ(lift<features::context::BuildFacts>(bytes({text("1.0"), text("7"), text("14.1")})),
            (features::context::BuildFacts{"1.0", "7", "14.1"}));
  EXPECT_EQ(lift<harness::HttpAnswer>(port_cases::http_answer_200_empty), (harness::HttpAnswer{200, {}}));
  EXPECT_EQ(lift_failure<harness::HttpAnswer>({0, 200, 0, 0, 0, 0, 0}),
            "junk data left in buffer after lifting (count: 1)");

  EXPECT_EQ(lift<ScreenName>(port_cases::screen_templates), ScreenName::templates);
  EXPECT_EQ(lift_failure<ScreenName>({0, 0, 0, 10}), "Invalid ScreenName enum value: 10");
  EXPECT_EQ(lift<features::generated::LocalPreferencesSnapshot>(bytes({{1}, text("fn")})),
            (features::generated::LocalPreferencesSnapshot{"fn"}));
  expect_golden(features::ports::ShellDestination::templates, {0, 0, 0, 15});
  expect_golden(features::ports::DateStyle::weekdayDayMonth, {0, 0, 0, 1});
  expect_golden(features::ports::Collation::caseInsensitive, {0, 0, 0, 2});
  expect_golden(features::ports::AccessibilityTrust::untrusted, {0, 0, 0, 2});
  EXPECT_EQ(lift_failure<features::ports::ShellDestination>({0, 0, 0, 16}), "Invalid ShellDestination enum value: 16");

  EXPECT_EQ(lift<KeyboardTraceNote>({0, 0, 0, 1, 0, 0, 1, 0}), (KeyboardTraceNote{KeyboardTraceNote::webView{256}}));
  EXPECT_EQ(lift_failure<KeyboardTraceNote>({0, 0, 0, 3}), "Invalid KeyboardTraceNote enum value: 3");
}

TEST(PortValues, NoticesAsTheirBytes) {
  EXPECT_EQ(lift<NoticeUpdate>(port_cases::notice_ready_empty), (NoticeUpdate{NoticeUpdate::ready{"", ""}}));
  EXPECT_EQ(lift<NoticeUpdate>({0, 0, 0, 3}), (NoticeUpdate{NoticeUpdate::other{}}));
  EXPECT_EQ(lift_failure<NoticeUpdate>({0, 0, 0, 4}), "Invalid NoticeUpdate enum value: 4");
  EXPECT_EQ(lift<NoticePermission>({0, 0, 0, 3}), NoticePermission::authorized);
  expect_golden(SystemNoticeContent{SystemNotice::updateReady, "T", ""}, bytes({{0, 0, 0, 2}, text("T"), text("")}));
}

TEST(PortValues, TheProbesCountsAreThirtyOneBytes) {
  const ProbeSent sent{1, 2, 3, true, 4, 5, false, true};
  EXPECT_EQ(lowered(sent), port_cases::probe_sent);
}

}  // namespace
}  // namespace velunor::ffi

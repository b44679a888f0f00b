// The protocol mirrors on the shell: the same bytes as the core's tables.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "VelunorCore/generated/values_converters.hpp"
#include "values/value_buffers.hpp"

namespace VelunorCore {
namespace {

using testing::bytes;
using testing::Bytes;
using testing::expectGolden;
using testing::i64;
using testing::readBack;
using testing::readFailure;
using testing::text;
using testing::written;

TEST(BoundaryValuesShell, AWritingStyleIsAlwaysTenBytes) {
  expectGolden(WritingStyleValue{true, false, true, false, true, false, ProfanityHandling::soften},
               {1, 0, 1, 0, 1, 0, 0, 0, 0, 2});
  expectGolden(WritingStyleValue{false, false, false, false, false, false, ProfanityHandling::leave},
               {0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  // Any non-zero byte is true.
  EXPECT_EQ(readBack<WritingStyleValue>({2, 0, 0, 0, 0, 0, 0, 0, 0, 1}).removeDisfluencies, true);
  EXPECT_EQ(readFailure<WritingStyleValue>({0, 0, 0, 0, 0, 0, 0, 0, 0, 3}),
            BoundaryInternalError(BoundaryInternalError::Kind::unexpectedEnumCase).what());
}

TEST(BoundaryValuesShell, ApplicationsByPlatform) {
  expectGolden(ApplicationValue{ApplicationValue::macos{"com.example.notes"}},
               bytes({{0, 0, 0, 1}, text("com.example.notes")}));
  expectGolden(ApplicationValue{ApplicationValue::packaged{"Example.Notes_8wekyb3d8bbwe", "App"}},
               bytes({{0, 0, 0, 2}, text("Example.Notes_8wekyb3d8bbwe"), text("App")}));
  // Two case numbers and no strings.
  expectGolden(ApplicationValue{ApplicationValue::ios{IosKeyboardType::default_, IosReturnKeyKind::continue_}},
               {0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 12});
  EXPECT_EQ(readFailure<ApplicationValue>({0, 0, 0, 5}),
            BoundaryInternalError(BoundaryInternalError::Kind::unexpectedEnumCase).what());
}

TEST(BoundaryValuesShell, PreferencesAndTheirParts) {
  const PreferencesValue preferences{Locale::americanEnglish,
                                     {true, true, false, false, false, false, ProfanityHandling::leave},
                                     AppStyle::off,
                                     false,
                                     {},
                                     7,
                                     "2026-01-02T03:04:05.000Z",
                                     std::nullopt,
                                     false};
  // No apps is a count of 0; an absent profession and a false word list end
  // with 0, 1, 0.
  expectGolden(preferences, bytes({{0, 0, 0, 2},
                                   {1, 1, 0, 0, 0, 0, 0, 0, 0, 1},
                                   {0, 0, 0, 7},
                                   {0},
                                   {0, 0, 0, 0},
                                   i64(7),
                                   text("2026-01-02T03:04:05.000Z"),
                                   {0, 1, 0}}));
  const PlatformDeviceValue device{"c56a4180-65aa-42ec-a945-5fd21dec0538",
                                   "Work Mac",
                                   Platform::macos,
                                   "1.4.0",
                                   DeviceStatus::active,
                                   "2026-01-02T03:04:05.000Z",
                                   std::nullopt};
  EXPECT_EQ(readBack<PlatformDeviceValue>(bytes({text(device.deviceId),
                                                 text(device.name),
                                                 {0, 0, 0, 1},
                                                 text(device.agentVersion),
                                                 {0, 0, 0, 1},
                                                 text(device.lastSeenAt),
                                                 {0}})),
            device);
  const DictionaryEntryValue entry{"e1", "Velunor", 3, "2026-01-02T03:04:05.000Z", "2026-01-03T03:04:05.000Z"};
  EXPECT_EQ(readBack<DictionaryEntryValue>(
                bytes({text("e1"), text("Velunor"), i64(3), text(entry.createdAt), text(entry.updatedAt)})),
            entry);
}

TEST(BoundaryValuesShell, InsertionRequestsAndActionReports) {
  const ActionAnchor anchor{"6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b",
                            "0f8fad5b-d9cb-469f-a165-70867728950e",
                            "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d",
                            {{4, 4}, 3, std::nullopt, std::nullopt}};
  const Bytes anchorBytes = bytes(
      {text(anchor.sessionId), text(anchor.actionId), text(anchor.targetId), i64(4), i64(4), {1}, i64(3), {0}, {0}});
  expectGolden(InsertionRequest{anchor, {ActionEdit::replaceRange{{1, 3}, "hi"}}},
               bytes({anchorBytes, {0, 0, 0, 3}, i64(1), i64(3), text("hi")}));
  expectGolden(InsertionRequest{anchor, {ActionEdit::deleteRange{{1, 3}}}},
               bytes({anchorBytes, {0, 0, 0, 4}, i64(1), i64(3)}));
  expectGolden(InsertionRequest{anchor, {ActionEdit::keyCommand{AllowedCommand::tab}}},
               bytes({anchorBytes, {0, 0, 0, 6}, {0, 0, 0, 3}}));
  // An applied report ends with the revision's option.
  expectGolden(ActionReport{ActionReport::applied{anchor.actionId, std::nullopt}},
               bytes({{0, 0, 0, 1}, text(anchor.actionId), {0}}));
  expectGolden(ActionReport{ActionReport::stale{anchor.actionId, 2, StaleReason::revisionChanged}},
               bytes({{0, 0, 0, 4}, text(anchor.actionId), {1}, i64(2), {0, 0, 0, 3}}));
}

}  // namespace
}  // namespace VelunorCore

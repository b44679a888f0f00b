// Protocol values under their boundary names: the dictation action, the
// action result, the application identity and the preferences, each written
// as its mirror and rebuilt through the protocol's constructors on the way
// back, whose first refusal decides the failure.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "values/value_tables.hpp"
#include "velunor/ffi/generated/values_converters.hpp"
#include "velunor/ffi/values.hpp"

namespace velunor::ffi {
namespace {

namespace pg = protocol::generated;
using protocol::runtime::NativeText;
using testing::bytes;
using testing::Bytes;
using testing::decoded;
using testing::i64;
using testing::lift;
using testing::lowered;
using testing::text;

constexpr std::string_view kSession = "6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b";
constexpr std::string_view kAction = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kTarget = "a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d";

// The anchor's JSON members with a selection from start to end.
std::string anchor_json(int start, int end) {
  return R"("sessionId":")" + std::string(kSession) + R"(","actionId":")" + std::string(kAction) + R"(","targetId":")" +
         std::string(kTarget) + R"(","precondition":{"selectionRange":{"start":)" + std::to_string(start) +
         R"(,"end":)" + std::to_string(end) + R"(},"contextRevision":3})";
}

// The anchor's bytes with a selection from start to end and revision 3.
Bytes anchor_bytes(int start, int end) {
  return bytes({text(kSession), text(kAction), text(kTarget), i64(start), i64(end), {1}, i64(3), {0}, {0}});
}

pg::DictationAction action(std::string_view type, int start, int end, std::string_view rest) {
  return decoded<pg::DictationAction>(R"({"type":")" + std::string(type) + R"(",)" + anchor_json(start, end) +
                                      std::string(rest) + "}");
}

TEST(InsertionRequestValues, EveryEditCaseCrossesBothWays) {
  struct Row {
    pg::DictationAction action;
    Bytes edit;
  };
  const std::vector<Row> rows{
      {action("insertText", 4, 4, R"(,"text":"héllo")"),
       bytes({{0, 0, 0, 1}, {0, 0, 0, 6, 'h', 0xC3, 0xA9, 'l', 'l', 'o'}})},
      {action("replaceSelection", 0, 5, R"(,"text":"hi")"), bytes({{0, 0, 0, 2}, text("hi")})},
      {action("replaceRange", 4, 4, R"(,"range":{"start":1,"end":3},"text":"hi")"),
       bytes({{0, 0, 0, 3}, i64(1), i64(3), text("hi")})},
      {action("deleteRange", 4, 4, R"(,"range":{"start":1,"end":3})"), bytes({{0, 0, 0, 4}, i64(1), i64(3)})},
      {action("moveCursor", 4, 4, R"(,"offset":7)"), bytes({{0, 0, 0, 5}, i64(7)})},
      {action("keyCommand", 4, 4, R"(,"commandId":"newParagraph")"), bytes({{0, 0, 0, 6}, {0, 0, 0, 2}})},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.action.debug());
    const auto request = insertion_request_from(row.action);
    const auto [start, end] = std::visit(
        [](const auto& item) {
          const auto& range = item.precondition().selection_range();
          return std::pair(static_cast<int>(range.start()), static_cast<int>(range.end()));
        },
        row.action.value());
    const Bytes golden = bytes({anchor_bytes(start, end), row.edit});
    EXPECT_EQ(lowered(row.action), golden);
    EXPECT_EQ(lowered(request), golden);
    const auto back = lift<pg::DictationAction>(golden);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, row.action);
  }
}

generated::InsertionRequest request_with(int start, int end, std::optional<std::int64_t> revision,
                                         generated::ActionEdit edit) {
  auto request = insertion_request_from(action("moveCursor", 0, 0, R"(,"offset":1)"));
  request.anchor.precondition.selection_range = {start, end};
  request.anchor.precondition.context_revision = revision;
  request.edit = std::move(edit);
  return request;
}

pg::ActionText action_text(std::string_view value) {
  return pg::ActionText::make(NativeText::from_text(value)).value();
}

// The text of the first constructor that refuses, under the action's name.
TEST(InsertionRequestValues, TheFirstConstructorThatRefusesDecides) {
  using Edit = generated::ActionEdit;
  const auto refusal_of = [](generated::InsertionRequest request) {
    const auto converted = dictation_action_from(std::move(request));
    return converted ? std::string("converted") : converted.error();
  };
  const auto range_refusal = pg::SelectionRange::make(5, 2).error().display();
  const auto revision_refusal =
      pg::ActionPrecondition::make(pg::SelectionRange::make(0, 0).value(), -1, std::nullopt, std::nullopt)
          .error()
          .display();
  const auto empty_range = pg::NonEmptyRange::make(2, 2).error().display();
  EXPECT_NE(range_refusal, revision_refusal);
  struct Row {
    generated::InsertionRequest request;
    std::string refusal;
  };
  const std::vector<Row> rows{
      // The selection range first, before a revision that is also refused.
      {request_with(5, 2, -1, Edit{Edit::moveCursor{1}}), "DictationAction: " + range_refusal},
      // The precondition before an insertion whose anchor is not a caret.
      {request_with(0, 3, -1, Edit{Edit::insertText{action_text("x")}}), "DictationAction: " + revision_refusal},
      {request_with(0, 0, std::nullopt, Edit{Edit::replaceRange{{2, 2}, action_text("x")}}),
       "DictationAction: " + empty_range},
      {request_with(0, 0, std::nullopt, Edit{Edit::deleteRange{{2, 2}}}), "DictationAction: " + empty_range},
      {request_with(0, 0, std::nullopt, Edit{Edit::deleteRange{{3, 1}}}),
       "DictationAction: " + pg::NonEmptyRange::make(3, 1).error().display()},
  };
  for (const auto& row : rows) EXPECT_EQ(refusal_of(row.request), row.refusal);
  // The edit's own constructor: an insertion needs a caret, a replacement a
  // selection, a move a non-negative offset.
  for (auto edit : {Edit{Edit::insertText{action_text("x")}}, Edit{Edit::moveCursor{-1}}}) {
    const auto refusal = refusal_of(request_with(0, 3, 1, edit));
    EXPECT_TRUE(refusal.starts_with("DictationAction: ")) << refusal;
  }
  EXPECT_TRUE(refusal_of(request_with(2, 2, 1, Edit{Edit::replaceSelection{action_text("x")}}))
                  .starts_with("DictationAction: "));
  EXPECT_EQ(refusal_of(request_with(2, 2, 1, Edit{Edit::keyCommand{pg::AllowedCommand::tab}})), "converted");
}

TEST(InsertionRequestValues, ARefusedRequestFailsItsReadWithTheRefusal) {
  const Bytes golden = bytes({anchor_bytes(0, 0), {0, 0, 0, 4}, i64(2), i64(2)});
  const auto refused = lift<pg::DictationAction>(golden);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with(
      "Lifting custom type `velunor::protocol::generated::DictationAction` from FFI type "
      "`velunor::ffi::generated::InsertionRequest` failed at core/velunor-ffi/definitions/values.def:"));
  EXPECT_EQ(refused.error().causes,
            std::vector<std::string>{"DictationAction: " + pg::NonEmptyRange::make(2, 2).error().display()});
  // Read, the same request is whole: only its conversion refuses.
  EXPECT_TRUE(lift<generated::InsertionRequest>(golden));
}

TEST(InsertionRequestValues, ItsDebugFormShowsLengthsNotTexts) {
  std::ostringstream out;
  out << insertion_request_from(action("replaceSelection", 0, 5, R"(,"text":"my secret words")"));
  EXPECT_EQ(out.str().find("secret"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("replaceSelection(15 bytes)"), std::string::npos) << out.str();
}

TEST(ActionReportValues, EveryCaseCrossesBothWays) {
  const auto id = "\"" + std::string(kAction) + "\"";
  struct Row {
    std::string json;
    Bytes golden;
  };
  const std::vector<Row> rows{
      {R"({"status":"applied","actionId":)" + id + R"(,"observedRevision":9})",
       bytes({{0, 0, 0, 1}, text(kAction), {1}, i64(9)})},
      {R"({"status":"failed","actionId":)" + id + R"(,"error":"permissionDenied"})",
       bytes({{0, 0, 0, 2}, text(kAction), {0}, {0, 0, 0, 5}})},
      {R"({"status":"unverified","actionId":)" + id + R"(,"error":"interrupted"})",
       bytes({{0, 0, 0, 3}, text(kAction), {0}, {0, 0, 0, 3}})},
      {R"({"status":"stale","actionId":)" + id + R"(,"observedRevision":0,"error":"textChanged"})",
       bytes({{0, 0, 0, 4}, text(kAction), {1}, i64(0), {0, 0, 0, 4}})},
  };
  for (const auto& row : rows) {
    const auto result = decoded<pg::ActionResult>(row.json);
    EXPECT_EQ(lowered(result), row.golden) << row.json;
    const auto back = lift<pg::ActionResult>(row.golden);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, result);
  }
}

TEST(ActionReportValues, AReportTheResultConstructorsRefuseNamesActionResult) {
  for (std::int32_t number = 1; number <= 4; ++number) {
    Bytes golden = bytes({{0, 0, 0, static_cast<std::uint8_t>(number)}, text(kAction), {1}, i64(-1)});
    if (number > 1) golden.insert(golden.end(), {0, 0, 0, 1});
    const auto refused = lift<pg::ActionResult>(golden);
    ASSERT_FALSE(refused) << number;
    ASSERT_EQ(refused.error().causes.size(), 1u);
    EXPECT_TRUE(refused.error().causes[0].starts_with("ActionResult: ")) << refused.error().causes[0];
  }
  EXPECT_EQ(testing::lift_failure<pg::ActionResult>(bytes({{0, 0, 0, 4}, text(kAction), {0}, {0, 0, 0, 5}})),
            "Invalid StaleReason enum value: 5");
}

TEST(ApplicationValues, EachPlatformCrossesAndIsCheckedOnTheWayIn) {
  const auto mac = decoded<pg::Application>(R"({"bundleId":"com.example.notes"})");
  EXPECT_EQ(lowered(mac), bytes({{0, 0, 0, 1}, text("com.example.notes")}));
  EXPECT_EQ(lift<pg::Application>(lowered(mac)).value(), mac);
  const auto ios = decoded<pg::Application>(R"({"platform":"ios","keyboardType":"url","returnKeyKind":"go"})");
  EXPECT_EQ(lowered(ios), (Bytes{0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 2}));
  EXPECT_EQ(lift<pg::Application>(lowered(ios)).value(), ios);
  const auto packaged = decoded<pg::Application>(
      R"({"platform":"windows","kind":"packaged","packageFamilyName":"Example.Notes_8wekyb3d8bbwe","applicationId":"App"})");
  EXPECT_EQ(lift<pg::Application>(lowered(packaged)).value(), packaged);

  // The macOS payload refuses a bundle identifier without a dot; the
  // unpackaged constructor one too short.
  for (const auto& refused_bytes : {bytes({{0, 0, 0, 1}, text("notes")}), bytes({{0, 0, 0, 3}, text("ab")})}) {
    const auto refused = lift<pg::Application>(refused_bytes);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().causes.at(0).starts_with("Application: ")) << refused.error().causes.at(0);
  }
  EXPECT_EQ(testing::lift_failure<pg::Application>({0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0, 1}),
            "Invalid IosKeyboardType enum value: 12");
  EXPECT_EQ(testing::lift_failure<pg::Application>({0, 0, 0, 5}), "Invalid ApplicationValue enum value: 5");
}

constexpr std::string_view kPreferences =
    R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
    R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,)"
    R"("profanity":"soften"},"defaultStyle":"off","contextEnabled":true,)"
    R"("apps":[{"application":{"bundleId":"com.example.mail"},"style":"formal","contextEnabled":false}],)"
    R"("revision":12,"updatedAt":"2026-01-02T03:04:05.000Z","professionWordList":false})";

TEST(PreferencesValues, CrossAsTheirMirrorAndComeBackThroughTheConstructor) {
  const auto preferences = decoded<pg::Preferences>(kPreferences);
  const Bytes style{1, 1, 0, 1, 0, 0, 0, 0, 0, 2};
  const Bytes golden = bytes({{0, 0, 0, 1},
                              style,
                              {0, 0, 0, 7},
                              {1},
                              {0, 0, 0, 1},
                              {0, 0, 0, 1},
                              text("com.example.mail"),
                              {0, 0, 0, 1},
                              {0},
                              i64(12),
                              text("2026-01-02T03:04:05.000Z"),
                              {0},
                              {1, 0}});
  EXPECT_EQ(lowered(preferences), golden);
  EXPECT_EQ(lift<pg::Preferences>(golden).value(), preferences);
  // The writing style is always ten bytes.
  const auto value = preferences_value_from(preferences);
  EXPECT_EQ(lowered(value.writing_style), style);
  // The same application twice is refused by the preferences' own check.
  auto twice = value;
  twice.apps.push_back(twice.apps.front());
  const auto refused = preferences_from(twice);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Preferences: ")) << refused.error();
  const auto negative = [&] {
    auto copy = value;
    copy.revision = -1;
    return preferences_from(copy);
  }();
  ASSERT_FALSE(negative);
  EXPECT_TRUE(negative.error().starts_with("Preferences: ")) << negative.error();
}

TEST(DeviceAndDictionaryValues, AreWrittenFieldByField) {
  const auto device = decoded<pg::PlatformDevice>(
      R"({"deviceId":"c56a4180-65aa-42ec-a945-5fd21dec0538","name":"Work Mac","platform":"macos",)"
      R"("agentVersion":"1.4.0","status":"active","lastSeenAt":"2026-01-02T03:04:05.000Z"})");
  EXPECT_EQ(lowered(device), bytes({text("c56a4180-65aa-42ec-a945-5fd21dec0538"),
                                    text("Work Mac"),
                                    {0, 0, 0, 1},
                                    text("1.4.0"),
                                    {0, 0, 0, 1},
                                    text("2026-01-02T03:04:05.000Z"),
                                    {0}}));
  const auto entry = decoded<pg::DictionaryEntry>(
      R"({"entryId":"9b2e6f4a-1c3d-4e5f-8a6b-7c8d9e0f1a2b","phrase":"Velunor","normalizedForm":"velunor","weight":3,)"
      R"("createdAt":"2026-01-02T03:04:05.000Z","updatedAt":"2026-01-03T03:04:05.000Z"})");
  EXPECT_EQ(lowered(entry), bytes({text("9b2e6f4a-1c3d-4e5f-8a6b-7c8d9e0f1a2b"), text("Velunor"), i64(3),
                                   text("2026-01-02T03:04:05.000Z"), text("2026-01-03T03:04:05.000Z")}));
}

}  // namespace
}  // namespace velunor::ffi

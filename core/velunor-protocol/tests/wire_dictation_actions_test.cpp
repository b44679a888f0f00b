#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/views/action.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using live_test::canonical_sample;
using live_test::detailed;
using live_test::expect_detailed;
using live_test::json_string;
using live_test::repeat;
using runtime::NativeText;
using wire_test::outcome;

const std::string kHash(64, 'c');

// A precondition of the selection range start..end and further members.
std::string precondition(int start, int end, std::string_view members = "") {
  return R"({"selectionRange":{"start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(end) + "}" +
         std::string(members) + "}";
}

// An action of the kind with the common frame, the precondition and its own
// members (", ..."), in the declared order.
std::string action(std::string_view type, std::string_view own, const std::string& at = precondition(4, 4),
                   std::string_view session = live_test::kSession) {
  return R"({"type":")" + std::string(type) + R"(","sessionId":")" + std::string(session) + R"(","actionId":")" +
         std::string(live_test::kAction) + R"(","targetId":")" + std::string(live_test::kTarget) +
         R"(","precondition":)" + at + std::string(own) + "}";
}

TEST(DictationActionsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  const std::string full = precondition(
      4, 6, R"(,"contextRevision":12,"selectedTextHash":")" + kHash + R"(","surroundingTextHash":")" + kHash + "\"");
  live_test::expect_samples({
      {"ActionPrecondition", full, &canonical_sample<ActionPrecondition>},
      {"ActionPrecondition (range only)", precondition(0, 0), &canonical_sample<ActionPrecondition>},
      {"NonEmptyRange", R"({"start":2,"end":5})", &canonical_sample<NonEmptyRange>},
      {"ActionText", R"("Hello, world")", &canonical_sample<ActionText>},
      {"InsertText", action("insertText", R"(,"text":"Hi")"), &canonical_sample<InsertText>},
      {"ReplaceSelection", action("replaceSelection", R"(,"text":"Hi")", full), &canonical_sample<ReplaceSelection>},
      {"ReplaceRange", action("replaceRange", R"(,"range":{"start":0,"end":3},"text":"Hi")"),
       &canonical_sample<ReplaceRange>},
      {"DeleteRange", action("deleteRange", R"(,"range":{"start":1,"end":2})", full), &canonical_sample<DeleteRange>},
      {"MoveCursor", action("moveCursor", R"(,"offset":9)"), &canonical_sample<MoveCursor>},
      {"KeyCommand", action("keyCommand", R"(,"commandId":"newParagraph")"), &canonical_sample<KeyCommand>},
      {"DictationAction", action("replaceRange", R"(,"range":{"start":0,"end":3},"text":"Hi")", full),
       &canonical_sample<DictationAction>},
  });
}

TEST(DictationAction, TheTypeLiteralChoosesTheOneMemberThatDecodes) {
  constexpr std::string_view kNone = "AnyOf at (root)";
  live_test::expect_detailed<DictationAction>({
      {action("insertText", R"(,"text":"a")"), "ok"},
      {action("InsertText", R"(,"text":"a")"), kNone},
      {action("insert", R"(,"text":"a")"), kNone},
      {R"({"sessionId":"x"})", kNone},
      {"{}", kNone},
      {"[]", kNone},
      {R"("insertText")", kNone},
      {"null", kNone},
      {R"({"type":null})", kNone},
      {R"({"type":7})", kNone},
      // The chosen member's failure is the union's, and no other member is tried.
      {action("replaceSelection", R"(,"text":"a")", precondition(3, 3)),
       "Filter at (root) on precondition/selectionRange: replacing the selection requires a non-empty selection anchor"},
      {action("deleteRange", ""), "MissingKey at range"},
      {action("moveCursor", R"(,"offset":1,"text":"a")"), "ok"},
  });
  EXPECT_EQ(outcome<DictationAction>(action("moveCursor", R"(,"offset":1,"text":"a")"), wire_test::strict_context()),
            "UnexpectedKey at text");
  auto range =
      wire_test::decoded<DictationAction>(action("replaceRange", R"(,"range":{"start":0,"end":3},"text":"a")"));
  ASSERT_TRUE(range);
  EXPECT_TRUE(std::holds_alternative<ReplaceRange>(range->value()));
  EXPECT_EQ(range->canonical_json(), range->decoded_json());
}

TEST(DictationAction, ChecksAreObservedUnderTheChosenMember) {
  const wire_test::Observed observed;
  EXPECT_EQ(outcome<DictationAction>(action("insertText", R"(,"text":"a")"), observed.context()), "ok");
  EXPECT_EQ(*observed.seen,
            (std::vector<std::string>{
                "DictationAction $.members[0].fields.sessionId.checks[0]",
                "DictationAction $.members[0].fields.actionId.checks[0]",
                "DictationAction $.members[0].fields.targetId.checks[0]",
                "DictationAction $.members[0].fields.precondition.fields.selectionRange.fields.start.checks[0]",
                "DictationAction $.members[0].fields.precondition.fields.selectionRange.fields.start.checks[1]",
                "DictationAction $.members[0].fields.precondition.fields.selectionRange.fields.end.checks[0]",
                "DictationAction $.members[0].fields.precondition.fields.selectionRange.fields.end.checks[1]",
                "DictationAction $.members[0].fields.precondition.fields.selectionRange.checks[0]",
                "DictationAction $.members[0].fields.text.checks[0]",
                "DictationAction $.members[0].fields.text.checks[1]",
                "DictationAction $.members[0].fields.text.checks[2]",
                "DictationAction $.members[0].checks[0]",
            }));
}

TEST(TextWritingActions, AnchorRulesTieTheTextToTheSelection) {
  constexpr std::string_view kCaret =
      "Filter at (root) on precondition/selectionRange: insertion requires a zero-width caret anchor";
  constexpr std::string_view kSelection =
      "Filter at (root) on precondition/selectionRange: replacing the selection requires a non-empty selection anchor";
  live_test::expect_detailed<InsertText>({
      {action("insertText", R"(,"text":"a")", precondition(4, 4)), "ok"},
      {action("insertText", R"(,"text":"a")", precondition(4, 6)), kCaret},
      {action("replaceSelection", R"(,"text":"a")"), "InvalidType at type"},
      // Members are read in order and the first failure ends the decode.
      {action("insertText", R"(,"text":"")", precondition(4, 4), "nope"),
       "Filter at sessionId: expected a lowercase canonical UUID"},
      {action("insertText", ""), "MissingKey at text"},
      // The anchor rule runs after every member decoded.
      {action("insertText", R"(,"text":"")", precondition(4, 6)),
       "Filter at text: expected a value with a length of at least 1"},
      {action("insertText", R"(,"text":"a")", precondition(6, 4)),
       "Filter at precondition/selectionRange on end: end must not precede start"},
  });
  live_test::expect_detailed<ReplaceSelection>({
      {action("replaceSelection", R"(,"text":"a")", precondition(4, 4)), kSelection},
      {action("replaceSelection", R"(,"text":"a")", precondition(4, 6)), "ok"},
  });
  live_test::expect_detailed<ReplaceRange>({
      {action("replaceRange", R"(,"range":{"start":2,"end":2},"text":"a")"),
       "Filter at range on end: range must not be empty"},
      {action("replaceRange", R"(,"range":{"start":2,"end":5},"text":"a")", precondition(4, 4)), "ok"},
      {action("replaceRange", R"(,"range":{"start":2,"end":5},"text":"a")", precondition(0, 9)), "ok"},
      {action("replaceRange", R"(,"text":"a","range":{"start":2,"end":5})", precondition(0, 9)), "ok"},
  });
  auto refused = InsertText::decode(wire_test::parse(action("insertText", R"(,"text":"a")", precondition(4, 6))),
                                    {"payload", "action"}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().violation()->path, (json::DataPath{"payload", "action"}));
  EXPECT_EQ(refused.error().violation()->expected, std::nullopt);
}

TEST(CursorDeletionAndKeyActions, OwnMembersAfterTheFrame) {
  live_test::expect_detailed<MoveCursor>({
      {action("moveCursor", R"(,"offset":0)"), "ok"},
      {action("moveCursor", R"(,"offset":-1)"), "Filter at offset: expected a value greater than or equal to 0"},
      {action("moveCursor", R"(,"offset":2.5)"), "Filter at offset: expected an integer"},
      {action("moveCursor", R"(,"offset":"3")"), "InvalidType at offset"},
      {action("moveCursor", R"(,"offset":9007199254740992)"), "Filter at offset: expected an integer"},
  });
  live_test::expect_detailed<DeleteRange>({
      {action("deleteRange", R"(,"range":{"start":7,"end":7})"), "Filter at range on end: range must not be empty"},
      {action("deleteRange", R"(,"range":{"start":9,"end":7})"), "Filter at range on end: end must not precede start"},
  });
  live_test::expect_detailed<KeyCommand>({
      {action("keyCommand", R"(,"commandId":"tab")"), "ok"},
      {action("keyCommand", R"(,"commandId":"Tab")"), "AnyOf at commandId"},
      {action("keyCommand", R"(,"commandId":"enter")"), "AnyOf at commandId"},
      // The precondition is read before the command.
      {action("keyCommand", R"(,"commandId":"enter")", R"({"selectionRange":{"start":-1,"end":0}})"),
       "Filter at precondition/selectionRange/start: expected a value greater than or equal to 0"},
  });
  auto moved = wire_test::decoded<MoveCursor>(action("moveCursor", R"(,"offset":3.0)"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->offset(), 3);
  EXPECT_EQ(runtime::schema::canonical_bytes(*moved), action("moveCursor", R"(,"offset":3)"));
  auto tab = wire_test::decoded<KeyCommand>(action("keyCommand", R"(,"commandId":"tab")"));
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->command_id(), AllowedCommand::tab);
  EXPECT_EQ(tab->canonical_json(), tab->decoded_json());
}

TEST(ActionPrecondition, OptionalMembersAreAbsentOrValidNeverNull) {
  live_test::expect_detailed<ActionPrecondition>({
      {precondition(0, 0, R"(,"contextRevision":0)"), "ok"},
      {precondition(0, 0, R"(,"contextRevision":null)"), "InvalidType at contextRevision"},
      {precondition(0, 0, R"(,"contextRevision":-1)"),
       "Filter at contextRevision: expected a value greater than or equal to 0"},
      {precondition(0, 0, R"(,"contextRevision":1.5)"), "Filter at contextRevision: expected an integer"},
      {precondition(0, 0, R"(,"selectedTextHash":")" + std::string(64, 'C') + "\""),
       "Filter at selectedTextHash: expected a lowercase hex SHA-256 digest"},
      {precondition(0, 0, R"(,"surroundingTextHash":null)"), "InvalidType at surroundingTextHash"},
      {precondition(5, 4), "Filter at selectionRange on end: end must not precede start"},
      {R"({"contextRevision":1})", "MissingKey at selectionRange"},
  });
  auto bare = wire_test::decoded<ActionPrecondition>(precondition(2, 2));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->context_revision(), std::nullopt);
  EXPECT_EQ(bare->selected_text_hash(), std::nullopt);
  EXPECT_EQ(bare->surrounding_text_hash(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), precondition(2, 2));

  auto range = SelectionRange::make(3, 3);
  ASSERT_TRUE(range);
  auto made = ActionPrecondition::make(*range, 7, std::nullopt, std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_EQ(runtime::schema::canonical_bytes(*made), precondition(3, 3, R"(,"contextRevision":7)"));
  EXPECT_EQ(outcome(ActionPrecondition::make(*range, -7, std::nullopt, std::nullopt)),
            "Filter at contextRevision: expected a value greater than or equal to 0");
}

TEST(NonEmptyRange, HoldsAtLeastOneCodeUnit) {
  EXPECT_EQ(detailed(NonEmptyRange::make(0, 1)), "ok");
  EXPECT_EQ(detailed(NonEmptyRange::make(5, 5)), "Filter at (root) on end: range must not be empty");
  // A reversed range is refused for its order, not for being empty.
  EXPECT_EQ(detailed(NonEmptyRange::make(6, 5)), "Filter at (root) on end: end must not precede start");
  EXPECT_EQ(detailed(NonEmptyRange::make(-1, 5)), "Filter at start: expected a value greater than or equal to 0");
  EXPECT_EQ(detailed(NonEmptyRange::make(1, std::int64_t{1} << 53)), "Filter at end: expected an integer");
  expect_detailed<NonEmptyRange>({
      {R"({"start":-1,"end":1})", "Filter at start: expected a value greater than or equal to 0"},
      {R"({"start":1.5,"end":2})", "Filter at start: expected an integer"},
      {R"({"start":9007199254740992,"end":9007199254740993})", "Filter at start: expected an integer"},
      {R"({"start":9007199254740990,"end":9007199254740991})", "ok"},
      {R"({"start":"1","end":2})", "InvalidType at start"},
      {R"({"start":1})", "MissingKey at end"},
      {R"({"start":3,"end":-3})", "Filter at end: expected a value greater than or equal to 0"},
  });
  auto range = wire_test::decoded<NonEmptyRange>(R"({"end":2,"start":1.0})");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start(), 1);
  EXPECT_EQ(runtime::schema::canonical_bytes(*range), R"({"start":1,"end":2})");
  const auto refused = runtime::schema::from_json<NonEmptyRange>(wire_test::parse(R"({"start":4,"end":4})"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().violation()->expected, std::nullopt);
}

TEST(ActionText, NonEmptyWellFormedAndAtMost8000Characters) {
  const std::string astral = "\\ud83d\\ude00";
  wire_test::expect_outcomes<ActionText>({
      {R"(" ")", "ok"},
      {R"("")", "Filter at (root): expected a value with a length of at least 1"},
      {json_string(repeat(astral, 8000)), "ok"},
      {json_string(repeat("a", 8000)), "ok"},
      {json_string(repeat("a", 8001)), "Filter at (root): expected at most 8000 Unicode scalar values"},
      // Well-formedness comes first, even for an over-long text.
      {json_string(repeat("a", 8001) + "\\ud83d"), "Filter at (root): expected well-formed Unicode text"},
      {R"("a\ude00b")", "Filter at (root): expected well-formed Unicode text"},
      {"null", "InvalidType at (root)"},
  });
  EXPECT_EQ(outcome(ActionText::make(NativeText())), "Filter at (root): expected a value with a length of at least 1");
  auto text = ActionText::make(NativeText::from_text("dictated words"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text(), "dictated words");
  EXPECT_EQ(text->debug(), "ActionText { value: [REDACTED] }");
}

// ---- The anchor view ---------------------------------------------------------

views::action::DictationActionAnchor anchor_at(int start, int end) {
  auto precondition_value = wire_test::decoded<ActionPrecondition>(precondition(start, end));
  auto session = SessionId::make(NativeText::from_text(live_test::kSession));
  auto action_id = ActionId::make(NativeText::from_text(live_test::kAction));
  auto target = TargetId::make(NativeText::from_text(live_test::kTarget));
  return {*session, *action_id, *target, *precondition_value};
}

ActionText text_of(std::string_view text) { return *ActionText::make(NativeText::from_text(text)); }

TEST(DictationActionAnchor, IsTheFrameOfWhicheverMember) {
  const std::string full = precondition(1, 4, R"(,"contextRevision":3,"surroundingTextHash":")" + kHash + "\"");
  for (const auto& text :
       {action("deleteRange", R"(,"range":{"start":1,"end":2})", full),
        action("keyCommand", R"(,"commandId":"newLine")", full), action("replaceSelection", R"(,"text":"x")", full)}) {
    SCOPED_TRACE(text);
    auto decoded_action = wire_test::decoded<DictationAction>(text);
    ASSERT_TRUE(decoded_action);
    const views::action::DictationActionAnchor frame = views::action::anchor(*decoded_action);
    EXPECT_EQ(frame.session_id.text(), live_test::kSession);
    EXPECT_EQ(frame.action_id.text(), live_test::kAction);
    EXPECT_EQ(frame.target_id.text(), live_test::kTarget);
    EXPECT_EQ(frame.precondition.canonical_json(), wire_test::parse(full));
    EXPECT_EQ(frame.precondition.selected_text_hash(), std::nullopt);
  }
  EXPECT_EQ(anchor_at(1, 1).debug().rfind("DictationActionAnchor { session_id: SessionId { value: NativeText", 0), 0u);
}

TEST(DictationActionAnchor, RebuildsTheTextWritingActions) {
  auto inserted = views::action::insert_text(anchor_at(3, 3), text_of("a"));
  ASSERT_TRUE(inserted) << inserted.error().display();
  EXPECT_TRUE(std::holds_alternative<InsertText>(inserted->value()));
  EXPECT_EQ(runtime::schema::canonical_bytes(*inserted), action("insertText", R"(,"text":"a")", precondition(3, 3)));
  EXPECT_EQ(views::action::anchor(*inserted), anchor_at(3, 3));
  EXPECT_EQ(detailed(views::action::insert_text(anchor_at(3, 5), text_of("a"))),
            "Filter at (root) on precondition/selectionRange: insertion requires a zero-width caret anchor");

  auto replaced = views::action::replace_selection(anchor_at(3, 5), text_of("b"));
  ASSERT_TRUE(replaced) << replaced.error().display();
  EXPECT_TRUE(std::holds_alternative<ReplaceSelection>(replaced->value()));
  EXPECT_EQ(runtime::schema::canonical_bytes(*replaced),
            action("replaceSelection", R"(,"text":"b")", precondition(3, 5)));
  EXPECT_EQ(detailed(views::action::replace_selection(anchor_at(3, 3), text_of("b"))),
            "Filter at (root) on precondition/selectionRange: replacing the selection requires a non-empty selection "
            "anchor");
  // The dictated text never reaches a debug form.
  EXPECT_EQ(replaced->debug().find("NativeText { units: [98]"), std::string::npos);
  EXPECT_NE(replaced->debug().find("text: ActionText { value: [REDACTED] }"), std::string::npos);
}

TEST(MoveCursor, MakeRefusesANegativeOffset) {
  const auto frame = anchor_at(2, 2);
  auto moved = MoveCursor::make(frame.session_id, frame.action_id, frame.target_id, frame.precondition, 5);
  ASSERT_TRUE(moved);
  EXPECT_EQ(runtime::schema::canonical_bytes(*moved), action("moveCursor", R"(,"offset":5)", precondition(2, 2)));
  EXPECT_EQ(outcome(MoveCursor::make(frame.session_id, frame.action_id, frame.target_id, frame.precondition, -1)),
            "Filter at offset: expected a value greater than or equal to 0");
}

}  // namespace
}  // namespace velunor::protocol::generated

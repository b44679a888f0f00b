#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

#include "schema_test_support.hpp"
#include "schema_test_types.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::protocol::testing {
namespace {

using json::Issue;
using json::SchemaViolation;
using runtime::RuleDescriptor;
using runtime::RuleObservation;
using runtime::RuleValue;
namespace schema = runtime::schema;

SchemaViolation violation(DataPath path, Issue issue, std::optional<std::string> expected = std::nullopt) {
  SchemaViolation v = SchemaViolation::at(std::move(path), issue);
  v.expected = std::move(expected);
  return v;
}

// ---- Display and debug forms ------------------------------------------------

TEST(SchemaViolation, IssuesKeepTheirPositionsAndNames) {
  const std::vector<std::string> names{"InvalidType", "InvalidValue", "MissingKey", "UnexpectedKey", "Forbidden",
                                       "OneOf",       "Filter",       "AnyOf",      "Composite"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(json::issue_name(static_cast<Issue>(i)), names[i]);
  }
}

TEST(SchemaViolation, DisplayForms) {
  SchemaViolation check = violation({"name"}, Issue::Filter, "a trimmed, non-empty device name");
  check.nested_path = {"precondition"};
  check.returned_issue = "not shown";
  const std::vector<std::pair<runtime::DecodeError, std::string>> cases{
      {violation({"apps", "2", "name"}, Issue::MissingKey), "MissingKey at apps/2/name"},
      {violation({"changes", "name"}, Issue::MissingKey), "MissingKey at changes/name"},
      {violation({}, Issue::InvalidType), "InvalidType at (root)"},
      {check, "Filter at name: expected a trimmed, non-empty device name"},
      {runtime::RuleRuntimeError{"text.scalarMax: inappropriate rule input or parameters"},
       "text.scalarMax: inappropriate rule input or parameters"},
      {json::JsonScanError{"unexpected end of document", 7}, "unexpected end of document at byte 7"},
  };
  for (const auto& [error, shown] : cases) EXPECT_EQ(error.display(), shown);
}

TEST(SchemaViolation, DebugFormsNameCasesAndFields) {
  SchemaViolation v = violation({"a", "0"}, Issue::Filter, "an integer");
  v.nested_path = {"x"};
  EXPECT_EQ(
      v.debug(),
      R"(SchemaViolation { path: ["a", "0"], issue: Filter, expected: Some("an integer"), nested_path: ["x"], returned_issue: None })");
  EXPECT_EQ(runtime::DecodeError(v).debug(), "Violation(" + v.debug() + ")");
  EXPECT_EQ(runtime::DecodeError(runtime::RuleRuntimeError{"unknown rule x"}).debug(), R"(Rule("unknown rule x"))");
  EXPECT_EQ(runtime::DecodeError(json::JsonScanError{"unknown escape", 3}).debug(),
            R"(Scan(JsonScanError { reason: "unknown escape", offset: 3 }))");
  EXPECT_EQ(NativeText::from_text("hi").debug(), "NativeText { units: [104, 105] }");
  const Item item{NativeText::from_text("a"), NativeText::from_text("hunter2")};
  EXPECT_EQ(item.debug(), "Item { name: NativeText { units: [97] }, secret: [REDACTED] }");
}

TEST(NativeText, RoundTripsAndReplacesUnpairedSurrogates) {
  EXPECT_EQ(NativeText::from_text("h\xC3\xA9").units, u"h\u00E9");
  EXPECT_EQ(NativeText(u"a\xD800").text(), "a\xEF\xBF\xBD");
}

// ---- The decode walk --------------------------------------------------------

struct DecodeCase {
  const char* json;
  const char* shown;  // the error's display form, or "" for success
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.json; }

class PageDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PageDecode, ReportsTheFirstFailureAtItsDataPath) {
  const auto decoded = schema::from_json<Page>(js(GetParam().json));
  if (*GetParam().shown == '\0') {
    EXPECT_TRUE(decoded.has_value()) << decoded.error().display();
  } else {
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error().display(), GetParam().shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageDecode,
    ::testing::Values(DecodeCase{R"({"type":"page","total":1,"items":[{"name":"a"}]})", ""},
                      DecodeCase{R"({"type":"page","total":0,"items":[],"unknown":true})", ""},
                      DecodeCase{R"([])", "InvalidType at (root)"},
                      DecodeCase{R"({"total":0,"items":[]})", "MissingKey at type"},
                      DecodeCase{R"({"type":"book","total":0,"items":[]})", "InvalidType at type"},
                      DecodeCase{R"({"type":"page","total":"3","items":[]})", "InvalidType at total"},
                      DecodeCase{R"({"type":"page","total":3.5,"items":[]})", "Filter at total: expected an integer"},
                      DecodeCase{R"({"type":"page","total":3.0,"items":[]})", ""},
                      DecodeCase{R"({"type":"page","total":0,"items":{}})", "InvalidType at items"},
                      DecodeCase{R"({"type":"page","total":3,"items":[{"name":"a"},{"name":"b"},{}]})",
                                 "MissingKey at items/2/name"},
                      DecodeCase{R"({"type":"page","total":1,"items":[{"name":5}]})", "InvalidType at items/0/name"},
                      DecodeCase{R"({"type":"page","total":1,"items":[{"name":" a"}]})",
                                 "Filter at items/0/name: expected a trimmed, non-empty device name"},
                      DecodeCase{R"({"type":"page","total":0,"items":[],"changes":{}})", "MissingKey at changes/name"},
                      // An optional member given as null is decoded, not absent.
                      DecodeCase{R"({"type":"page","total":0,"items":[],"changes":null})", "InvalidType at changes"},
                      DecodeCase{R"({"type":"page","total":0,"items":[{"name":"a"}]})", "Filter at (root)"}));

TEST(DecodeWalk, RecordChecksCarryTheirNestedPathAndSentence) {
  const auto decoded = schema::from_json<Page>(js(R"({"type":"page","total":0,"items":[{"name":"a"}]})"));
  ASSERT_FALSE(decoded.has_value());
  const SchemaViolation* v = decoded.error().violation();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->issue, Issue::Filter);
  EXPECT_EQ(v->nested_path, DataPath{"total"});
  EXPECT_EQ(v->returned_issue, "total must count at least the page's items");
  EXPECT_EQ(v->expected, std::nullopt);
}

TEST(DecodeWalk, WholeNumbersNeedAnIntegralValueInRange) {
  for (const char* json : {R"({"type":"circle","radius":3.5})", R"({"type":"circle","radius":9223372036854775808.0})",
                           R"({"type":"circle","radius":1e300})"}) {
    const auto decoded = schema::from_json<Circle>(js(json));
    ASSERT_FALSE(decoded.has_value()) << json;
    EXPECT_EQ(decoded.error(), runtime::DecodeError(violation({"radius"}, Issue::Filter))) << json;
  }
  const auto lowest = schema::from_json<Circle>(js(R"({"type":"circle","radius":-9223372036854775808})"));
  ASSERT_TRUE(lowest.has_value());
  EXPECT_EQ(lowest->radius, INT64_MIN);
  const auto three = schema::decode_canonical<Circle>(R"({"type":"circle","radius":3.0})");
  ASSERT_TRUE(three.has_value());
  EXPECT_EQ(schema::canonical_bytes(*three), R"({"type":"circle","radius":3})");
}

TEST(DecodeWalk, StrictContextsRefuseTheFirstUnknownMember) {
  const JsonValue value = js(R"({"name":"a","foo":1,"bar":2})");
  EXPECT_TRUE(schema::from_json<Item>(value).has_value());
  Context strict;
  strict.strict = true;
  const auto refused = Item::decode(value, {}, strict);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().display(), "UnexpectedKey at foo");
  // A strict flag given on entry is or-ed in.
  EXPECT_TRUE(codec::Record::open(value, {}, Context{}, "Item", "$", Item::keys).has_value());
  EXPECT_FALSE(codec::Record::open(value, {}, Context{}.enter("Item", "$", true), "Item", "$", Item::keys).has_value());
}

TEST(DecodeWalk, RepeatedKeysBuiltInMemoryAreRefused) {
  const JsonValue twice = JsonValue::object(
      {json::JsonEntry::make("name", JsonValue::string("a")), json::JsonEntry::make("name", JsonValue::string("b"))});
  const auto decoded = schema::from_json<Item>(twice);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().display(), "UnexpectedKey at name");
  const auto scanned = schema::decode_canonical<Item>(R"({"name":"a","name":"b"})");
  ASSERT_FALSE(scanned.has_value());
  ASSERT_NE(scanned.error().scan(), nullptr);
  EXPECT_EQ(scanned.error().scan()->reason, "duplicate object key");
}

TEST(DecodeWalk, DecodeCanonicalScansStrictlyAndRoundTrips) {
  const auto broken = schema::decode_canonical<Item>(R"({"name": )");
  ASSERT_FALSE(broken.has_value());
  ASSERT_NE(broken.error().scan(), nullptr);
  EXPECT_EQ(broken.error().display(),
            broken.error().scan()->reason + " at byte " + std::to_string(broken.error().scan()->offset));
  const auto spaced =
      schema::decode_canonical<Page>(" {\n\"type\" : \"page\", \"total\":1,\t\"items\":[{\"name\":\"a\"}]} ");
  ASSERT_TRUE(spaced.has_value());
  const std::string bytes = schema::canonical_bytes(*spaced);
  EXPECT_EQ(bytes, R"({"type":"page","total":1,"items":[{"name":"a"}]})");
  EXPECT_EQ(schema::decode_canonical<Page>(bytes), spaced);
}

TEST(DecodeWalk, ArraysNameTheirFirstItemOfANonEmptyList) {
  const auto empty = codec::array<NativeText>(js("[]"), {"tags"}, Context{}, true);
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().display(), "MissingKey at tags/0");
  EXPECT_TRUE(codec::array<NativeText>(js("[]"), {"tags"}, Context{}, false).has_value());
  const auto bad = codec::array<NativeText>(js(R"(["a",1])"), {"tags"}, Context{}, true);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().display(), "InvalidType at tags/1");
  const std::vector<Check> at_most_one{Check::field("effect/schema/isMaxLength", "Arrays",
                                                    js(R"({"maxLength":1,"unit":"elements"})"), "at most one tag")};
  const auto long_list = codec::array<NativeText>(js(R"(["a","b"])"), {"tags"}, Context{}, false, at_most_one);
  ASSERT_FALSE(long_list.has_value());
  EXPECT_EQ(long_list.error().display(), "Filter at tags: expected at most one tag");
}

TEST(DecodeWalk, IndexSignatureKeepsUnnamedMembersInOrder) {
  const JsonValue value = js(R"({"b":1,"name":"n","a":{"x":[2]}})");
  const auto record = codec::Record::open(value, {}, Context{}, "Open", "$", Item::keys);
  ASSERT_TRUE(record.has_value());
  const auto extras = record->extras(Item::keys);
  ASSERT_TRUE(extras.has_value());
  const std::vector<runtime::MapEntry> expected{{u"b", js("1")}, {u"a", js(R"({"x":[2]})")}};
  EXPECT_EQ(*extras, expected);
  // Structural equality: an integer and a float are different values.
  EXPECT_NE((runtime::MapEntry{u"b", js("1")}), (runtime::MapEntry{u"b", js("1.5")}));
  EXPECT_EQ(codec::with_extras(js(R"({"name":"n"})"), *extras), js(R"({"name":"n","b":1,"a":{"x":[2]}})"));
}

// ---- Unions -----------------------------------------------------------------

TEST(Unions, DiscriminatedUnionsPickTheMemberByItsTag) {
  EXPECT_TRUE(Shape::decode(js(R"({"type":"square","side":2})"), {}, Context{}).has_value());
  for (const auto& [json, shown] :
       std::vector<std::pair<const char*, const char*>>{{R"({"side":2})", "AnyOf at (root)"},
                                                        {R"({"type":"triangle"})", "AnyOf at (root)"},
                                                        {R"("square")", "AnyOf at (root)"},
                                                        {R"({"type":"square"})", "MissingKey at side"}}) {
    const auto decoded = Shape::decode(js(json), {}, Context{});
    ASSERT_FALSE(decoded.has_value()) << json;
    EXPECT_EQ(decoded.error().display(), shown) << json;
  }
}

TEST(Unions, TriedInTurnReportsTheMemberThatApplied) {
  EXPECT_TRUE(Shape::decode_in_turn(js(R"({"type":"circle","radius":2})"), {}, Context{}).has_value());
  for (const auto& [json, shown] :
       std::vector<std::pair<const char*, const char*>>{{R"({"type":"triangle"})", "AnyOf at (root)"},
                                                        {R"([])", "AnyOf at (root)"},
                                                        {R"({"type":"square"})", "MissingKey at side"},
                                                        {R"({"type":"circle","radius":"2"})", "AnyOf at (root)"}}) {
    const auto decoded = Shape::decode_in_turn(js(json), {}, Context{});
    ASSERT_FALSE(decoded.has_value()) << json;
    EXPECT_EQ(decoded.error().display(), shown) << json;
  }
}

TEST(Unions, UnionFailureChoosesTheFirstMemberThatGotPastItsShape) {
  struct Case {
    std::vector<SchemaViolation> failures;
    DataPath union_path;
    SchemaViolation chosen;
  };
  const std::vector<Case> cases{
      {{violation({"u"}, Issue::InvalidType), violation({"u", "type"}, Issue::InvalidType)},
       {"u"},
       violation({"u"}, Issue::AnyOf)},
      {{violation({"u"}, Issue::InvalidValue), violation({"u", "x"}, Issue::Filter, "an integer"),
        violation({"u", "y"}, Issue::MissingKey)},
       {"u"},
       violation({"u", "x"}, Issue::Filter, "an integer")},
      // AnyOf counts only from inside a member.
      {{violation({"u"}, Issue::AnyOf), violation({"u", "kind"}, Issue::AnyOf)},
       {"u"},
       violation({"u", "kind"}, Issue::AnyOf)},
      {{violation({"u"}, Issue::AnyOf)}, {"u"}, violation({"u"}, Issue::AnyOf)},
      {{}, {}, violation({}, Issue::AnyOf)},
  };
  for (const auto& c : cases) EXPECT_EQ(codec::union_failure(c.failures, c.union_path), c.chosen);
}

// ---- Codec primitives -------------------------------------------------------

TEST(Codec, NumbersAndTheirTextualNonFiniteForms) {
  EXPECT_EQ(codec::number(js("3"), {}, false), 3.0);
  EXPECT_EQ(codec::number(js("3.5"), {}, false), 3.5);
  for (const char* refused : {R"("3")", R"("NaN")", "null", "true"}) {
    EXPECT_EQ(codec::number(js(refused), {"n"}, false), std::unexpected(violation({"n"}, Issue::InvalidType)))
        << refused;
  }
  EXPECT_TRUE(std::isnan(codec::number(js(R"("NaN")"), {}, true).value()));
  EXPECT_EQ(codec::number(js(R"("Infinity")"), {}, true), HUGE_VAL);
  EXPECT_EQ(codec::number(js(R"("-Infinity")"), {}, true), -HUGE_VAL);
  for (const char* refused : {R"("nan")", R"("+Infinity")", R"("infinity")"}) {
    EXPECT_FALSE(codec::number(js(refused), {}, true).has_value()) << refused;
  }
}

TEST(Codec, RequiredTakesTheLastMemberAndExcessLooksOnlyWhenStrict) {
  const JsonValue twice = JsonValue::object({json::JsonEntry::make("a", js("1")), json::JsonEntry::make("a", js("2"))});
  EXPECT_EQ(*codec::required(twice, "a", {}).value(), js("2"));
  EXPECT_EQ(codec::required(js("[]"), "a", {"x"}), std::unexpected(violation({"x", "a"}, Issue::MissingKey)));
  const std::array<std::string_view, 1> allowed{"a"};
  EXPECT_TRUE(codec::excess(js(R"({"b":1})"), allowed, false, {}).has_value());
  EXPECT_TRUE(codec::excess(js("[1]"), allowed, true, {}).has_value());
  EXPECT_EQ(codec::excess(js(R"({"a":1,"c":2,"b":3})"), allowed, true, {"r"}),
            std::unexpected(violation({"r", "c"}, Issue::UnexpectedKey)));
}

// ---- Closed sets ------------------------------------------------------------

enum class RecordState { Active, Terminal };
enum class WitnessState { Inactive, Pending, Committed, Terminal, ResetPending };

}  // namespace
}  // namespace velunor::protocol::testing

template <>
struct velunor::protocol::runtime::ClosedSetNames<velunor::protocol::testing::RecordState> {
  using S = velunor::protocol::testing::RecordState;
  static constexpr std::array<std::pair<S, std::string_view>, 2> members{
      {{S::Active, "active"}, {S::Terminal, "terminal"}}};
};
template <>
struct velunor::protocol::runtime::ClosedSetNames<velunor::protocol::testing::WitnessState> {
  using S = velunor::protocol::testing::WitnessState;
  static constexpr std::array<std::pair<S, std::string_view>, 5> members{{{S::Inactive, "inactive"},
                                                                          {S::Pending, "pending"},
                                                                          {S::Committed, "committed"},
                                                                          {S::Terminal, "terminal"},
                                                                          {S::ResetPending, "resetPending"}}};
};

namespace velunor::protocol::testing {
namespace {

TEST(ClosedSet, NamesMatchExactly) {
  namespace closed_set = runtime::closed_set;
  EXPECT_EQ(closed_set::from_raw<WitnessState>("pending"), WitnessState::Pending);
  EXPECT_EQ(closed_set::from_raw<WitnessState>("Pending"), std::nullopt);
  EXPECT_EQ(closed_set::from_raw<WitnessState>("pending "), std::nullopt);
  EXPECT_EQ(closed_set::decode<RecordState>(js(R"("terminal")"), {}), RecordState::Terminal);
  EXPECT_EQ(closed_set::decode<RecordState>(js(R"("Active")"), {"state"}),
            std::unexpected(violation({"state"}, Issue::AnyOf)));
  EXPECT_EQ(closed_set::decode<RecordState>(js("1"), {"state"}), std::unexpected(violation({"state"}, Issue::AnyOf)));
  EXPECT_EQ(closed_set::name(WitnessState::ResetPending), "resetPending");
  EXPECT_EQ(codec::canonical(RecordState::Active), JsonValue::string("active"));
}

// ---- The decode context -----------------------------------------------------

// Records every observation; callable from several threads.
struct Recorder {
  std::mutex mutex;
  std::vector<RuleObservation> seen;

  Context context(bool evaluate_all = false) {
    Context c;
    c.evaluate_all = evaluate_all;
    c.observer = std::make_shared<const runtime::RuleObserver>([this](const RuleObservation& o) {
      std::lock_guard lock(mutex);
      seen.push_back(o);
    });
    return c;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const auto& o : seen) out.push_back(o.root_type + " " + o.schema_path + (o.passed ? "" : " failed"));
    return out;
  }
};

TEST(Context, ObserverSeesSchemaPathsUnderTheRootType) {
  Recorder recorder;
  const auto page =
      Page::decode(js(R"({"type":"page","total":1,"items":[{"name":"a"},{"name":"b"}]})"), {}, recorder.context());
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(recorder.paths(), (std::vector<std::string>{
                                  "Page $.fields.total.checks[0]",
                                  "Page $.fields.items.rest[0].fields.name.checks[0]",
                                  "Page $.fields.items.rest[0].fields.name.checks[1]",
                                  "Page $.fields.items.rest[0].fields.name.checks[0]",
                                  "Page $.fields.items.rest[0].fields.name.checks[1]",
                                  "Page $.checks[0] failed",
                              }));
  EXPECT_EQ(recorder.seen.back().rule_key,
            RuleDescriptor::from_json("page.total", "Objects", JsonValue::object()).key());
  EXPECT_EQ(recorder.seen.back().value, rv(R"({"type":"page","total":1,"items":[{"name":"a"},{"name":"b"}]})"));
  // Decoded alone, the nested type is its own root.
  Recorder alone;
  ASSERT_TRUE(Item::decode(js(R"({"name":"a"})"), {}, alone.context()).has_value());
  EXPECT_EQ(alone.paths(), (std::vector<std::string>{"Item $.fields.name.checks[0]", "Item $.fields.name.checks[1]"}));
  // The first item of a non-empty array stands under "elements[0]".
  Recorder first;
  const auto tags = codec::array_with(js(R"([{"name":"a"},{"name":"b"}])"), {},
                                      first.context().enter("Tags", "$", false), &codec::decode<Item>, true);
  ASSERT_TRUE(tags.has_value());
  EXPECT_EQ(first.paths()[0], "Tags $.elements[0].fields.name.checks[0]");
  EXPECT_EQ(first.paths()[2], "Tags $.rest[0].fields.name.checks[0]");
}

TEST(Context, EnterIsAnExactCopyOnceARootIsSet) {
  const Context root = Context{}.enter("ClientHello", "$", false);
  EXPECT_EQ(root.root_type, "ClientHello");
  const Context platform = root.child("fields.platform");
  EXPECT_EQ(platform.schema_path, "$.fields.platform");
  const Context nested = platform.enter("Other", "$.elsewhere", true);
  EXPECT_EQ(nested.root_type, "ClientHello");
  EXPECT_EQ(nested.schema_path, "$.fields.platform");
  EXPECT_FALSE(nested.strict);
  // An inline type decoded on its own enters with its root's name and position.
  const Context inline_alone = Context{}.enter("ClientHello", "$.fields.platform", false);
  EXPECT_EQ(inline_alone.schema_path, platform.schema_path);
  EXPECT_EQ(Context{}.schema_path, "$");
  EXPECT_TRUE(Context{}.root_type.empty());
}

std::vector<Check> second_fails_third_unknown() {
  return {
      Check::field("effect/schema/isInt", "Number", JsonValue::object(), "an integer"),
      Check::field("effect/schema/isBetween", "Number", js(R"({"minimum":1,"maximum":2})"), "a value between 1 and 2"),
      Check::field("no.such.rule", "Number", JsonValue::object(), "never")};
}

TEST(Context, FirstFailureDecidesUnlessARuleCannotBeEvaluated) {
  const RuleValue five(5.0);
  const auto stopped = Context{}.require(second_fails_third_unknown(), five, {"n"});
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().display(), "Filter at n: expected a value between 1 and 2");
  Recorder recorder;
  const auto all = recorder.context(true).require(second_fails_third_unknown(), five, {"n"});
  ASSERT_FALSE(all.has_value());
  EXPECT_EQ(all.error().display(), "unknown rule no.such.rule");
  EXPECT_EQ(recorder.paths(), (std::vector<std::string>{" $.checks[0]", " $.checks[1] failed"}));
}

TEST(Context, EvaluateAllKeepsTheFirstViolationAndStopsAtATerminalCheck) {
  auto failing = [](const char* expected, bool terminal) {
    Check check = Check::field("effect/schema/isBetween", "Number", js(R"({"minimum":10,"maximum":20})"), expected);
    std::get<Check::Leaf>(check.node).terminal = terminal;
    return check;
  };
  Recorder recorder;
  const auto all = recorder.context(true).require(
      {failing("first", false), failing("second", true), failing("third", false)}, RuleValue(5.0), {});
  EXPECT_EQ(all.error().display(), "Filter at (root): expected first");
  EXPECT_EQ(recorder.paths().size(), 2u);
}

TEST(Context, GroupsIndexTheirChecksUnderTheGroup) {
  Recorder recorder;
  const std::vector<Check> checks{
      Check::field("effect/schema/isInt", "Number", JsonValue::object(), "an integer"),
      Check::group({Check::field("effect/schema/isInt", "Number", JsonValue::object(), "an integer"),
                    Check::field("effect/schema/isBetween", "Number", js(R"({"minimum":0,"maximum":4})"), "0 to 4")})};
  const auto result = recorder.context().enter("Sequence", "$", false).require(checks, RuleValue(5.0), {});
  EXPECT_EQ(result.error().display(), "Filter at (root): expected 0 to 4");
  EXPECT_EQ(recorder.paths(), (std::vector<std::string>{"Sequence $.checks[0]", "Sequence $.checks[1].checks[0]",
                                                        "Sequence $.checks[1].checks[1] failed"}));
}

TEST(Context, AFailureWithoutNestedPathPointsAtTheSessionMismatch) {
  const Check envelope =
      Check::leaf(Check::Leaf{RuleDescriptor::from_json("envelope.sessionIdentity", "Objects", JsonValue::object()),
                              std::nullopt, std::nullopt, "sessionId must match the envelope sessionId", false});
  const auto result = Context{}.require({envelope}, rv(R"({"sessionId":"a","payload":{"sessionId":"b"}})"), {});
  ASSERT_FALSE(result.has_value());
  const SchemaViolation* v = result.error().violation();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->nested_path, (DataPath{"payload", "sessionId"}));
  EXPECT_EQ(v->returned_issue, "sessionId must match the envelope sessionId");
}

}  // namespace
}  // namespace velunor::protocol::testing

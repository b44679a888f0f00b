#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_test_support.hpp"
#include "reliability_test_support.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace {

using reliability_test::edited;
using wire_test::expect_outcomes;
using wire_test::outcome;

constexpr std::string_view kStep =
    R"({"name":"client.execution","startOffsetMs":0,"durationMs":12,"status":"ok","attributes":[]})";

std::string steps(std::size_t count, std::size_t bad = SIZE_MAX) {
  std::string out = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) out += ",";
    out += i == bad ? std::string(R"({"name":"Bad","startOffsetMs":0,"durationMs":0,"status":"ok","attributes":[]})")
                    : std::string(kStep);
  }
  return out + "]";
}

std::string trace(std::initializer_list<reliability_test::Change> changes = {}) {
  const std::string base = R"({"schemaVersion":1,"attemptId":")" + std::string(reliability_test::kUuid) +
                           R"(","anchorAt":1765798274000,"clientVersion":"1.2.3","clientBuild":42,"channel":"beta",)"
                           R"("osMajor":15,"truncated":false,"steps":)" +
                           steps(1) + "}";
  return edited(base, changes);
}

std::string with_attribute(std::string_view value) {
  return R"({"name":"client.execution","startOffsetMs":0,"durationMs":0,"status":"ok","attributes":[{"key":"k","value":)" +
         std::string(value) + "}]}";
}

TEST(DictationTrace, MembersAndLimits) {
  constexpr std::string_view kAnchor = "Filter at anchorAt: expected a value between 1577836800000 and 4102444800000";
  expect_outcomes<DictationTrace>({
      {trace(), "ok"},
      {trace({{"schemaVersion", "1.0"}}), "ok"},
      {trace({{"schemaVersion", "2"}}), "InvalidType at schemaVersion"},
      {trace({{"schemaVersion", R"("1")"}}), "InvalidType at schemaVersion"},
      {trace({{"schemaVersion", ""}}), "MissingKey at schemaVersion"},
      {trace({{"anchorAt", "1577836800000"}}), "ok"},
      {trace({{"anchorAt", "4102444800000"}}), "ok"},
      {trace({{"anchorAt", "1577836799999"}}), kAnchor},
      {trace({{"anchorAt", "4102444800001"}}), kAnchor},
      {trace({{"anchorAt", "1577836800000.5"}}), "Filter at anchorAt: expected an integer"},
      {trace({{"clientBuild", "2147483648"}}), "Filter at clientBuild: expected a value between 1 and 2147483647"},
      {trace({{"osMajor", "13"}}), "Filter at osMajor: expected a value between 14 and 99"},
      {trace({{"truncated", R"("false")"}}), "InvalidType at truncated"},
      {trace({{"sessionId", "null"}}), "InvalidType at sessionId"},
      {trace({{"sessionId", R"("6f1c2b1e-8d3a-1c59-9b7e-2a4d5e6f7a8b")"}}),
       "Filter at sessionId: expected a lowercase version 4 UUID"},
      {trace({{"steps", "[]"}}), "Filter at steps: expected a value with a length of at least 1"},
      {trace({{"steps", steps(64)}}), "ok"},
      {trace({{"steps", steps(65)}}), "Filter at steps: expected a value with a length of at most 64"},
      {trace({{"steps", steps(70, 4)}}), "Filter at steps/4/name: expected a trace token"},
  });
  EXPECT_EQ(outcome<DictationTrace>(trace({{"extra", "1"}}), wire_test::strict_context()), "UnexpectedKey at extra");
  // A number written with an exponent is held as the whole number it denotes;
  // 1.5e12 itself lies before the earliest anchor.
  EXPECT_EQ(outcome<DictationTrace>(trace({{"anchorAt", "1.5e12"}})), kAnchor);
  auto exponent = wire_test::decoded<DictationTrace>(trace({{"anchorAt", "1.6e12"}}));
  ASSERT_TRUE(exponent);
  EXPECT_EQ(exponent->anchor_at(), 1600000000000);
  EXPECT_NE(runtime::schema::canonical_bytes(*exponent).find(R"("anchorAt":1600000000000,)"), std::string::npos);
  auto plain = wire_test::decoded<DictationTrace>(trace({{"schemaVersion", "1.0"}, {"extra", "1"}}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(runtime::schema::canonical_bytes(*plain), trace());
}

TEST(DictationTraceStep, RangesStatusAndAttributes) {
  const auto step = [](std::initializer_list<reliability_test::Change> changes) { return edited(kStep, changes); };
  constexpr std::string_view kParent = "Filter at parent: expected a value between 0 and 63";
  expect_outcomes<DictationTraceStep>({
      {step({{"parent", "0"}}), "ok"},
      {step({{"parent", "63"}}), "ok"},
      {step({{"parent", "64"}}), kParent},
      {step({{"parent", "-1"}}), kParent},
      {step({{"parent", "null"}}), "InvalidType at parent"},
      {step({{"startOffsetMs", "600000"}}), "ok"},
      {step({{"startOffsetMs", "600001"}}), "Filter at startOffsetMs: expected a value between 0 and 600000"},
      {step({{"durationMs", "600001"}}), "Filter at durationMs: expected a value between 0 and 600000"},
      {step({{"status", R"("OK")"}}), "AnyOf at status"},
      {step({{"attributes", ""}}), "MissingKey at attributes"},
      {step({{"attributes", R"([{"key":"a","value":1},{"key":"a","value":1},{"key":"a","value":1},)"
                            R"({"key":"a","value":1},{"key":"a","value":1},{"key":"a","value":1},)"
                            R"({"key":"a","value":1},{"key":"a","value":1},{"key":"a","value":1}])"}}),
       "Filter at attributes: expected a value with a length of at most 8"},
  });
}

TEST(DictationTraceAttributeValue, TheJsonKindChoosesTheAlternative) {
  expect_outcomes<DictationTraceStep>({
      {with_attribute(R"("client.execution")"), "ok"},
      {with_attribute("true"), "ok"},
      {with_attribute("0"), "ok"},
      {with_attribute("100000"), "ok"},
      {with_attribute("5.0"), "ok"},
      {with_attribute("100001"), "Filter at attributes/0/value: expected a value between 0 and 100000"},
      {with_attribute("2.5"), "Filter at attributes/0/value: expected an integer"},
      {with_attribute(R"("A")"), "Filter at attributes/0/value: expected a trace token"},
      {with_attribute(R"("a b")"), "Filter at attributes/0/value: expected a trace token"},
      {with_attribute("null"), "AnyOf at attributes/0/value"},
      {with_attribute("{}"), "AnyOf at attributes/0/value"},
  });
  auto five = wire_test::decoded<DictationTraceAttributeValue>("5.0");
  auto yes = wire_test::decoded<DictationTraceAttributeValue>("true");
  auto one = wire_test::decoded<DictationTraceAttributeValue>("1");
  auto token = wire_test::decoded<DictationTraceAttributeValue>(R"("client.execution")");
  ASSERT_TRUE(five && yes && one && token);
  EXPECT_EQ(five->value(), DictationTraceAttributeValue::Value(std::in_place_index<2>, 5));
  EXPECT_EQ(runtime::schema::canonical_bytes(*five), "5");
  EXPECT_EQ(five->debug(), "Member2(5)");
  EXPECT_EQ(yes->debug(), "Member1(true)");
  EXPECT_TRUE(token->debug().starts_with("DictationTraceToken(DictationTraceToken { value: "));
  // true and 1 are different alternatives.
  EXPECT_NE(*yes, *one);
  EXPECT_EQ(DictationTraceAttributeValue(true), *yes);
  EXPECT_EQ(DictationTraceAttributeValue(std::int64_t{1}), *one);
}

TEST(SubmitDictationTracesRequest, OneToTenTracesDecodedBeforeTheirLength) {
  const auto traces = [](std::size_t count, std::size_t bad = SIZE_MAX) {
    std::string out = R"({"traces":[)";
    for (std::size_t i = 0; i < count; ++i) {
      if (i != 0) out += ",";
      out += i == bad ? trace({{"osMajor", "13"}}) : trace();
    }
    return out + "]}";
  };
  expect_outcomes<SubmitDictationTracesRequest>({
      {traces(10), "ok"},
      {traces(11), "Filter at traces: expected a value with a length of at most 10"},
      {traces(11, 10), "Filter at traces/10/osMajor: expected a value between 14 and 99"},
      {traces(0), "MissingKey at traces/0"},
  });
  expect_outcomes<SubmitDictationTracesResponse>({
      {R"({"outcomes":[]})", "ok"},
      {R"({"outcomes":["accepted","duplicate","rejected","rejected"]})", "ok"},
      {R"({"outcomes":["Accepted"]})", "AnyOf at outcomes/0"},
  });
  auto one = wire_test::decoded<DictationTrace>(trace());
  ASSERT_TRUE(one);
  auto made = SubmitDictationTracesRequest::make({*one, *one});
  ASSERT_TRUE(made);
  wire_test::expect_round_trip(*made);
  EXPECT_EQ(outcome(SubmitDictationTracesRequest::make(std::vector<DictationTrace>(11, *one))),
            "Filter at traces: expected a value with a length of at most 10");
}

TEST(DictationTrace, MakeBuildsStepsAndTraces) {
  auto name = DictationTraceToken::make(runtime::NativeText::from_text("dictation"));
  auto key = DictationTraceToken::make(runtime::NativeText::from_text("route"));
  ASSERT_TRUE(name && key);
  const std::optional<std::int64_t> root;
  auto step = DictationTraceStep::make(*name, root, 0, 250, DictationTraceStatus::ok,
                                       {DictationTraceAttribute(*key, DictationTraceAttributeValue(true))});
  ASSERT_TRUE(step);
  EXPECT_EQ(
      runtime::schema::canonical_bytes(*step),
      R"({"name":"dictation","startOffsetMs":0,"durationMs":250,"status":"ok","attributes":[{"key":"route","value":true}]})");
  EXPECT_EQ(outcome(DictationTraceStep::make(*name, 64, 0, 0, DictationTraceStatus::ok, {})),
            "Filter at parent: expected a value between 0 and 63");
  auto base = wire_test::decoded<DictationTrace>(trace());
  ASSERT_TRUE(base);
  const std::optional<runtime::NativeText> no_session;
  auto made = DictationTrace::make(base->attempt_id(), no_session, 1765798274000, base->client_version(), 42,
                                   ReliabilityChannel::beta, 15, false, {*step});
  ASSERT_TRUE(made);
  EXPECT_TRUE(runtime::schema::canonical_bytes(*made).starts_with(R"({"schemaVersion":1,"attemptId":)"));
  EXPECT_EQ(outcome(DictationTrace::make(base->attempt_id(), no_session, 1765798274000, base->client_version(), 42,
                                         ReliabilityChannel::beta, 15, false, {})),
            "Filter at steps: expected a value with a length of at least 1");
}

// The literals of an enumeration in case order; each decodes back to its
// own case.
template <class Enum>
std::vector<std::string> literals_of() {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < Enum::case_count; ++i) {
    const Enum value(static_cast<typename Enum::Case>(i));
    out.emplace_back(value.literal());
    auto again = runtime::schema::from_json<Enum>(json::JsonValue::string(value.literal()));
    EXPECT_TRUE(again && *again == value) << value.literal();
  }
  return out;
}

TEST(DictationTraceVocabularies, StepNamesAndKeysAreTheirDottedTexts) {
  EXPECT_EQ(literals_of<DictationTraceStepName>(), (std::vector<std::string>{"client.dictation",
                                                                             "client.execution",
                                                                             "client.execution.run",
                                                                             "client.execution.revalidation",
                                                                             "client.execution.gate",
                                                                             "client.execution.directWrite",
                                                                             "client.execution.directSettle",
                                                                             "client.execution.pasteWrite",
                                                                             "client.execution.pasteSettle",
                                                                             "client.execution.readbackPoll",
                                                                             "client.execution.restore",
                                                                             "client.execution.reaim",
                                                                             "client.keyboard",
                                                                             "client.keyboard.webView",
                                                                             "client.keyboard.capture",
                                                                             "client.keyboard.firstFrame",
                                                                             "client.keyboard.stop",
                                                                             "client.keyboard.result",
                                                                             "client.keyboard.insert",
                                                                             "client.keyboard.fallback"}));
  EXPECT_EQ(literals_of<DictationTraceAttributeKey>(),
            (std::vector<std::string>{"velunor.run", "velunor.route", "velunor.result", "velunor.refusal",
                                      "velunor.gate", "velunor.readback", "velunor.readback.verdict", "velunor.restore",
                                      "velunor.reaim.stoppedAt", "velunor.reaim.anchor", "velunor.reaim.gap",
                                      "velunor.reaim.admission", "velunor.supportedApp", "velunor.appClass",
                                      "velunor.targetRole", "velunor.keyboard.stopReason", "velunor.keyboard.insert",
                                      "velunor.keyboard.fallback", "velunor.keyboard.footprint"}));
  // The case names join the dotted segments.
  EXPECT_EQ(DictationTraceStepName(DictationTraceStepName::clientExecutionDirectWrite).literal(),
            "client.execution.directWrite");
  EXPECT_EQ(DictationTraceAttributeKey(DictationTraceAttributeKey::velunorReaimStoppedAt).literal(),
            "velunor.reaim.stoppedAt");
  // Every step name and key is a trace token as it stands.
  for (const auto& text : literals_of<DictationTraceStepName>()) {
    EXPECT_EQ(outcome<DictationTraceToken>("\"" + text + "\""), "ok") << text;
  }
  for (const auto& text : literals_of<DictationTraceAttributeKey>()) {
    EXPECT_EQ(outcome<DictationTraceToken>("\"" + text + "\""), "ok") << text;
  }
}

TEST(DictationTraceVocabularies, ReaimValuesAreTheirCaseNames) {
  EXPECT_EQ(literals_of<DictationReaimStop>(),
            (std::vector<std::string>{"notMoved", "notInsert", "unmatched", "leaseNotLive", "notOffered", "notAdmitted",
                                      "notGranted", "noCaret", "templateRefused", "none"}));
  const auto gaps = literals_of<DictationReaimGap>();
  ASSERT_EQ(gaps.size(), 21u);
  EXPECT_EQ(gaps.front(), "foreignGrant");
  EXPECT_EQ(gaps[7], "selectionNotCaret");
  EXPECT_EQ(gaps[19], "boundsViolated");
  EXPECT_EQ(gaps.back(), "none");
  const auto admissions = literals_of<DictationReaimAdmission>();
  ASSERT_EQ(admissions.size(), 16u);
  EXPECT_EQ(admissions.front(), "secureSubrole");
  EXPECT_EQ(admissions[6], "untrusted");
  EXPECT_EQ(admissions[14], "applicationPolicy");
  EXPECT_EQ(admissions.back(), "none");
  expect_outcomes<DictationReaimStop>({{R"("leaseNotLive")", "ok"}, {R"("LeaseNotLive")", "AnyOf at (root)"}});
}

TEST(DictationTracesFamily, EveryTypeRoundTripsAndRunsTheTablesRootChecks) {
  using live_test::canonical_sample;
  std::string with_session = trace();
  with_session.insert(with_session.find(R"("anchorAt")"), R"("sessionId":"6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b",)");
  live_test::expect_samples({
      {"DictationTrace", with_session, &canonical_sample<DictationTrace>},
      {"DictationTraceStep", with_attribute("42"), &canonical_sample<DictationTraceStep>},
      {"DictationTraceAttribute", R"({"key":"ok.x","value":"y_1"})", &canonical_sample<DictationTraceAttribute>},
      {"DictationTraceAttributeValue", "false", &canonical_sample<DictationTraceAttributeValue>},
      {"DictationTraceStatus", R"("skipped")", &canonical_sample<DictationTraceStatus>},
      {"DictationTraceOutcome", R"("duplicate")", &canonical_sample<DictationTraceOutcome>},
      {"DictationTraceStepName", R"("client.execution.readbackPoll")", &canonical_sample<DictationTraceStepName>},
      {"DictationTraceAttributeKey", R"("velunor.readback.verdict")", &canonical_sample<DictationTraceAttributeKey>},
      {"DictationReaimStop", R"("templateRefused")", &canonical_sample<DictationReaimStop>},
      {"DictationReaimGap", R"("splitsSurrogatePair")", &canonical_sample<DictationReaimGap>},
      {"DictationReaimAdmission", R"("applicationPolicy")", &canonical_sample<DictationReaimAdmission>},
      {"SubmitDictationTracesRequest", R"({"traces":[)" + trace() + "]}",
       &canonical_sample<SubmitDictationTracesRequest>},
      {"SubmitDictationTracesResponse", R"({"outcomes":["rejected"]})",
       &canonical_sample<SubmitDictationTracesResponse>},
  });
}

}  // namespace
}  // namespace velunor::protocol::generated

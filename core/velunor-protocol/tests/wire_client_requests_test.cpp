#include <gtest/gtest.h>

#include <string>

#include "live_test_support.hpp"
#include "velunor/protocol/generated/client_requests.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/live/platform_target.hpp"
#include "wire_test_support.hpp"

namespace velunor::protocol::generated {
namespace wire_client_requests_test {

using live_test::canonical_sample;
using live_test::expect_detailed;
using runtime::NativeText;
using wire_test::outcome;

const std::string kTargetId(live_test::kTarget);
constexpr std::string_view kRequestMac = R"({"platform":"macos","bundleId":"com.example.notes"})";
constexpr std::string_view kCapabilities =
    R"({"readSelection":true,"readSurroundingText":true,"insertText":true,"replaceSelection":true,)"
    R"("replaceRange":false,"syntheticKeys":false})";
constexpr std::string_view kContext =
    R"({"before":"ab","selected":"","after":"c","selectionRange":{"start":2,"end":2}})";
constexpr std::string_view kDraft =
    R"({"name":"Letter","traits":["shortParagraphs"],"headings":["Plan"],"alwaysInclude":[],"wording":"keep"})";

std::string target(std::string_view application = kRequestMac, std::string_view capabilities = kCapabilities,
                   std::string_view editable = "true") {
  return R"({"id":")" + kTargetId + R"(","application":)" + std::string(application) +
         R"(,"role":"textArea","editable":)" + std::string(editable) + R"(,"secureState":"notSecure","capabilities":)" +
         std::string(capabilities) + "}";
}

// A platform session start with the given target and context and further
// members after the preference revision.
std::string started(std::string_view members = "", const std::string& at = target(),
                    std::string_view context = kContext) {
  return R"({"type":"sessionStarted","requestedOperation":"insert","target":)" + at + R"(,"context":)" +
         std::string(context) + R"(,"preferenceRevision":3)" + std::string(members) + "}";
}

std::string context_updated(std::string_view target_id, std::string_view context) {
  return R"({"type":"contextUpdated","targetId":")" + std::string(target_id) + R"(","context":)" +
         std::string(context) + "}";
}

constexpr std::string_view kLegacyMac = R"({"bundleId":"com.example.notes"})";

std::string legacy_started(std::string_view members = "") { return started(members, target(kLegacyMac)); }

const std::string kAction(live_test::kAction);

std::string reported(std::string_view result) {
  return R"({"type":"actionResult","result":)" + std::string(result) + "}";
}

constexpr std::string_view kRevised =
    R"({"before":"ab","selected":"x","after":"","selectionRange":{"start":2,"end":3},"revision":4})";

TEST(ClientRequestsFamily, EveryTypeRoundTripsThroughItsCanonicalBytes) {
  live_test::expect_samples({
      {"PlatformTarget", target(), &canonical_sample<PlatformTarget>},
      {"PlatformTarget (Windows)",
       target(R"({"platform":"windows","kind":"unpackaged","appUserModelId":"Contoso.Editor"})"),
       &canonical_sample<PlatformTarget>},
      {"PlatformTarget (iOS)", target(R"({"platform":"ios","keyboardType":"default","returnKeyKind":"send"})"),
       &canonical_sample<PlatformTarget>},
      {"PlatformSessionStarted", started(R"(,"field":"hasText","templatePreview":)" + std::string(kDraft)),
       &canonical_sample<PlatformSessionStarted>},
      {"PlatformSessionStarted (bare)", started(), &canonical_sample<PlatformSessionStarted>},
      {"ContextUpdated", context_updated(kTargetId, kRevised), &canonical_sample<ContextUpdated>},
      {"SessionStarted", legacy_started(R"(,"field":"empty","templatePreview":)" + std::string(kDraft)),
       &live_test::wire_sample<SessionStarted>},
      {"SessionStarted (bare)", legacy_started(), &live_test::wire_sample<SessionStarted>},
      {"ActionResultReported", reported(R"({"status":"stale","actionId":")" + kAction + R"(","error":"textChanged"})"),
       &canonical_sample<ActionResultReported>},
  });
}

TEST(ActionResultReported, TheResultIsChosenByItsStatus) {
  const std::string failed = R"({"status":"failed","actionId":")" + kAction + R"(","error":"secureTarget"})";
  expect_detailed<ActionResultReported>({
      {reported(failed), "ok"},
      {reported(R"({"status":"applied","actionId":")" + kAction + R"(","observedRevision":2})"), "ok"},
      {reported(R"({"status":"Applied","actionId":")" + kAction + R"("})"), "AnyOf at result"},
      {reported(R"({"type":"applied","actionId":")" + kAction + R"("})"), "AnyOf at result"},
      {reported(R"({"status":"unverified","actionId":")" + kAction + R"(","error":"secureTarget"})"),
       "AnyOf at result/error"},
      {R"({"type":"actionPlanned","result":{}})", "InvalidType at type"},
      {R"({"type":"actionResult"})", "MissingKey at result"},
  });
  // A failed report is read as the failed member, whatever else it carries.
  auto report = wire_test::decoded<ActionResultReported>(reported(failed));
  ASSERT_TRUE(report);
  ASSERT_TRUE(std::holds_alternative<ActionFailed>(report->result().value()));
  EXPECT_EQ(std::get<ActionFailed>(report->result().value()).error(), ActionFailureReason::secureTarget);

  const wire_test::Observed observed;
  EXPECT_EQ(outcome<ActionResultReported>(reported(failed), observed.context()), "ok");
  EXPECT_EQ(*observed.seen,
            std::vector<std::string>{"ActionResultReported $.fields.result.members[1].fields.actionId.checks[0]"});

  auto id = ActionId::make(NativeText::from_text(live_test::kAction));
  ASSERT_TRUE(id);
  auto applied = ActionApplied::make(*id, std::nullopt);
  ASSERT_TRUE(applied);
  const ActionResultReported built{ActionResult(*applied)};
  EXPECT_EQ(runtime::schema::canonical_bytes(built),
            reported(R"({"status":"applied","actionId":")" + kAction + R"("})"));
  wire_test::expect_round_trip(built);
}

// The two forms share their type tag and differ in their target only: the
// legacy target names a macOS application by its bundle identifier alone.
TEST(SessionStarted, TheLegacyFormCarriesTheLegacyTarget) {
  expect_detailed<SessionStarted>({
      {legacy_started(), "ok"},
      {started(), "InvalidType at target/application/platform"},
      {legacy_started(R"(,"field":"Empty")"), "AnyOf at field"},
      {R"({"type":"sessionStarted","requestedOperation":"insert","target":)" + target(kLegacyMac) +
           R"(,"preferenceRevision":3,"field":null})",
       "MissingKey at context"},
  });
  expect_detailed<PlatformSessionStarted>({{legacy_started(), "AnyOf at target/application"}});
  auto request = wire_test::decoded<SessionStarted>(legacy_started());
  ASSERT_TRUE(request);
  // The decoded form names the platform the wire form implies.
  EXPECT_EQ(json::canonical::serialize(request->decoded_json()), started());
  EXPECT_EQ(request->target().application().bundle_id(), NativeText::from_text("com.example.notes"));
}

// Both forms' constructors write the members they were given in table order,
// absent optional members left out, and keep a template preview.
template <class Request, class Target>
void expect_make_writes_members_in_order(const std::string& target_json) {
  auto request_target = wire_test::decoded<Target>(target_json);
  auto context = wire_test::decoded<TextContext>(kContext);
  auto revision = PreferenceRevision::make(9);
  auto draft = wire_test::decoded<TemplateDraft>(kDraft);
  ASSERT_TRUE(request_target && context && revision && draft);
  auto made = Request::make(RequestedOperation::replaceSelection, *request_target, *context, *revision, std::nullopt,
                            std::nullopt);
  ASSERT_TRUE(made) << made.error().display();
  EXPECT_EQ(runtime::schema::canonical_bytes(*made),
            R"({"type":"sessionStarted","requestedOperation":"replaceSelection","target":)" + target_json +
                R"(,"context":)" + std::string(kContext) + R"(,"preferenceRevision":9})");
  EXPECT_EQ(made->requested_operation(), RequestedOperation::replaceSelection);
  auto previewed =
      Request::make(RequestedOperation::insert, *request_target, *context, *revision, FieldState::empty, *draft);
  ASSERT_TRUE(previewed);
  EXPECT_EQ(previewed->template_preview(), *draft);
  wire_test::expect_round_trip(*previewed);
}

TEST(SessionStarted, MakeWritesThePassedMembersInTableOrder) {
  expect_make_writes_members_in_order<SessionStarted, LegacyTarget>(target(kLegacyMac));
}

TEST(PlatformSessionStarted, MakeWritesThePassedMembersInTableOrder) {
  expect_make_writes_members_in_order<PlatformSessionStarted, PlatformTarget>(target());
}

live::SessionTarget session_target(std::string_view application) {
  auto id = TargetId::make(NativeText::from_text(live_test::kTarget));
  auto app = wire_test::decoded<Application>(application);
  auto capabilities = wire_test::decoded<TargetCapabilities>(kCapabilities);
  return live::SessionTarget{*id, *app, TargetRole::comboBox, false, SecureState::unknown, *capabilities};
}

TEST(PlatformTarget, FromTheSessionsTargetInEveryApplicationForm) {
  for (const auto& [application, platform_form] : std::vector<std::pair<std::string_view, std::string_view>>{
           {kLegacyMac, kRequestMac},
           {R"({"platform":"windows","kind":"packaged","packageFamilyName":"Contoso.Editor_8wekyb3d8bbwe",)"
            R"("applicationId":"App"})",
            R"({"platform":"windows","kind":"packaged","packageFamilyName":"Contoso.Editor_8wekyb3d8bbwe",)"
            R"("applicationId":"App"})"},
           {R"({"platform":"ios","keyboardType":"url","returnKeyKind":"go"})",
            R"({"platform":"ios","keyboardType":"url","returnKeyKind":"go"})"},
       }) {
    SCOPED_TRACE(application);
    auto made = live::platform_target_from(session_target(application));
    ASSERT_TRUE(made) << made.error().display();
    EXPECT_EQ(runtime::schema::canonical_bytes(*made),
              R"({"id":")" + kTargetId + R"(","application":)" + std::string(platform_form) +
                  R"(,"role":"comboBox","editable":false,"secureState":"unknown","capabilities":)" +
                  std::string(kCapabilities) + "}");
    wire_test::expect_round_trip(*made);
  }
}

TEST(PlatformTarget, MembersAreReadInTableOrder) {
  constexpr std::string_view kAllFalse =
      R"({"readSelection":false,"readSurroundingText":false,"insertText":false,"replaceSelection":false,)"
      R"("replaceRange":false,"syntheticKeys":false})";
  std::string no_capabilities = target();
  no_capabilities.erase(no_capabilities.find(R"(,"capabilities")"));
  no_capabilities += "}";
  expect_detailed<PlatformTarget>({
      {target(), "ok"},
      {target(kRequestMac, kAllFalse), "ok"},
      {target(kRequestMac, kCapabilities, R"("true")"), "InvalidType at editable"},
      {target(kRequestMac,
              R"({"readSelection":true,"readSurroundingText":true,"insertText":true,"replaceSelection":true,)"
              R"("replaceRange":false})"),
       "MissingKey at capabilities/syntheticKeys"},
      {target(kRequestMac, R"({"readSelection":true,"readSurroundingText":true,"insertText":1,"replaceSelection":true,)"
                           R"("replaceRange":false,"syntheticKeys":false})"),
       "InvalidType at capabilities/insertText"},
      {no_capabilities, "MissingKey at capabilities"},
      {R"({"id":"X","application":7})", "Filter at id: expected a lowercase canonical UUID"},
      {target(R"({"platform":"macos","bundleId":"notes"})"),
       "Filter at application/bundleId: expected a reverse-DNS bundle identifier"},
      {target(R"({"platform":"linux","bundleId":"a.b"})"), "AnyOf at application"},
  });
  std::string role = target();
  role.replace(role.find("textArea"), 8, "button");
  EXPECT_EQ(outcome<PlatformTarget>(role), "AnyOf at role");
  auto decoded_target = wire_test::decoded<PlatformTarget>(target());
  ASSERT_TRUE(decoded_target);
  EXPECT_EQ(decoded_target->role(), TargetRole::textArea);
  EXPECT_TRUE(decoded_target->editable());
  EXPECT_FALSE(decoded_target->capabilities().synthetic_keys());
  EXPECT_TRUE(std::holds_alternative<MacApplication>(decoded_target->application().value()));
}

TEST(PlatformSessionStarted, OptionalMembersAndTheOrderOfFailures) {
  expect_detailed<PlatformSessionStarted>({
      {started(), "ok"},
      {started(R"(,"field":"unknown")"), "ok"},
      {started(R"(,"field":null)"), "AnyOf at field"},
      {started(R"(,"field":"hasTexT")"), "AnyOf at field"},
      {started(R"(,"templatePreview":null)"), "InvalidType at templatePreview"},
      {started(R"(,"templatePreview":{"name":"","traits":[],"headings":[],"alwaysInclude":[],"wording":"keep"})"),
       "Filter at templatePreview/name: expected a trimmed, non-empty line"},
      {R"({"type":"sessionCompleted","requestedOperation":"insert"})", "InvalidType at type"},
      {R"({"requestedOperation":"insert"})", "MissingKey at type"},
      {R"({"type":"sessionStarted","requestedOperation":"replace"})", "AnyOf at requestedOperation"},
      // Members are read in table order: the missing context is reported
      // before the malformed field state is looked at.
      {R"({"type":"sessionStarted","requestedOperation":"insert","target":)" + target() +
           R"(,"preferenceRevision":3,"field":7})",
       "MissingKey at context"},
      {R"({"type":"sessionStarted","requestedOperation":"insert","target":)" + target() + R"(,"context":)" +
           std::string(kContext) + R"(,"preferenceRevision":-1})",
       "Filter at preferenceRevision: expected a value greater than or equal to 0"},
      {started(R"(,"foo":1)"), "ok"},
  });
  EXPECT_EQ(outcome<PlatformSessionStarted>(started(R"(,"foo":1)"), wire_test::strict_context()),
            "UnexpectedKey at foo");
  auto bare = wire_test::decoded<PlatformSessionStarted>(started(R"(,"foo":1)"));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->field(), std::nullopt);
  EXPECT_EQ(bare->template_preview(), std::nullopt);
  EXPECT_EQ(runtime::schema::canonical_bytes(*bare), started());
}

// Selection offsets count UTF-16 code units: a character outside the Basic
// Multilingual Plane is two units wide, wherever the context travels.
TEST(PlatformSessionStarted, SelectionRangesCountUtf16CodeUnits) {
  const auto with_selection = [](int start, int end) {
    return started("", target(),
                   R"({"before":"abc","selected":"\ud83d\ude00","after":"","selectionRange":{"start":)" +
                       std::to_string(start) + R"(,"end":)" + std::to_string(end) + "}}");
  };
  expect_detailed<PlatformSessionStarted>({
      {with_selection(3, 5), "ok"},
      {with_selection(3, 4),
       "Filter at context on selectionRange: the range width must equal the selected text in UTF-16 code units, "
       "unless the context carries no text"},
      {with_selection(4, 3), "Filter at context/selectionRange on end: end must not precede start"},
  });
  auto request = wire_test::decoded<PlatformSessionStarted>(with_selection(3, 5));
  ASSERT_TRUE(request);
  ASSERT_TRUE(request->context().selection_range());
  EXPECT_EQ(request->context().selection_range()->end() - request->context().selection_range()->start(), 2);
  EXPECT_EQ(request->context().selected().units.size(), 2u);
  // The context's texts never reach a debug form.
  EXPECT_NE(request->debug().find("selected: [REDACTED]"), std::string::npos) << request->debug();
}

TEST(ContextUpdated, ATargetAndARevisedContext) {
  expect_detailed<ContextUpdated>({
      {context_updated(kTargetId, kRevised), "ok"},
      {R"({"type":"contextUpdate","context":7})", "InvalidType at type"},
      {R"({"type":5})", "InvalidType at type"},
      {R"({"type":"contextUpdated","context":7})", "MissingKey at targetId"},
      {context_updated("7D444840-9DC0-81D4-B3FE-0A0C2D4E6F80", kRevised),
       "Filter at targetId: expected a lowercase canonical UUID"},
      {context_updated(kTargetId, kContext), "Filter at context: expected a text context with a revision"},
      {context_updated(kTargetId,
                       R"({"before":"","selected":"x","after":"","selectionRange":{"start":0,"end":2},"revision":1})"),
       "Filter at context on selectionRange: the range width must equal the selected text in UTF-16 code units, "
       "unless the context carries no text"},
  });
  const std::string extra = R"({"x":[1],)" + context_updated(kTargetId, kRevised).substr(1);
  EXPECT_EQ(outcome<ContextUpdated>(extra), "ok");
  EXPECT_EQ(outcome<ContextUpdated>(extra, wire_test::strict_context()), "UnexpectedKey at x");
  auto update = wire_test::decoded<ContextUpdated>(extra);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->context().revision(), 4);
  EXPECT_EQ(runtime::schema::canonical_bytes(*update), context_updated(kTargetId, kRevised));
  EXPECT_EQ(update->canonical_json(), update->decoded_json());
}

}  // namespace wire_client_requests_test
}  // namespace velunor::protocol::generated

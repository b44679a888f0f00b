// The account pane's examples: bootstrap answers composed by merge patches
// and served as the live read would, the document's refusals, the showings
// that answer the pane's reads, and the banner they leave behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "catalogue_documents.hpp"
#include "support/bootstrap_samples.hpp"
#include "velunor/features/testing/account/account_fixture.hpp"
#include "velunor/features/testing/account/account_lines.hpp"
#include "velunor/features/testing/plain_formatter.hpp"

namespace velunor::features::account::fixture_test {

namespace samples = client::testing::bootstrap_samples;
using generated::AccountBody;
using generated::AccountState;
using generated::ServiceBanner;
using FixtureRead = AccountFixture::FixtureRead;

constexpr std::string_view kDevice = "7b1e4c2a-3d5f-4e6a-9b8c-0d1e2f3a4b5c";
constexpr std::string_view kEmail = "ada@example.com";

// A document whose base is a whole platform answer with an "access", and
// whose parts give words, a slow service, the legacy contract (with a device
// of its form) and a user id that does not decode; "ready", "slow", "legacy"
// and "broken" compose them.
struct Document {
  std::string now = "1715688000000";
  std::string device = "\"" + std::string(kDevice) + "\"";
  std::string build = R"({"shortVersion":"1.4.0","build":"812","osVersion":"14.5"})";
  std::string permissions = R"({"microphone":"authorized","accessibility":"trusted"})";
  std::string base = samples::platform(R"(,"access":"full")");
  std::string parts = R"({"words":{"usage":{"display":{"empty":false,"words":1200}}},)"
                      R"("slow":{"accountReadiness":{"state":"ready","reasons":[],"serviceCondition":"slow"}},)"
                      R"("legacy":{"policyContract":"api-policy-1","devices":[)" +
                      samples::device(samples::kFirstDevice) +
                      R"(]},)"
                      R"("broken":{"userId":"not-a-user"}})";
  std::string failures = R"({"busy":{"status":429,"value":{"_tag":"RateLimited","retryAfterMs":1000}},)"
                         R"("old":{"status":426,"value":{"_tag":"UpgradeRequired","reason":"agentVersionTooOld"}}})";
  std::string email = "\"" + std::string(kEmail) + "\"";
  std::string bootstraps = R"({"ready":["words"],"slow":["words","slow"],"legacy":["legacy"],"broken":["broken"]})";
  std::string cases = "[]";

  std::string text() const {
    return R"({"nowEpochMs":)" + now + R"(,"device":)" + device + R"(,"build":)" + build + R"(,"permissions":)" +
           permissions + R"(,"base":)" + base + R"(,"parts":)" + parts + R"(,"failures":)" + failures + R"(,"email":)" +
           email + R"(,"bootstraps":)" + bootstraps + R"(,"cases":)" + cases + "}";
  }
};

std::string one_case(std::string_view reads, std::string_view extra = "") {
  return R"([{"id":"case","reads":)" + std::string(reads) + R"(,"available":true,"email":true,"manageAccount":false)" +
         std::string(extra) + "}]";
}

Document with_cases(std::string cases) {
  Document document;
  document.cases = std::move(cases);
  return document;
}

AccountFixture parsed(const std::string& text) {
  auto fixture = AccountFixture::parse(text);
  EXPECT_TRUE(fixture) << text;
  if (!fixture) std::abort();
  return std::move(*fixture);
}

fixture::JsonValue json(std::string_view text) {
  auto value = fixture::scan(text);
  EXPECT_TRUE(value) << text;
  if (!value) std::abort();
  return std::move(*value);
}

TEST(AccountFixture, RefusesDocumentsThatBreakARule) {
  struct Row {
    const char* name;
    Document document;
    bool accepted;
  };
  auto with = [](auto change) {
    Document document;
    change(document);
    return document;
  };
  const std::vector<Row> rows{
      {"the base document", {}, true},
      {"now that is no integer", with([](Document& d) { d.now = "1715688000000.5"; }), false},
      {"a device that is no device id", with([](Document& d) { d.device = R"("mac")"; }), false},
      {"a build fact that is no string",
       with([](Document& d) { d.build = R"({"shortVersion":"1.4.0","build":812,"osVersion":"14.5"})"; }), false},
      {"a missing build fact", with([](Document& d) { d.build = R"({"shortVersion":"1.4.0","build":"812"})"; }), false},
      {"a microphone text with a capital letter",
       with([](Document& d) { d.permissions = R"({"microphone":"Authorized","accessibility":"trusted"})"; }), false},
      {"every microphone text of the table",
       with([](Document& d) { d.permissions = R"({"microphone":"restricted","accessibility":"untrusted"})"; }), true},
      {"an accessibility text outside the table",
       with([](Document& d) { d.permissions = R"({"microphone":"denied","accessibility":"on"})"; }), false},
      {"parts that are no object", with([](Document& d) { d.parts = "[]"; }), false},
      {"failure status 65535", with([](Document& d) {
         d.failures = R"({"f":{"status":65535,"value":{"_tag":"RateLimited","retryAfterMs":1}}})";
       }),
       true},
      {"failure status 65536", with([](Document& d) {
         d.failures = R"({"f":{"status":65536,"value":{"_tag":"RateLimited","retryAfterMs":1}}})";
       }),
       false},
      {"a failure body that is no error", with([](Document& d) { d.failures = R"({"f":{"status":500,"value":{}}})"; }),
       false},
      {"an empty part list", with([](Document& d) { d.bootstraps = R"({"plain":[]})"; }), true},
      {"a part list holding a number", with([](Document& d) { d.bootstraps = R"({"b":["words",1]})"; }), false},
      {"a part list naming a missing part", with([](Document& d) { d.bootstraps = R"({"b":["words","gone"]})"; }),
       false},
      {"a base without access, with a bootstrap", with([](Document& d) { d.base = samples::platform(); }), false},
      {"a base without access, without bootstraps", with([](Document& d) {
         d.base = samples::platform();
         d.bootstraps = "{}";
       }),
       true},
      {"a base whose usage is no object, with a bootstrap", with([](Document& d) {
         d.base = R"({"access":"full","usage":[]})";
         d.bootstraps = R"({"b":[]})";
       }),
       false},
      {"a base whose usage is no object, without bootstraps", with([](Document& d) {
         d.base = R"({"access":"full","usage":[]})";
         d.bootstraps = "{}";
       }),
       true},
      {"a part that removes usage", with([](Document& d) {
         d.bootstraps = R"({"b":["gone"]})";
         d.parts = R"({"gone":{"usage":null}})";
       }),
       false},
      {"a bootstrap that does not serve, named by no case", {}, true},
      {"a bootstrap that does not serve, named by a case", with_cases(one_case(R"([["bootstrap:broken"]])")), false},
      {"every token of the vocabulary",
       with_cases(one_case(R"([["hold","transport:unavailable","local:deviceKeyLocked","failure:busy",)"
                           R"("bootstrap:ready","bootstrap:legacy"]])")),
       true},
      {"a token with a capital letter", with_cases(one_case(R"([["Hold"]])")), false},
      {"a device key failure of another name", with_cases(one_case(R"([["local:deviceKeyUnavailable"]])")), false},
      {"a bootstrap token naming no bootstrap", with_cases(one_case(R"([["bootstrap:gone"]])")), false},
      {"a failure token naming no failure", with_cases(one_case(R"([["failure:gone"]])")), false},
      {"reads that are no array of arrays", with_cases(one_case(R"(["hold"])")), false},
      {"a token that is no string", with_cases(one_case(R"([[1]])")), false},
      {"a flag that is no Boolean",
       with_cases(R"([{"id":"c","reads":[],"available":1,"email":true,"manageAccount":false}])"), false},
      {"a short version that is no string means none", with_cases(one_case("[]", R"(,"shortVersion":5)")), true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(AccountFixture::parse(row.document.text()).has_value(), row.accepted) << row.name;
  }
}

TEST(AccountFixture, MergesPatchesMemberByMemberKeepingTheTargetsOrder) {
  struct Row {
    const char* name;
    const char* target;
    const char* patch;
    const char* result;
  };
  const std::vector<Row> rows{
      {"a member changed in place", R"({"b":1,"a":2,"c":3})", R"({"a":4})", R"({"b":1,"a":4,"c":3})"},
      {"new members appended in the patch's order", R"({"b":1})", R"({"d":1,"a":2})", R"({"b":1,"d":1,"a":2})"},
      {"a null removes a member", R"({"a":1,"b":2})", R"({"a":null})", R"({"b":2})"},
      {"a null for no member is skipped", R"({"a":1})", R"({"z":null})", R"({"a":1})"},
      {"nulls of a nested patch that adds a member are dropped", R"({})", R"({"a":{"bb":{"ccc":null},"d":1}})",
       R"({"a":{"bb":{},"d":1}})"},
      {"a nested object merged", R"({"a":{"b":"c","x":1}})", R"({"a":{"b":"d","x":null}})", R"({"a":{"b":"d"}})"},
      {"an array replaces", R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
      {"an array is never merged", R"(["a","b"])", R"(["c"])", R"(["c"])"},
      {"a patch that is no object replaces the target", R"({"a":"b"})", R"("c")", R"("c")"},
      {"a null patch gives null", R"({"a":"b"})", "null", "null"},
      {"an object patch on no object starts from nothing", R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
      {"a null in the target stays", R"({"e":null})", R"({"a":1})", R"({"e":null,"a":1})"},
      {"keys compare unit for unit, without normalising", R"({"\u00e9":1})", R"({"e\u0301":2})",
       R"({"\u00e9":1,"e\u0301":2})"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(merged(json(row.target), json(row.patch)), json(row.result)) << row.name;
  }
}

TEST(AccountFixture, MirrorsAccessIntoUsage) {
  EXPECT_EQ(mirrored(json(R"({"access":1,"usage":{"b":2}})")), json(R"({"access":1,"usage":{"b":2,"access":1}})"));
  EXPECT_EQ(mirrored(json(R"({"usage":{"access":0,"b":2},"access":{"x":1}})")),
            json(R"({"usage":{"access":{"x":1},"b":2},"access":{"x":1}})"));
  EXPECT_EQ(mirrored(json(R"({"access":null,"usage":{}})")), json(R"({"access":null,"usage":{"access":null}})"));
  for (const char* refused : {R"({"usage":{}})", R"({"access":1})", R"({"access":1,"usage":null})", "[]", "null"}) {
    EXPECT_EQ(mirrored(json(refused)), std::nullopt) << refused;
  }
}

TEST(AccountFixture, ComposesEachBootstrapFromTheBaseAndItsPartsInOrder) {
  Document document;
  document.base = R"({"a":1,"access":"full","usage":{"b":2}})";
  document.parts = R"({"drop":{"a":null},"nested":{"n":{"x":1,"y":null}},"first":{"a":"one","z":1},)"
                   R"("second":{"a":"two"},"inner":{"usage":{"access":"old","c":3}},"plan":{"access":{"plan":"pro"}}})";
  document.bootstraps = R"({"empty":[],"drop":["drop"],"nested":["nested"],"both":["first","second"],)"
                        R"("reversed":["second","first"],"inner":["inner"],"plan":["plan"]})";
  const auto fixture = parsed(document.text());
  const std::vector<std::pair<std::u16string, std::string>> expected{
      {u"empty", R"({"a":1,"access":"full","usage":{"b":2,"access":"full"}})"},
      {u"drop", R"({"access":"full","usage":{"b":2,"access":"full"}})"},
      {u"nested", R"({"a":1,"access":"full","usage":{"b":2,"access":"full"},"n":{"x":1}})"},
      {u"both", R"({"a":"two","access":"full","usage":{"b":2,"access":"full"},"z":1})"},
      {u"reversed", R"({"a":"one","access":"full","usage":{"b":2,"access":"full"},"z":1})"},
      {u"inner", R"({"a":1,"access":"full","usage":{"b":2,"access":"full","c":3}})"},
      {u"plan", R"({"a":1,"access":{"plan":"pro"},"usage":{"b":2,"access":{"plan":"pro"}}})"},
  };
  ASSERT_EQ(fixture.bootstraps.size(), expected.size());
  for (std::size_t at = 0; at < expected.size(); ++at) {
    EXPECT_EQ(fixture.bootstraps[at].name, expected[at].first);
    EXPECT_EQ(fixture.bootstraps[at].value, json(expected[at].second)) << expected[at].second;
  }
  const std::vector<std::u16string> missing{u"first", u"gone"};
  EXPECT_EQ(fixture.compose(missing), std::nullopt);
}

TEST(AccountFixture, ServesAnswersAsTheLiveReadDoes) {
  const auto fixture = parsed(Document{}.text());
  const auto answer = [&](std::u16string_view name) {
    return fixture.bootstraps[*fixture::find<fixture::JsonValue>(fixture.bootstraps, name)].value;
  };
  const auto platform = fixture.served(answer(u"ready"));
  ASSERT_TRUE(platform);
  EXPECT_TRUE(platform->contract_validated());
  EXPECT_FALSE(platform->bootstrap().management_read_only());
  ASSERT_TRUE(platform->bootstrap().reading_device());
  EXPECT_EQ(platform->bootstrap().reading_device()->text(), kDevice);
  ASSERT_TRUE(platform->usage_display());
  EXPECT_EQ(platform->usage_display()->words(), 1200);

  // A legacy answer naming its own contract is read in the legacy form, as
  // the live read reads it, and is then read-only.
  const auto legacy = fixture.served(answer(u"legacy"));
  ASSERT_TRUE(legacy);
  EXPECT_NE(legacy->bootstrap().legacy_answer(), nullptr);
  EXPECT_TRUE(legacy->bootstrap().management_read_only());
  EXPECT_FALSE(legacy->contract_validated());

  EXPECT_EQ(fixture.served(answer(u"broken")), std::nullopt);
  auto other_contract = answer(u"ready");
  other_contract = merged(other_contract, json(R"({"policyContract":"api-policy-3"})"));
  EXPECT_EQ(fixture.served(other_contract), std::nullopt);
}

TEST(AccountFixture, ClassifiesTokensAndKeepsWhatTheyName) {
  const auto fixture = parsed(Document{}.text());
  const auto token = [&](std::string_view text) { return fixture.token(fixture::JsonValue::string(text)); };
  EXPECT_EQ(token("hold"), FixtureRead{FixtureRead::Hold{}});
  EXPECT_EQ(token("transport:unavailable"), FixtureRead{FixtureRead::TransportUnavailable{}});
  EXPECT_EQ(token("local:deviceKeyLocked"), FixtureRead{FixtureRead::DeviceKeyLocked{}});
  const auto failure = token("failure:old");
  ASSERT_TRUE(failure);
  const auto* old = std::get_if<FixtureRead::Failure>(&failure->value);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->status, 426);
  const auto ready = token("bootstrap:ready");
  ASSERT_TRUE(ready);
  const auto* bootstrap = std::get_if<FixtureRead::Bootstrap>(&ready->value);
  ASSERT_NE(bootstrap, nullptr);
  EXPECT_EQ(bootstrap->name, u"ready");
  EXPECT_EQ(bootstrap->answer, fixture.bootstraps.front().value);
  EXPECT_EQ(*bootstrap->snapshot, fixture.served(bootstrap->answer));
  for (const char* refused : {"bootstrap:", "failure:", "transport:Unavailable", "local:", "hold "}) {
    EXPECT_FALSE(token(refused)) << refused;
  }
  EXPECT_FALSE(fixture.token(fixture::JsonValue::integer(1)));
}

TEST(AccountFixture, EachShowingAnswersItsReadsFromItsLastToken) {
  struct Row {
    const char* name;
    std::string reads;
    ServiceStatus status;
    bool in_flight;
    bool shown;
    std::optional<ServiceBanner> banner;
  };
  const std::vector<Row> rows{
      {"a failure then a bootstrap: the bootstrap", R"([["failure:busy","bootstrap:ready"]])", ServiceStatus::ready,
       false, true, std::nullopt},
      {"a bootstrap then hold: pending", R"([["bootstrap:ready","hold"]])", ServiceStatus::checking, true, false,
       std::nullopt},
      {"no showing: the permission read alone", "[]", ServiceStatus::checking, false, false, std::nullopt},
      {"an empty showing: unreachable", "[[]]", ServiceStatus::unreachable, false, false, std::nullopt},
      {"transport unavailable", R"([["bootstrap:ready","transport:unavailable"]])", ServiceStatus::unreachable, false,
       false, std::nullopt},
      {"the device key locked", R"([["local:deviceKeyLocked"]])", ServiceStatus::deviceKeyLocked, false, false,
       std::nullopt},
      {"a failure that shows the banner", R"([["failure:old"]])", ServiceStatus::updateRequired, false, false,
       ServiceBanner::updateRequired},
      {"a slow service shows the banner", R"([["bootstrap:slow"]])", ServiceStatus::ready, false, true,
       ServiceBanner::slow},
      {"a later showing reads again", R"([["bootstrap:slow"],["failure:busy"]])", ServiceStatus::unreachable, false,
       false, std::nullopt},
      {"a later showing that holds keeps what was shown", R"([["bootstrap:ready"],["hold"]])", ServiceStatus::checking,
       true, true, std::nullopt},
  };
  for (const Row& row : rows) {
    const auto fixture = parsed(with_cases(one_case(row.reads)).text());
    const auto [account, banner] = fixture.drive(fixture.cases.front());
    EXPECT_EQ(account.status(), row.status) << row.name << ": " << account;
    EXPECT_EQ(account.read_in_flight(), row.in_flight) << row.name;
    EXPECT_EQ(account.snapshot().has_value(), row.shown) << row.name;
    EXPECT_EQ(banner.state().banner, row.banner) << row.name;
    EXPECT_EQ(account.microphone(), MicrophoneAuthorization::Authorized) << row.name;
    EXPECT_EQ(account.accessibility(), AccessibilityTrust::trusted) << row.name;
  }
}

TEST(AccountFixture, AnswersTheEMailReadAsTheCaseSays) {
  Document document;
  document.cases =
      R"([{"id":"with","reads":[["bootstrap:ready"]],"available":true,"email":true,"manageAccount":false},)"
      R"({"id":"without","reads":[["bootstrap:ready"]],"available":true,"email":false,"manageAccount":false}])";
  const auto fixture = parsed(document.text());
  const auto [with, with_banner] = fixture.drive(fixture.cases[0]);
  const auto [without, without_banner] = fixture.drive(fixture.cases[1]);
  EXPECT_EQ(with.email(), std::string(kEmail));
  EXPECT_EQ(with_banner.state().email, std::string(kEmail));
  EXPECT_EQ(with.read_at(), fixture.now);
  EXPECT_EQ(without.email(), std::nullopt);
  EXPECT_EQ(without_banner.state().email, std::nullopt);
  EXPECT_EQ(without.status(), ServiceStatus::ready);
}

std::vector<std::string> lines_of(const AccountFixture& fixture, std::string_view id) {
  testing::PlainFormatter formatter;
  for (const auto& [entry, state, banner] : fixture.catalogue(formatter)) {
    if (entry == id) return generated::visible_lines(state);
  }
  ADD_FAILURE() << "no entry " << id;
  return {};
}

bool has(const std::vector<std::string>& lines, std::string_view part) {
  return std::ranges::any_of(lines, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

TEST(AccountFixture, TheCasesFactsReachTheReducerAndTheState) {
  Document document;
  document.cases =
      R"([{"id":"own","reads":[["bootstrap:ready"]],"available":true,"email":true,"manageAccount":true,"shortVersion":"2.0.1"},)"
      R"({"id":"document","reads":[["bootstrap:ready"]],"available":true,"email":true,"manageAccount":false,"shortVersion":null},)"
      R"({"id":"locked","reads":[["local:deviceKeyLocked"]],"available":true,"email":true,"manageAccount":false},)"
      R"({"id":"no-source","reads":[["bootstrap:ready"]],"available":false,"email":true,"manageAccount":false}])";
  auto fixture = parsed(document.text());
  ASSERT_EQ(fixture.cases.size(), 4u);
  const auto own = fixture.facts(fixture.cases[0]);
  ASSERT_TRUE(own.build);
  EXPECT_EQ(*own.build, (context::BuildFacts{"2.0.1", "812", "14.5"}));
  EXPECT_TRUE(own.manage_account_link);
  EXPECT_FALSE(own.phone);
  EXPECT_EQ(fixture.facts(fixture.cases[1]).build, (context::BuildFacts{"1.4.0", "812", "14.5"}));

  const auto own_lines = lines_of(fixture, "own");
  EXPECT_TRUE(has(own_lines, "2.0.1")) << own_lines.size();
  EXPECT_FALSE(has(own_lines, "1.4.0"));
  EXPECT_TRUE(has(own_lines, "account.manageAccount"));
  const auto document_lines = lines_of(fixture, "document");
  EXPECT_TRUE(has(document_lines, "1.4.0"));
  EXPECT_FALSE(has(document_lines, "account.manageAccount"));

  const auto [unsupported, unsupported_banner] = fixture.drive(fixture.cases[3]);
  EXPECT_EQ(unsupported.status(), ServiceStatus::unsupportedBuild);

  // The phone flag: no accessibility fact, and the phone's own wording.
  const auto mac_locked = lines_of(fixture, "locked");
  EXPECT_TRUE(has(mac_locked, "Accessibility"));
  EXPECT_TRUE(has(mac_locked, "Unlock this Mac"));
  fixture.phone = true;
  EXPECT_TRUE(fixture.facts(fixture.cases[2]).phone);
  const auto phone_locked = lines_of(fixture, "locked");
  EXPECT_FALSE(has(phone_locked, "Accessibility"));
  EXPECT_FALSE(has(phone_locked, "Unlock this Mac"));
  EXPECT_NE(phone_locked, mac_locked);
}

TEST(AccountFixture, TheKeptDocumentGivesEveryFormAndEveryBanner) {
  auto fixture = parsed(testing::catalogue_documents::read("account.json"));
  for (const bool phone : {false, true}) {
    fixture.phone = phone;
    testing::PlainFormatter formatter;
    const auto entries = fixture.catalogue(formatter);
    ASSERT_EQ(entries.size(), fixture.cases.size());
    std::set<std::string> ids;
    std::set<std::size_t> forms;
    std::vector<std::pair<std::string, std::optional<ServiceBanner>>> banners;
    for (const auto& [id, state, banner] : entries) {
      EXPECT_TRUE(ids.insert(id).second) << id;
      forms.insert(state.body.value.index());
      banners.emplace_back(id, banner.banner);
      const auto lines = generated::visible_lines(state);
      ASSERT_FALSE(lines.empty()) << id;
      EXPECT_TRUE(lines.front().starts_with("# Account")) << id;
    }
    EXPECT_EQ(forms.size(), std::variant_size_v<decltype(AccountBody::value)>);
    for (const auto& [id, banner] :
         std::vector<std::pair<std::string, ServiceBanner>>{{"banner-slow", ServiceBanner::slow},
                                                            {"banner-outage", ServiceBanner::unavailable},
                                                            {"banner-maintenance", ServiceBanner::maintenance},
                                                            {"update-required", ServiceBanner::updateRequired}}) {
      EXPECT_NE(std::ranges::find(banners, std::pair{id, std::optional(banner)}), banners.end()) << id;
    }
  }
}

}  // namespace velunor::features::account::fixture_test

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "preferences_test_support.hpp"
#include "velunor/protocol/bundled/application_policy.hpp"
#include "velunor/protocol/bundled/reliability_applications.hpp"
#include "velunor/protocol/generated/application_policy.hpp"
#include "velunor/protocol/views/application.hpp"
#include "velunor/protocol/views/application_policy.hpp"
#include "velunor/protocol/views/application_restriction_view.hpp"

namespace velunor::protocol::generated {
namespace {

using preferences_test::kIos;
using preferences_test::kMac;
using preferences_test::kPackaged;
using preferences_test::kUnpackaged;
using preferences_test::round_trips;
using views::ApplicationRestrictionView;
using views::RestrictionVerdict;
using wire_test::decoded;
using wire_test::expect_outcomes;
using wire_test::outcome;
using Operation = ApplicationPolicyOperation;

const std::string kDigest(64, 'a');

std::string mac(std::string_view bundle_id) {
  return R"({"platform":"macos","bundleId":")" + std::string(bundle_id) + "\"}";
}

std::string denial(std::string_view application, std::string_view operations = R"(["directInsert"])") {
  return R"({"application":)" + std::string(application) + R"(,"operations":)" + std::string(operations) + "}";
}

std::string rules_of(const std::vector<std::string>& rules) {
  std::string out = "[";
  for (std::size_t i = 0; i < rules.size(); ++i) out += (i ? "," : "") + rules[i];
  return out + "]";
}

std::string policy(std::string_view rules, std::string_view revision = "1", std::string_view digest = kDigest,
                   std::string_view scope = R"({"platform":"macos","agentVersion":"1.4.0"})",
                   std::string_view members = "") {
  return R"({"revision":)" + std::string(revision) + R"(,"sourceDigest":")" + std::string(digest) + R"(","scope":)" +
         std::string(scope) + R"(,"rules":)" + std::string(rules) + std::string(members) + "}";
}

std::vector<ApplicationDenial> denials_of(const std::vector<std::string>& rules) {
  std::vector<ApplicationDenial> out;
  for (const auto& rule : rules) {
    auto decoded_rule = decoded<ApplicationDenial>(rule);
    if (decoded_rule) out.push_back(*decoded_rule);
  }
  return out;
}

TEST(ApplicationPolicy, ChecksItsRevisionDigestAndRuleCount) {
  const std::vector<std::string> two_hundred(200, denial(kMac));
  std::vector<std::string> two_hundred_one(201, denial(kMac));
  std::vector<std::string> sixth_invalid = two_hundred_one;
  sixth_invalid[5] = denial(kMac, R"(["paste"])");
  expect_outcomes<ApplicationPolicy>({
      {policy("[]"), "ok"},
      {policy(rules_of(two_hundred)), "ok"},
      {policy(rules_of(two_hundred_one)), "Filter at rules: expected a value with a length of at most 200"},
      {policy(rules_of(sixth_invalid)), "AnyOf at rules/5/operations/0"},
      {policy("[]", "9007199254740991"), "ok"},
      {policy("[]", "9007199254740992"), "Filter at revision: expected an integer"},
      {policy("[]", "0"), "Filter at revision: expected a value greater than or equal to 1"},
      {policy("[]", "-1"), "Filter at revision: expected a value greater than or equal to 1"},
      {policy("[]", "1.5"), "Filter at revision: expected an integer"},
      {policy("[]", R"("1")"), "InvalidType at revision"},
      {policy("[]", "1", "A" + std::string(63, 'a')),
       "Filter at sourceDigest: expected a string matching the RegExp ^[0-9a-f]{64}$"},
      {policy("[]", "1", std::string(63, 'a')),
       "Filter at sourceDigest: expected a string matching the RegExp ^[0-9a-f]{64}$"},
      {policy("[]", "1", kDigest, R"({"platform":"linux","agentVersion":"1.4.0"})"), "AnyOf at scope/platform"},
      {policy("[]", "1", kDigest, R"({"platform":"macos","agentVersion":"1.4"})"),
       "Filter at scope/agentVersion: expected a SemVer 2.0.0 version"},
      {policy("[]", "1", kDigest, R"({"platform":"macos"})"), "MissingKey at scope/agentVersion"},
      {policy("[]", "1", kDigest, R"({"platform":"macos","agentVersion":"1.4.0"})", R"(,"note":"x")"), "ok"},
      {policy("{}"), "InvalidType at rules"},
  });
  EXPECT_EQ(outcome<ApplicationPolicy>(
                policy("[]", "1", kDigest, R"({"platform":"macos","agentVersion":"1.4.0"})", R"(,"note":"x")"),
                wire_test::strict_context()),
            "UnexpectedKey at note");
  auto whole = decoded<ApplicationPolicy>(policy("[]", "1.0"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->revision(), 1);
  EXPECT_EQ(whole->source_digest().text(), kDigest);
  EXPECT_EQ(runtime::schema::canonical_bytes(*whole),
            R"({"revision":1,"sourceDigest":")" + kDigest +
                R"(","scope":{"platform":"macos","agentVersion":"1.4.0"},"rules":[]})");
}

TEST(ApplicationPolicy, DeniesOnlyApplicationsOfItsOwnPlatformWithinItsSizeBound) {
  expect_outcomes<ApplicationPolicy>({
      {policy(rules_of({denial(kMac), denial(kUnpackaged)})), "Filter at (root)"},
      {policy(rules_of({denial(kIos)}), "1", kDigest, R"({"platform":"ios","agentVersion":"1.4.0"})"), "ok"},
  });
  // 200 denials of long bundle ids pass every member check, but the whole
  // policy text is then larger than 64 KiB.
  std::vector<std::string> large;
  for (int i = 0; i < 200; ++i) large.push_back(denial(mac(std::to_string(1000 + i) + "." + std::string(250, 'a'))));
  expect_outcomes<ApplicationPolicy>({{policy(rules_of(large)), "Filter at (root)"}});

  auto scope = decoded<ApplicationPolicyScope>(R"({"platform":"macos","agentVersion":"1.4.0"})");
  ASSERT_TRUE(scope);
  auto built = ApplicationPolicy::make(1, runtime::NativeText::from_text("ABC"), *scope, {});
  EXPECT_EQ(outcome(built), outcome<ApplicationPolicy>(policy("[]", "1", "ABC")));
}

TEST(ApplicationDenial, ListsOneToThreeDistinctKnownOperations) {
  expect_outcomes<ApplicationDenial>({
      {denial(kMac, R"(["directInsert","replaceSelection","clipboardPaste"])"), "ok"},
      {denial(kMac, R"(["DirectInsert"])"), "AnyOf at operations/0"},
      {denial(kMac, R"(["directInsert","directInsert"])"), "Filter at operations"},
      {denial(kMac, "[]"), "Filter at operations: expected a value with a length of at least 1"},
      {denial(kMac, R"(["directInsert","replaceSelection","clipboardPaste","directInsert"])"),
       "Filter at operations: expected a value with a length of at most 3"},
      {denial(kMac, R"(["directInsert","replaceSelection","clipboardPaste","paste"])"), "AnyOf at operations/3"},
      {denial(mac("Terminal")), "Filter at application/bundleId: expected a reverse-DNS bundle identifier"},
      {R"({"application":)" + std::string(kMac) + "}", "MissingKey at operations"},
  });
}

TEST(DenialNormalisation, MergesOneApplicationsDenialsInDeclarationOrder) {
  auto merged = views::application_policy::normalized(denials_of({
      denial(kUnpackaged, R"(["clipboardPaste"])"),
      denial(mac("com.Example.App"), R"(["replaceSelection"])"),
      denial(mac("com.example.app"), R"(["clipboardPaste","directInsert"])"),
  }));
  ASSERT_TRUE(merged) << merged.error().display();
  ASSERT_EQ(merged->size(), 2U);
  EXPECT_EQ(views::application::bundle_id((*merged)[0].application()), "com.example.app");
  EXPECT_EQ((*merged)[0].operations(),
            (std::vector<Operation>{Operation::directInsert, Operation::replaceSelection, Operation::clipboardPaste}));
  // Ordered by key text: ["macos" sorts before ["windows".
  EXPECT_EQ((*merged)[1].application(), *decoded<PlatformApplication>(kUnpackaged));

  auto empty = views::application_policy::normalized(std::vector<ApplicationDenial>{});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(DenialNormalisation, FoldsOnlyBundleIdsAndPackageFamilyNamesAndIgnoresInputOrder) {
  const std::vector<std::string> rules = {
      denial(
          R"({"platform":"windows","kind":"packaged","packageFamilyName":"CONTOSO.Notes_1A2B3C4D5E6F7","applicationId":"App"})"),
      denial(R"({"platform":"windows","kind":"unpackaged","appUserModelId":"CONTOSO.Editor"})"),
      denial(kIos, R"(["replaceSelection"])"),
      denial(kPackaged, R"(["directInsert","clipboardPaste"])"),
      denial(kIos, R"(["directInsert"])"),
  };
  auto forward = views::application_policy::normalized(denials_of(rules));
  ASSERT_TRUE(forward) << forward.error().display();
  std::vector<std::string> keys;
  for (const auto& d : *forward) keys.push_back(views::application::exact_key(d.application()));
  EXPECT_EQ(keys, (std::vector<std::string>{R"(["ios","emailAddress","send"])",
                                            R"(["windows","packaged","contoso.notes_1a2b3c4d5e6f7","App"])",
                                            R"(["windows","unpackaged","CONTOSO.Editor"])"}));
  EXPECT_EQ((*forward)[0].operations(), (std::vector<Operation>{Operation::directInsert, Operation::replaceSelection}));
  EXPECT_EQ((*forward)[1].operations(), (std::vector<Operation>{Operation::directInsert, Operation::clipboardPaste}));

  std::vector<std::string> reversed(rules.rbegin(), rules.rend());
  EXPECT_EQ(views::application_policy::normalized(denials_of(reversed)), forward);

  auto with_rules = decoded<ApplicationPolicy>(policy(rules_of({denial(kUnpackaged), denial(kPackaged)}), "5", kDigest,
                                                      R"({"platform":"windows","agentVersion":"2.0.0"})"));
  ASSERT_TRUE(with_rules);
  auto normal_policy = views::application_policy::normalized(*with_rules);
  ASSERT_TRUE(normal_policy);
  EXPECT_EQ(normal_policy->revision(), 5);
  EXPECT_EQ(views::application::exact_key(normal_policy->rules().front().application()),
            R"(["windows","packaged","contoso.notes_1a2b3c4d5e6f7","App"])");
  auto without_rules = decoded<ApplicationPolicy>(policy("[]"));
  ASSERT_TRUE(without_rules);
  EXPECT_EQ(views::application_policy::normalized(*without_rules), *without_rules);
}

class RestrictionView : public ::testing::Test {
 protected:
  static constexpr std::int64_t kAnchor = 1'700'000'000'000;

  static ApplicationRestrictionView view(bool closed, std::optional<std::int64_t> anchor) {
    return ApplicationRestrictionView::make("scope", 3, closed, anchor,
                                            denials_of({
                                                denial(mac("com.Example.App")),
                                                denial(mac("com.example.app"), R"(["replaceSelection"])"),
                                                denial(kIos, R"(["clipboardPaste"])"),
                                                denial(kPackaged),
                                                denial(kUnpackaged),
                                            }));
  }
  static constexpr Operation kInsert{Operation::directInsert};
  static constexpr Operation kReplace{Operation::replaceSelection};
  static constexpr Operation kPaste{Operation::clipboardPaste};
};

TEST_F(RestrictionView, AnswersPerApplicationAndOperation) {
  const auto open = view(false, kAnchor);
  struct Case {
    std::u16string key;
    std::vector<Operation> operations;
    RestrictionVerdict verdict;
  };
  const std::u16string ios = u"[\"IOS\",\"emailAddress\",\"send\"]";
  const std::vector<Case> cases = {
      {u"COM.EXAMPLE.APP", {kInsert}, RestrictionVerdict::Denied},
      {u"com.example.app", {kPaste}, RestrictionVerdict::Allowed},
      {u"com.example.app", {kPaste, kInsert}, RestrictionVerdict::Denied},
      {u"com.example.app", {kPaste, kReplace}, RestrictionVerdict::Denied},
      {u"com.example.app", {}, RestrictionVerdict::Allowed},
      {ios, {kPaste}, RestrictionVerdict::Denied},
      {ios, {kInsert, kReplace}, RestrictionVerdict::Allowed},
      {u"com.example.other", {kInsert, kReplace, kPaste}, RestrictionVerdict::Allowed},
      // Windows denials have no entry, whatever form the key takes.
      {u"Contoso.Editor", {kInsert}, RestrictionVerdict::Allowed},
      {u"[\"windows\",\"unpackaged\",\"Contoso.Editor\"]", {kInsert}, RestrictionVerdict::Allowed},
      {u"[\"windows\",\"packaged\",\"contoso.notes_1a2b3c4d5e6f7\",\"App\"]", {kInsert}, RestrictionVerdict::Allowed},
  };
  for (const auto& [key, operations, verdict] : cases) {
    SCOPED_TRACE(json::string_text(key));
    EXPECT_EQ(open.verdict(key, operations, kAnchor), verdict);
    EXPECT_EQ(open.with_generation(99).verdict(key, operations, kAnchor), verdict);
    EXPECT_EQ(view(false, std::nullopt).verdict(key, operations, std::numeric_limits<std::int64_t>::min()), verdict);
    EXPECT_EQ(view(true, kAnchor).verdict(key, operations, kAnchor), RestrictionVerdict::NotApplicable);
    EXPECT_EQ(ApplicationRestrictionView::none().verdict(key, operations, kAnchor), RestrictionVerdict::NotApplicable);
  }
}

TEST_F(RestrictionView, AnswersOnlyWithinItsWindow) {
  const auto open = view(false, kAnchor);
  const std::vector<Operation> insert{kInsert};
  EXPECT_EQ(open.valid_from(), kAnchor - 300'000);
  EXPECT_EQ(open.valid_until(), kAnchor + 604'800'000);
  EXPECT_EQ(open.verdict(u"com.example.app", insert, kAnchor - 300'000), RestrictionVerdict::Denied);
  EXPECT_EQ(open.verdict(u"com.example.app", insert, kAnchor + 604'799'999), RestrictionVerdict::Denied);
  EXPECT_EQ(open.verdict(u"com.example.other", insert, kAnchor + 604'799'999), RestrictionVerdict::Allowed);
  EXPECT_EQ(open.verdict(u"com.example.app", insert, kAnchor - 300'001), RestrictionVerdict::NotApplicable);
  EXPECT_EQ(open.verdict(u"com.example.app", insert, kAnchor + 604'800'000), RestrictionVerdict::NotApplicable);
  EXPECT_EQ(open.verdict(u"com.example.other", insert, kAnchor + 604'800'000), RestrictionVerdict::NotApplicable);

  using Limits = std::numeric_limits<std::int64_t>;
  const auto late = view(false, Limits::max() - 1'000);
  EXPECT_EQ(late.valid_until(), Limits::max());
  EXPECT_EQ(late.verdict(u"com.example.app", insert, Limits::max() - 1), RestrictionVerdict::Denied);
  const auto early = view(false, Limits::min() + 1'000);
  EXPECT_EQ(early.valid_from(), Limits::min());
  EXPECT_EQ(early.verdict(u"com.example.app", insert, Limits::min()), RestrictionVerdict::Denied);
}

TEST_F(RestrictionView, CarriesItsStampsUnchanged) {
  const auto open = view(false, kAnchor);
  EXPECT_EQ(open.scope_hash(), "scope");
  EXPECT_EQ(open.generation(), 3U);
  EXPECT_FALSE(open.closed());
  const auto stamped = open.with_generation(7);
  EXPECT_EQ(stamped.generation(), 7U);
  EXPECT_EQ(stamped.with_generation(3), open);
  const auto none = ApplicationRestrictionView::none();
  EXPECT_TRUE(none.closed());
  EXPECT_EQ(none.generation(), 0U);
  EXPECT_EQ(none.valid_from(), std::nullopt);
  EXPECT_EQ(none.scope_hash(), std::nullopt);
}

TEST_F(RestrictionView, IdentityFollowsTheFlagAndEntriesOnly) {
  const auto identity = [](bool closed, const std::vector<std::string>& rules, std::uint64_t generation = 1,
                           std::optional<std::int64_t> anchor = kAnchor, std::optional<std::string> digest = "a") {
    return ApplicationRestrictionView::make(std::move(digest), generation, closed, anchor, denials_of(rules))
        .restriction_identity();
  };
  const std::vector<std::string> base = {denial(mac("com.example.app"), R"(["directInsert","replaceSelection"])"),
                                         denial(kIos, R"(["clipboardPaste"])")};
  const auto reference = identity(false, base);
  ASSERT_TRUE(reference.has_value());

  // Same entries built at another time, generation and digest, in another
  // order and case, or restamped: the same identity.
  EXPECT_EQ(identity(false, base, 9, kAnchor + 86'400'000, "b"), reference);
  EXPECT_EQ(identity(false, base, 2, std::nullopt, std::nullopt), reference);
  EXPECT_EQ(identity(false, {denial(kIos, R"(["clipboardPaste"])"), denial(mac("COM.Example.App")),
                             denial(mac("com.example.app"), R"(["replaceSelection"])")}),
            reference);
  EXPECT_EQ(view(false, kAnchor).with_generation(40).restriction_identity(),
            view(false, std::nullopt).restriction_identity());
  // Windows denials have no entry, so they do not change it either.
  auto with_windows = base;
  with_windows.push_back(denial(kPackaged));
  EXPECT_EQ(identity(false, with_windows), reference);

  const std::vector<std::vector<std::string>> changed = {
      {denial(mac("com.example.app"), R"(["directInsert","replaceSelection","clipboardPaste"])"),
       denial(kIos, R"(["clipboardPaste"])")},
      {denial(mac("com.example.app"), R"(["directInsert"])"), denial(kIos, R"(["clipboardPaste"])")},
      {denial(mac("com.example.app"), R"(["directInsert","replaceSelection"])")},
      {denial(mac("com.example.apps"), R"(["directInsert","replaceSelection"])"),
       denial(kIos, R"(["clipboardPaste"])")},
  };
  for (std::size_t i = 0; i < changed.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(identity(false, changed[i]).has_value());
    EXPECT_NE(identity(false, changed[i]), reference);
  }
  EXPECT_NE(identity(true, base), reference);

  // An open view without entries restricts nothing; a closed one does.
  EXPECT_EQ(identity(false, {}), std::nullopt);
  EXPECT_EQ(identity(false, {denial(kUnpackaged)}), std::nullopt);
  ASSERT_TRUE(identity(true, {}).has_value());
  EXPECT_EQ(identity(true, {}, 5, std::nullopt), ApplicationRestrictionView::none().restriction_identity());
  EXPECT_NE(identity(true, {}), identity(true, base));
}

TEST(BundledApplicationPolicy, DeniesDirectWritesInTerminalAndSelectionReplacementInWord) {
  auto floor = bundled::BundledApplicationPolicy::denials();
  ASSERT_TRUE(floor) << floor.error().display();
  ASSERT_EQ(floor->size(), 2U);
  EXPECT_EQ(runtime::schema::canonical_bytes((*floor)[0]),
            R"({"application":{"platform":"macos","bundleId":"com.apple.terminal"},)"
            R"("operations":["directInsert","replaceSelection"]})");
  EXPECT_EQ(
      runtime::schema::canonical_bytes((*floor)[1]),
      R"({"application":{"platform":"macos","bundleId":"com.microsoft.word"},"operations":["replaceSelection"]})");
  EXPECT_EQ(bundled::BundledApplicationPolicy::denials(), floor);
}

TEST(ReliabilityApplications, ClassifiesWellKnownBundleIdsWhateverTheirCase) {
  using Supported = ReliabilitySupportedApp;
  using Class = ReliabilityAppClass;
  struct Case {
    std::string_view bundle_id;
    Supported::Case supported;
    Class::Case app_class;
  };
  const Case cases[] = {
      {"com.apple.Terminal", Supported::terminal, Class::terminal},
      {"COM.APPLE.TERMINAL", Supported::terminal, Class::terminal},
      {"com.apple.Terminalx", Supported::other, Class::other},
      {"com.apple.terminak", Supported::other, Class::other},
      {"com.microsoft.Word", Supported::word, Class::other},
      {"com.microsoft.VSCode", Supported::vscode, Class::code},
      {"com.todesktop.230313mzl4w4u92", Supported::cursor, Class::other},
      {"com.tinyspeck.slackmacgap", Supported::slack, Class::messaging},
      {"com.google.Chrome", Supported::chrome, Class::browser},
      {"com.apple.mail", Supported::mail, Class::email},
      {"com.apple.Notes", Supported::notes, Class::document},
      {"com.apple.TextEdit", Supported::textedit, Class::other},
      {"com.apple.Safari", Supported::safari, Class::browser},
      {"", Supported::other, Class::other},
  };
  for (const auto& [bundle_id, supported, app_class] : cases) {
    SCOPED_TRACE(bundle_id);
    const auto classified = bundled::ReliabilityApplications::classify(bundle_id);
    EXPECT_EQ(classified.supported_app, Supported(supported));
    EXPECT_EQ(classified.app_class, Class(app_class));
  }
}

TEST(ApplicationPolicyFamilies, EveryTypeRoundTrips) {
  round_trips<ApplicationPolicyOperation>(R"("clipboardPaste")");
  round_trips<ApplicationDenial>(denial(kIos, R"(["clipboardPaste","directInsert"])"));
  round_trips<ApplicationPolicyScope>(R"({"platform":"windows","agentVersion":"2.0.0-beta.1"})");
  round_trips<ApplicationPolicy>(policy(rules_of({denial(kMac), denial(mac("com.example.Viewer"))}), "42"));
  round_trips<ReliabilitySupportedApp>(R"("vscode")");
  round_trips<ReliabilityAppClass>(R"("browser")");
}

}  // namespace
}  // namespace velunor::protocol::generated

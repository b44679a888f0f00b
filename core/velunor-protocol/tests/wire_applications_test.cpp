#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "preferences_test_support.hpp"
#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::protocol::generated {
namespace {

using json::JsonValue;
using preferences_test::kIos;
using preferences_test::kMac;
using preferences_test::kPackaged;
using preferences_test::kUnpackaged;
using preferences_test::round_trips;
using runtime::MapEntry;
using runtime::NativeText;
using wire_test::expect_outcomes;
using wire_test::outcome;
namespace app = views::application;

constexpr std::string_view kReverseDns = "Filter at bundleId: expected a reverse-DNS bundle identifier";

std::string mac_application(std::string_view bundle_id) {
  return R"({"platform":"macos","bundleId":")" + std::string(bundle_id) + "\"}";
}
std::string packaged(std::string_view family, std::string_view application_id = "App") {
  return R"({"platform":"windows","kind":"packaged","packageFamilyName":")" + std::string(family) +
         R"(","applicationId":")" + std::string(application_id) + "\"}";
}
std::string unpackaged(std::string_view model_id) {
  return R"({"platform":"windows","kind":"unpackaged","appUserModelId":")" + std::string(model_id) + "\"}";
}

template <class T>
T value_of(std::string_view text) {
  auto decoded = runtime::schema::from_json<T>(wire_test::parse(text));
  EXPECT_TRUE(decoded) << text << ": " << decoded.error().display();
  return std::move(*decoded);
}

TEST(MacApplication, ChecksTheBundleIdLengthFirstThenItsReverseDnsShape) {
  expect_outcomes<MacApplication>({
      {mac_application("com.example.app"), "ok"},
      {mac_application("a-1.B2.c"), "ok"},
      {mac_application("Terminal"), kReverseDns},
      {mac_application("com..app"), kReverseDns},
      {mac_application(".com.app"), kReverseDns},
      {mac_application("com.my_app"), kReverseDns},
      {mac_application("com.caf\u00e9"), kReverseDns},
      {mac_application("a." + std::string(253, 'b')), "ok"},
      {mac_application("a_" + std::string(254, 'b')),
       "Filter at bundleId: expected a value with a length of at most 255"},
      {R"({"platform":"macos","bundleId":5})", "InvalidType at bundleId"},
      {R"({"platform":"macos"})", "MissingKey at bundleId"},
      {R"({"platform":"macOS","bundleId":"com.example.app"})", "InvalidType at platform"},
      {R"({"bundleId":"com.example.app"})", "MissingKey at platform"},
      {"[]", "InvalidType at (root)"},
  });
}

TEST(WindowsApplications, PackageFamilyNameFollowsTheNameAndPublisherRules) {
  expect_outcomes<WindowsPackagedApplication>({
      {packaged("Contoso.Notes_1a2b3c4d5e6f7"), "ok"},
      {packaged("CONTOSO.NOTES_1A2B3C4D5E6F7"), "ok"},
      {packaged("Contoso.con_1a2b3c4d5e6f7"), "ok"},  // only the first segment may not be reserved
      {packaged("Contoso.Notes_1a2b3c4d5e6f"), "Filter at packageFamilyName"},
      {packaged("Contoso.Notes_1a2b3c4d5e6f78"), "Filter at packageFamilyName"},
      {packaged("Contoso.Notes_1a2b3c4d5e6fi"), "Filter at packageFamilyName"},
      {packaged("Contoso.Notes_1a2b3c4d5e6fL"), "Filter at packageFamilyName"},
      {packaged("Contoso.Notes_1a2b3c4d5e6fo"), "Filter at packageFamilyName"},
      {packaged("Contoso.Notes_1a2b3c4d5e6fU"), "Filter at packageFamilyName"},
      {packaged("Contoso_Notes_1a2b3c4d5e6f7"), "Filter at packageFamilyName"},
      {packaged("Contoso.xn--bcher_1a2b3c4d5e6f7"), "Filter at packageFamilyName"},
      {packaged("Contoso.XN--bcher_1a2b3c4d5e6f7"), "Filter at packageFamilyName"},
      {packaged("Contoso..Notes_1a2b3c4d5e6f7"), "Filter at packageFamilyName"},
      {packaged("con.Notes_1a2b3c4d5e6f7"), "Filter at packageFamilyName"},
      {packaged("Com1.Notes_1a2b3c4d5e6f7"), "Filter at packageFamilyName"},
      {packaged("Com0.Notes_1a2b3c4d5e6f7"), "ok"},
      {packaged("ab_1a2b3c4d5e6f7"), "Filter at packageFamilyName: expected a value with a length of at least 17"},
      {packaged(std::string(51, 'a') + "_1a2b3c4d5e6f7"),
       "Filter at packageFamilyName: expected a value with a length of at most 64"},
      {packaged(std::string(50, 'a') + "_1a2b3c4d5e6f7"), "ok"},
  });
}

TEST(WindowsApplications, ApplicationIdsAndAppUserModelIdsFollowTheirPatterns) {
  constexpr std::string_view kFamily = "Contoso.Notes_1a2b3c4d5e6f7";
  const std::string app_id_pattern =
      R"(Filter at applicationId: expected a string matching the RegExp ^[A-Za-z][A-Za-z0-9]*(\.[A-Za-z][A-Za-z0-9]*)*$)";
  expect_outcomes<WindowsPackagedApplication>({
      {packaged(kFamily, "App"), "ok"},
      {packaged(kFamily, "App.Con"), "Filter at applicationId"},
      {packaged(kFamily, "App-1"), app_id_pattern},
      {packaged(kFamily, "1App"), app_id_pattern},
      {packaged(kFamily, ""), "Filter at applicationId: expected a value with a length of at least 1"},
      {R"({"platform":"windows","packageFamilyName":"Contoso.Notes_1a2b3c4d5e6f7","applicationId":"App"})",
       "MissingKey at kind"},
      {R"({"platform":"windows","kind":"packaged","appUserModelId":"Contoso.Editor"})",
       "MissingKey at packageFamilyName"},
  });
  const std::string model_pattern =
      R"(Filter at appUserModelId: expected a string matching the RegExp ^[A-Za-z][A-Za-z0-9_-]*(\.[A-Za-z][A-Za-z0-9_-]*)+$)";
  expect_outcomes<WindowsUnpackagedApplication>({
      {unpackaged("Contoso.Editor"), "ok"},
      {unpackaged("Con_to-so.Ed-i_tor"), "ok"},
      {unpackaged("Editor"), model_pattern},
      {unpackaged("Contoso.-Editor"), model_pattern},
      {unpackaged("A."), "Filter at appUserModelId: expected a value with a length of at least 3"},
      {packaged(kFamily), "InvalidType at kind"},
  });
}

TEST(ApplicationRecords, RefuseEveryUndeclaredMemberAtTheirOwnPathUnderAnyContext) {
  const std::string with_null = std::string(kMac).insert(1, R"("note":null,)");
  for (const auto& context : {runtime::Context{}, wire_test::strict_context()}) {
    EXPECT_EQ(outcome<MacApplication>(with_null, context), "Filter at (root)");
    EXPECT_EQ(outcome<PlatformApplication>(std::string(kIos).insert(1, R"("x":1,)"), context), "Filter at (root)");
  }
  auto extra = MacApplication::make(NativeText::from_text("com.example.app"), {MapEntry{u"note", JsonValue::null()}});
  EXPECT_EQ(outcome(extra), "Filter at (root)");
  auto made = WindowsPackagedApplication::make(NativeText::from_text("Contoso.Notes_1a2b3c4d5e6f7"),
                                               NativeText::from_text("App"), {});
  ASSERT_TRUE(made);
  EXPECT_EQ(made->canonical_json(), wire_test::parse(kPackaged));
  EXPECT_EQ(made->package_family_name().text(), "Contoso.Notes_1a2b3c4d5e6f7");
  EXPECT_EQ(made->application_id().text(), "App");
}

TEST(PlatformApplication, IsChosenByPlatformAndKind) {
  expect_outcomes<PlatformApplication>({
      {kMac, "ok"},
      {kPackaged, "ok"},
      {kUnpackaged, "ok"},
      {kIos, "ok"},
      // A chosen member's failure is the union's.
      {mac_application("Terminal"), kReverseDns},
      {R"({"platform":"ios","keyboardType":"Default","returnKeyKind":"go"})", "AnyOf at keyboardType"},
      // No member chosen.
      {R"({"platform":"macOS","bundleId":"com.example.app"})", "AnyOf at (root)"},
      {R"({"platform":"windows","appUserModelId":"Contoso.Editor"})", "AnyOf at (root)"},
      {R"({"platform":"windows","kind":"store","appUserModelId":"Contoso.Editor"})", "AnyOf at (root)"},
      {R"("macos")", "AnyOf at (root)"},
      {"[]", "AnyOf at (root)"},
      {"null", "AnyOf at (root)"},
  });
  // The discriminator is the last "platform" member; the record then refuses
  // the repeated key.
  auto value = wire_test::parse(kIos);
  value.if_object()->push_back(json::JsonEntry::make("platform", JsonValue::string("macos")));
  EXPECT_EQ(outcome<PlatformApplication>(value), "UnexpectedKey at platform");
}

TEST(Application, TriesTheLegacyMacosPayloadFirst) {
  auto terminal = value_of<Application>(R"({"bundleId":"com.apple.Terminal"})");
  ASSERT_TRUE(std::holds_alternative<ApplicationMacosPayload>(terminal.value()));
  EXPECT_EQ(terminal.canonical_json(), wire_test::parse(R"({"bundleId":"com.apple.Terminal"})"));
  EXPECT_EQ(terminal.decoded_json(), wire_test::parse(R"({"platform":"macos","bundleId":"com.apple.Terminal"})"));
  EXPECT_EQ(runtime::schema::canonical_bytes(terminal), R"({"bundleId":"com.apple.Terminal"})");

  ASSERT_TRUE(std::holds_alternative<WindowsPackagedApplication>(value_of<Application>(kPackaged).value()));
  ASSERT_TRUE(std::holds_alternative<IosApplication>(value_of<Application>(kIos).value()));

  expect_outcomes<Application>({
      {R"({"bundleId":"Terminal"})", kReverseDns},
      {R"({"bundleId":")" + std::string(255 - 2, 'a') + R"(.b"})", "ok"},
      {R"({"bundleId":")" + std::string(256 - 2, 'a') + R"(.b"})",
       "Filter at bundleId: expected a value with a length of at most 255"},
      // The macOS member refuses "platform"; no other member takes "macos".
      {R"({"platform":"macos","bundleId":"com.apple.Terminal"})", "AnyOf at (root)"},
      {R"({"bundleId":"com.apple.Terminal","appUserModelId":"A.b"})", "MissingKey at platform"},
      {"{}", "MissingKey at bundleId"},
      // The macOS member's kind failure does not show that it applied, so the
      // first member failure that does is reported: the Windows one.
      {R"({"bundleId":5})", "MissingKey at platform"},
      {"[]", "AnyOf at (root)"},
  });
  expect_outcomes<ApplicationMacosPayload>({
      {R"({"bundleId":5})", "InvalidType at bundleId"},
      {R"({"bundleId":"com.apple.Terminal","applicationId":"x"})", "InvalidType at applicationId"},
      {R"({"kind":null,"bundleId":"com.apple.Terminal","platform":"macos"})", "InvalidType at platform"},
      {R"({"bundleId":"com.apple.Terminal","other":1})", "ok"},
  });
  EXPECT_EQ(
      outcome<ApplicationMacosPayload>(R"({"bundleId":"com.apple.Terminal","other":1})", wire_test::strict_context()),
      "UnexpectedKey at other");
}

TEST(Application, DecodesUnderTheSchemaPathsOfItsMembers) {
  wire_test::Observed observed;
  ASSERT_TRUE(Application::decode(wire_test::parse(R"({"bundleId":"com.apple.Terminal"})"), {}, observed.context()));
  EXPECT_EQ(*observed.seen, (std::vector<std::string>{
                                "Application $.members[0].encoding[0].fields.bundleId.checks[0]",
                                "Application $.members[0].encoding[0].fields.bundleId.checks[1]",
                                "Application $.members[0].decoded.fields.bundleId.checks[0]",
                                "Application $.members[0].decoded.fields.bundleId.checks[1]",
                            }));
}

TEST(ApplicationKeys, FoldOnlyTheBundleIdAndThePackageFamilyName) {
  const auto upper = value_of<PlatformApplication>(mac_application("com.Apple.Terminal"));
  const auto lower = value_of<PlatformApplication>(mac_application("com.apple.terminal"));
  EXPECT_EQ(app::comparison_key(upper), R"(["macos","com.apple.terminal"])");
  EXPECT_EQ(app::comparison_key(upper).size(), 30U);
  EXPECT_EQ(app::comparison_key(upper), app::comparison_key(lower));
  EXPECT_EQ(app::exact_key(upper), R"(["macos","com.Apple.Terminal"])");
  EXPECT_NE(app::exact_key(upper), app::exact_key(lower));

  const auto family_case = value_of<PlatformApplication>(packaged("CONTOSO.Notes_1A2B3C4D5E6F7", "App"));
  EXPECT_EQ(app::comparison_key(family_case), R"(["windows","packaged","contoso.notes_1a2b3c4d5e6f7","App"])");
  EXPECT_EQ(app::comparison_key(family_case),
            app::comparison_key(value_of<PlatformApplication>(packaged("Contoso.Notes_1a2b3c4d5e6f7", "App"))));
  EXPECT_NE(app::comparison_key(family_case),
            app::comparison_key(value_of<PlatformApplication>(packaged("Contoso.Notes_1a2b3c4d5e6f7", "APP"))));

  const auto model = value_of<PlatformApplication>(unpackaged("Contoso.Editor"));
  const auto model_upper = value_of<PlatformApplication>(unpackaged("CONTOSO.Editor"));
  EXPECT_EQ(app::exact_key(model), R"(["windows","unpackaged","Contoso.Editor"])");
  EXPECT_NE(app::comparison_key(model), app::comparison_key(model_upper));

  const auto ios =
      value_of<PlatformApplication>(R"({"platform":"ios","keyboardType":"default","returnKeyKind":"default"})");
  EXPECT_EQ(app::comparison_key(ios), R"(["ios","default","default"])");
  EXPECT_EQ(app::exact_key(ios), app::comparison_key(ios));
}

TEST(ApplicationKeys, LowerCaseWithTheFullUnicodeMappingAndReplaceLoneSurrogates) {
  // The dotted capital I lower-cases to two code points, which no
  // single-character mapping gives.
  EXPECT_EQ(app::mac_key(u"\u0130STANBUL.App", true), "[\"macos\",\"i\u0307stanbul.app\"]");
  EXPECT_EQ(app::mac_key(u"\u0130STANBUL.App", false), "[\"macos\",\"\u0130STANBUL.App\"]");
  EXPECT_EQ(app::mac_key(std::u16string(u"a.") + char16_t(0xD800), true), "[\"macos\",\"a.\uFFFD\"]");
  EXPECT_EQ(app::unpackaged_key(u"\u00C4.B"), "[\"windows\",\"unpackaged\",\"\u00C4.B\"]");
}

TEST(ApplicationConversions, KeepTheKeyInBothDirections) {
  for (const auto text :
       {std::string_view(R"({"platform":"macos","bundleId":"com.Example.Editor"})"), kPackaged, kUnpackaged, kIos}) {
    SCOPED_TRACE(text);
    const auto platform = value_of<PlatformApplication>(text);
    auto legacy = app::legacy(platform);
    ASSERT_TRUE(legacy) << legacy.error().display();
    EXPECT_EQ(app::comparison_key(*legacy), app::comparison_key(platform));
    EXPECT_EQ(app::exact_key(*legacy), app::exact_key(platform));
    auto back = app::selected(*legacy);
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_EQ(*back, platform);
  }
  // The platform form's Windows and iOS records carry over whole.
  EXPECT_EQ(app::legacy(value_of<PlatformApplication>(kIos))->canonical_json(), wire_test::parse(kIos));
  EXPECT_EQ(app::legacy(value_of<PlatformApplication>(kMac))->canonical_json(),
            wire_test::parse(R"({"bundleId":"com.example.Editor"})"));
}

TEST(ApplicationConversions, MacosIdentitiesAreValidatedAndKeepTheirBundleId) {
  EXPECT_EQ(outcome(app::macos(NativeText::from_text("Terminal"))), kReverseDns);
  EXPECT_EQ(outcome(app::macos(NativeText::from_text(""))), kReverseDns);
  EXPECT_EQ(outcome(app::legacy_macos(NativeText::from_text("Terminal"))), kReverseDns);
  auto terminal = app::macos(NativeText::from_text("com.apple.Terminal"));
  ASSERT_TRUE(terminal);
  EXPECT_EQ(app::bundle_id(*terminal), "com.apple.Terminal");
  auto legacy = app::legacy_macos(NativeText::from_text("com.apple.Terminal"));
  ASSERT_TRUE(legacy);
  EXPECT_EQ(app::selected(*legacy), *terminal);
  EXPECT_EQ(app::bundle_id(*legacy), "com.apple.Terminal");
  EXPECT_EQ(app::bundle_id(value_of<PlatformApplication>(kPackaged)), std::nullopt);
  EXPECT_EQ(app::bundle_id(value_of<PlatformApplication>(kIos)), std::nullopt);
  EXPECT_EQ(app::bundle_id(value_of<Application>(kUnpackaged)), std::nullopt);
}

TEST(ApplicationConversions, RowsAndDisplayTexts) {
  struct Case {
    std::string_view application;
    std::string row;
    std::string display;
  };
  const Case cases[] = {
      {R"({"bundleId":"com.Apple.Terminal"})", "com.Apple.Terminal", "com.Apple.Terminal"},
      {kPackaged, R"(["windows","packaged","Contoso.Notes_1a2b3c4d5e6f7","App"])",
       "Windows packaged: Contoso.Notes_1a2b3c4d5e6f7 \u00B7 App"},
      {kUnpackaged, R"(["windows","unpackaged","Contoso.Editor"])", "Windows \u2014 Contoso.Editor"},
      {kIos, R"(["ios","emailAddress","send"])", "iPhone keyboard: emailAddress \u00B7 send"},
  };
  for (const auto& [text, row, display] : cases) {
    SCOPED_TRACE(text);
    const auto application = value_of<Application>(text);
    EXPECT_EQ(app::row_identifier(application), row);
    EXPECT_EQ(app::display_identity(application), display);
  }
  EXPECT_EQ(app::comparison_key(value_of<Application>(R"({"bundleId":"com.Apple.Terminal"})")),
            R"(["macos","com.apple.terminal"])");
}

TEST(ApplicationsFamily, EveryTypeRoundTrips) {
  round_trips<MacApplication>(kMac);
  round_trips<WindowsPackagedApplication>(kPackaged);
  round_trips<WindowsUnpackagedApplication>(kUnpackaged);
  round_trips<IosApplication>(kIos);
  for (const auto text : {kMac, kPackaged, kUnpackaged, kIos}) round_trips<PlatformApplication>(text);
  round_trips<ApplicationMacosPayloadEncoded>(R"({"bundleId":"com.apple.Terminal"})");
  round_trips<ApplicationMacosPayload>(R"({"bundleId":"com.apple.Terminal"})");
  for (const auto text : {std::string_view(R"({"bundleId":"com.apple.Terminal"})"), kPackaged, kUnpackaged, kIos}) {
    round_trips<Application>(text);
  }
}

}  // namespace
}  // namespace velunor::protocol::generated

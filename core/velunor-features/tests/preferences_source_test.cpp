// The preferences source over the real coordinator, caching and platform
// control clients and the snapshot cache (its file in a temporary
// directory), against the client's scripted loopback control API; and the
// account engine fed with what the source answers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/platform_harness.hpp"
#include "support/running.hpp"
#include "velunor/features/settings/engine/account_engine.hpp"
#include "velunor/features/settings/source/selected_preferences.hpp"

namespace velunor::features::settings::source {
namespace {

namespace generated = protocol::generated;
namespace samples = client::testing::bootstrap_samples;
using client::error::ClientError;
using client::operations::ControlOperation;
using client::preferences::PreferencesPatch;
using client::testing::HttpReply;
using client::testing::Point;
using client::testing::RecordedRequest;
using client::testing::ScriptedControlApi;
using readings::ContextReading;
using readings::LocaleReading;
using readings::PreferencesReading;
using readings::ProfessionReading;
using setup::ContextPreference;

constexpr std::string_view kIntents = "/v1/preferences/intents";
constexpr std::string_view kNoPresets = R"(,"accountCapabilities":{"preferenceIntents":true})";
constexpr std::string_view kApp = R"("application":{"platform":"macos","bundleId":"com.example.editor"})";

generated::PlatformPreferenceIntentRequest intent_at(std::int64_t revision) {
  return client::testing::decoded<generated::PlatformPreferenceIntentRequest>(
      R"({"command":{"kind":"setWritingStyleOption","option":"allowEmoji","value":true},"revision":)" +
      std::to_string(revision) + "}");
}

struct PreferencesSourceTest : client::testing::PlatformFixture {
  std::shared_ptr<SelectedPreferences> selected = std::make_shared<SelectedPreferences>(platform);
  const PreferencesSource& source = *selected;
  const setup::ContextPreference& context = *selected;
  const setup::ProfessionPreference& profession = *selected;

  // Every bootstrap answers with this body.
  void serve(std::string body) {
    api.on("GET", kBootstrap, [body = std::move(body)](const RecordedRequest&) { return ok(body); });
  }
  PreferencesReading read(bool rediscover) {
    auto reading = finished(source.read(rediscover));
    EXPECT_TRUE(reading) << reading.error();
    return std::move(reading).value();
  }
  std::size_t bootstraps() const { return api.count("GET", kBootstrap); }
  std::optional<generated::Preferences> cached() {
    auto read_back = run(cache.preferences());
    EXPECT_TRUE(read_back);
    if (!read_back || !*read_back) return std::nullopt;
    return (*read_back)->value;
  }
};

TEST_F(PreferencesSourceTest, MatchesApplicationsByTheirKeyAndPrintsOnlyItsName) {
  EXPECT_TRUE(source.platform_identities());
  std::ostringstream printed;
  printed << *selected;
  EXPECT_EQ(printed.str(), "SelectedPreferences");
}

TEST_F(PreferencesSourceTest, AReadingTakesItsFlagsFromTheManagementFacts) {
  struct Row {
    std::string name;
    std::string body;
    bool intents;
    bool writable;
    bool tones;
  };
  // The legacy answer comes last: once the server answers in the legacy
  // form, the coordinator keeps asking in it.
  const std::vector<Row> rows = {
      {"presets", platform_answer(samples::kCapabilities), true, true, true},
      {"no presets", platform_answer(kNoPresets), true, true, false},
      {"presets without intents",
       platform_answer(R"(,"accountCapabilities":{"preferenceIntents":false,"writingTonePresets":true})"), false, true,
       false},
      {"no facts", platform_answer(""), false, true, false},
      {"legacy form", legacy_answer(), false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    serve(row.body);
    const PreferencesReading reading = read(true);
    EXPECT_EQ(reading.preferences.revision().value(), 7);
    EXPECT_EQ(reading.intents, row.intents);
    EXPECT_EQ(reading.writable, row.writable);
    EXPECT_EQ(reading.tones, row.tones);
    const auto locale = finished(source.read_locale(false));
    EXPECT_EQ(locale, (LocaleReading{7, generated::Locale::britishEnglish, row.writable}));
    const auto enabled = finished(context.read(false));
    EXPECT_EQ(enabled, (ContextReading{7, true, row.writable}));
    const auto chosen = finished(profession.read());
    EXPECT_EQ(chosen, (ProfessionReading{7, std::nullopt, row.writable}));
  }
}

TEST_F(PreferencesSourceTest, ALegacyContractFieldIsNotWritableEvenWhenManagementIsNot) {
  auto bootstrap =
      client::snapshots::BootstrapSnapshot::from_legacy(client::testing::decoded<generated::BootstrapResponse>(
          samples::legacy(std::string(samples::kLegacyContract) + std::string(samples::kCapabilities))));
  ASSERT_TRUE(bootstrap) << bootstrap.error();
  ASSERT_FALSE(bootstrap->management_read_only());
  const auto snapshot = client::snapshots::PolicySnapshot::make(std::move(*bootstrap));
  const PreferencesReading reading = PreferencesReading::of(snapshot);
  EXPECT_TRUE(reading.writable);
  EXPECT_FALSE(reading.intents) << "intents come only with the platform contract";
  EXPECT_FALSE(reading.tones);
  EXPECT_FALSE(LocaleReading::read(snapshot, generated::Locale::britishEnglish).writable);
}

TEST_F(PreferencesSourceTest, OnlyARediscoveringReadSeesTheServersNewContract) {
  // First the server answers only in the legacy form.
  serve(legacy_answer());
  const PreferencesReading legacy = read(false);
  EXPECT_FALSE(legacy.writable);
  EXPECT_FALSE(legacy.intents);

  // Then it serves the platform contract to whoever asks for it.
  api.on("GET", kBootstrap, [this](const RecordedRequest& request) {
    if (ScriptedControlApi::query_value(request, "contract") == "api-policy-2") {
      return ok(platform_answer(samples::kCapabilities));
    }
    return ok(legacy_answer());
  });
  const auto asked_for_contract = [this] {
    return ScriptedControlApi::query_value(api.requests("GET", kBootstrap).back(), "contract").has_value();
  };
  EXPECT_EQ(read(false), legacy) << "the discovered support is reused";
  EXPECT_FALSE(asked_for_contract());
  EXPECT_EQ(finished(profession.read()), (ProfessionReading{7, std::nullopt, false}));
  EXPECT_FALSE(asked_for_contract()) << "the profession read never rediscovers";
  EXPECT_EQ(finished(context.read(false)), (ContextReading{7, true, false}));

  const PreferencesReading fresh = read(true);
  EXPECT_TRUE(asked_for_contract());
  EXPECT_TRUE(fresh.writable);
  EXPECT_TRUE(fresh.intents);
  EXPECT_TRUE(fresh.tones);
  EXPECT_EQ(finished(source.read_locale(false)), (LocaleReading{7, generated::Locale::britishEnglish, true}));

  // Back to the legacy form: the context read that rediscovers sees it.
  serve(legacy_answer());
  EXPECT_EQ(finished(context.read(true)), (ContextReading{7, true, false}));
}

TEST_F(PreferencesSourceTest, APatchCarriesTheExpectedRevisionAndExactlyItsOneMember) {
  struct Row {
    std::string member;
    std::function<bool()> call;
  };
  const auto patch_of = [](auto fill) {
    PreferencesPatch patch;
    patch.revision = 7;
    fill(patch);
    return patch;
  };
  const std::vector<Row> rows = {
      {R"("locale":"en-US")",
       [&] {
         const auto stored = finished(
             source.update(patch_of([](PreferencesPatch& p) { p.locale = generated::Locale::americanEnglish; })));
         return stored && stored->revision().value() == 8;
       }},
      {R"("professionWordList":true)",
       [&] {
         const auto stored =
             finished(source.update(patch_of([](PreferencesPatch& p) { p.profession_word_list = true; })));
         return stored && stored->revision().value() == 8;
       }},
      {R"("contextEnabled":false)",
       [&] {
         return finished(context.update(false, 7)) == ContextPreference::Result(ContextReading{8, true, true});
       }},
      {R"("profession":"vet")",
       [&] {
         return finished(profession.update(generated::Profession::vet, 7)) ==
                setup::ProfessionPreference::Result(ProfessionReading{8, std::nullopt, true});
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.member);
    serve(platform_answer(samples::kCapabilities));
    read(true);
    api.answer_in_turn("PATCH", kPreferences, {ok(samples::preferences(8))});
    const std::size_t before = api.count("PATCH", kPreferences);
    EXPECT_TRUE(row.call()) << "the answer, as stored, writable";
    const auto sent = api.requests("PATCH", kPreferences);
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().body, R"({"revision":7,"changes":{)" + row.member + "}}");
  }
}

TEST_F(PreferencesSourceTest, AnIntentAnsweredWithAnotherRevisionFailsAndWithdrawsTheCachedPreferences) {
  serve(platform_answer(samples::kCapabilities));
  read(false);
  ASSERT_NE(cached(), std::nullopt);
  for (const std::int64_t answered : {7, 9}) {
    SCOPED_TRACE(answered);
    read(true);
    ASSERT_NE(cached(), std::nullopt);
    api.answer_in_turn("POST", kIntents, {ok(samples::preferences(answered))});
    EXPECT_EQ(finished(source.apply_intent(intent_at(7))),
              std::unexpected(ClientError::indeterminate(ControlOperation::applyPreferenceIntent)));
    EXPECT_EQ(cached(), std::nullopt);
  }
  read(true);
  api.answer_in_turn("POST", kIntents, {ok(samples::preferences(8))});
  const auto applied = finished(source.apply_intent(intent_at(7)));
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(cached(), *applied);
}

TEST_F(PreferencesSourceTest, AnIntentAbortedAfterItsRequestLeftWithdrawsTheCachedPreferences) {
  serve(platform_answer(samples::kCapabilities));
  read(false);
  ASSERT_NE(cached(), std::nullopt);
  api.answer_in_turn("POST", kIntents, {HttpReply::stalling_at(Point::BeforeReply)});
  client::testing::Running<std::optional<PreferencesSource::Result<generated::Preferences>>> call(
      held(source.apply_intent(intent_at(7))));
  ASSERT_TRUE(server.wait_until_stalled());
  call.cancel();
  EXPECT_FALSE(call.get().has_value());
  EXPECT_EQ(cached(), std::nullopt);
}

// The account engine over the source: every refusal the server gives a
// write ends as the engine's sentence or its fresh read.
TEST_F(PreferencesSourceTest, TheEngineTellsTheServersRefusalsApart) {
  using engine::AccountChange;
  using engine::AccountEngine;
  const auto intent = [](std::string_view json) {
    return AccountChange{client::testing::decoded<generated::PlatformPreferenceIntent>(json)};
  };
  const AccountChange emoji = intent(R"({"kind":"setWritingStyleOption","option":"allowEmoji","value":true})");
  const AccountChange app = intent(R"({"kind":"setAppOverride",)" + std::string(kApp) + R"(,"style":"formal"})");
  const AccountChange patch{AccountChange::Context{false}};
  struct Row {
    std::string name;
    AccountChange change;
    HttpReply reply;
    // The sentence once the engine settled; after a fresh read when
    // `rereads`.
    std::optional<std::string> sentence;
    bool rereads = false;
  };
  const std::vector<Row> rows = {
      {"stale revision", emoji, ScriptedControlApi::error(409, R"({"_tag":"Conflict","reason":"revisionMismatch"})"),
       "This setting changed elsewhere. This is its current value.", true},
      {"stale patch", patch, ScriptedControlApi::error(409, R"({"_tag":"Conflict","reason":"revisionMismatch"})"),
       "This setting changed elsewhere. This is its current value.", true},
      {"application limit", app,
       ScriptedControlApi::error(409, R"({"_tag":"LimitExceeded","resource":"appOverrides","max":200})"),
       "Velunor can keep settings for 200 apps. Remove one to add another."},
      {"style refused", app, refused("intent.style", "enum"), "Velunor can't keep a setting for this app."},
      {"application refused", app, refused("intent.application"), "Velunor can't keep a setting for this app."},
      {"context refused", app, refused("intent.contextEnabled", "type"), "Velunor can't keep a setting for this app."},
      {"upgrade", emoji, ScriptedControlApi::error(426, R"({"_tag":"UpgradeRequired","reason":"agentVersionTooOld"})"),
       "Update Velunor to keep dictating"},
      {"dropped answer", emoji, HttpReply::dropping_at(Point::BeforeReply), std::nullopt, true},
      {"wrong revision", emoji, ok(samples::preferences(9)), std::nullopt, true},
      {"signed out", patch,
       ScriptedControlApi::error(401, R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"),
       "Sign in again to change your account's settings."},
      {"deletion pending", emoji,
       ScriptedControlApi::error(403, R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"),
       "Your account is being deleted."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!enrolled()) enrol();
    provider->signed_in = true;
    serve(platform_answer(samples::kCapabilities));
    AccountEngine engine(true, source.platform_identities());
    const auto first = engine.start_read(true);
    ASSERT_TRUE(first.has_value());
    engine.read_answered(first->generation, finished(source.read(true)));
    ASSERT_TRUE(engine.intents) << engine;

    api.answer_in_turn("POST", kIntents, {row.reply});
    api.answer_in_turn("PATCH", kPreferences, {row.reply});
    const auto write = engine.perform(row.change);
    ASSERT_TRUE(write.has_value()) << engine;
    AccountEngine::WriteResult result = std::visit(
        [&](const auto& request) -> AccountEngine::WriteResult {
          using Request = std::decay_t<decltype(request)>;
          if constexpr (std::is_same_v<Request, PreferencesPatch>) {
            return finished(source.update(request));
          } else if constexpr (std::is_same_v<Request, generated::PlatformPreferenceIntentRequest>) {
            return finished(source.apply_intent(request));
          } else {
            return std::unexpected(ClientError::protocol_violation());
          }
        },
        write->request);
    ASSERT_FALSE(result.has_value());
    const auto reread = engine.write_answered(write->generation, std::move(result));
    ASSERT_EQ(reread.has_value(), row.rereads) << engine;
    if (reread) {
      ASSERT_TRUE(std::holds_alternative<engine::PreferencesRead>(reread->request));
      engine.read_answered(reread->generation, finished(source.read(false)));
    }
    EXPECT_EQ(engine.message(false), row.sentence) << engine;
  }
}

}  // namespace
}  // namespace velunor::features::settings::source

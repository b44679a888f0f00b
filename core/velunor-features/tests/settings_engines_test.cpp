// The account and locale engines as pure state machines: each case drives
// an engine through its inputs and checks the state, the call it asks for
// and the sentence it shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/features/settings/engine/account_engine.hpp"
#include "velunor/features/settings/engine/engine_message.hpp"
#include "velunor/features/settings/engine/locale_engine.hpp"
#include "velunor/features/settings/engine/refusal.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::features::settings::engine {
namespace {

namespace generated = protocol::generated;
using client::error::ClientError;
using client::error::IdentityFailure;
using client::error::LocalFailure;
using client::error::TransportFailure;
using client::operations::ControlOperation;
using client::preferences::AppOverrideRefusal;
using client::preferences::PreferencesPatch;
using readings::LocaleReading;
using readings::PreferencesReading;
using service::ServiceStatus;

constexpr std::string_view kChangedElsewhere = "This setting changed elsewhere. This is its current value.";
constexpr std::string_view kUnreachable = "Velunor can't reach your account settings right now.";
constexpr std::string_view kSignIn = "Sign in again to change your account's settings.";
constexpr std::string_view kAppLimit = "Velunor can keep settings for 200 apps. Remove one to add another.";
constexpr std::string_view kAppRefused = "Velunor can't keep a setting for this app.";
constexpr std::string_view kNoIntents = "These settings aren't available right now.";
constexpr std::string_view kApp = R"("application":{"platform":"macos","bundleId":"com.example.editor"})";

template <typename T>
T decoded(std::string_view json) {
  auto value = protocol::runtime::schema::decode_canonical<T>(json);
  EXPECT_TRUE(value) << json;
  return std::move(value).value();
}

ClientError api(std::string_view json) { return ClientError::api(decoded<generated::ApiError>(json)); }

ClientError revision_conflict() { return api(R"({"_tag":"Conflict","reason":"revisionMismatch"})"); }
ClientError other_conflict() { return api(R"({"_tag":"Conflict","reason":"duplicatePhrase"})"); }
ClientError signed_out() { return api(R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})"); }
ClientError offline() { return ClientError::transport(TransportFailure::unavailable); }
std::unexpected<ClientError> unknown_outcome() {
  return std::unexpected(ClientError::indeterminate(ControlOperation::updatePreferences));
}
std::unexpected<ClientError> violation() { return std::unexpected(ClientError::protocol_violation()); }
ClientError app_limit_reached() { return api(R"({"_tag":"LimitExceeded","resource":"appOverrides","max":200})"); }

generated::Preferences preferences(std::int64_t revision, bool context = true, std::string_view locale = "en-GB") {
  return decoded<generated::Preferences>(
      R"({"locale":")" + std::string(locale) +
      R"(","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,"applySpokenCorrections":false,)"
      R"("tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,"profanity":"soften"},)"
      R"("defaultStyle":"casual","contextEnabled":)" +
      (context ? "true" : "false") + R"(,"apps":[],"revision":)" + std::to_string(revision) +
      R"(,"updatedAt":"2024-05-01T08:30:00.123Z"})");
}

PreferencesReading reading(std::int64_t revision, bool intents = true, bool writable = true, bool tones = true,
                           bool context = true) {
  return PreferencesReading{preferences(revision, context), intents, writable, tones};
}

generated::PlatformPreferenceIntent intent(std::string_view json) {
  return decoded<generated::PlatformPreferenceIntent>(json);
}
generated::PlatformPreferenceIntent app_style(std::string_view style) {
  return intent(R"({"kind":"setAppOverride",)" + std::string(kApp) + R"(,"style":")" + std::string(style) + "\"}");
}
generated::PlatformPreferenceIntent emoji() {
  return intent(R"({"kind":"setWritingStyleOption","option":"allowEmoji","value":true})");
}

AccountChange context(bool value) { return AccountChange{AccountChange::Context{value}}; }
AccountChange change(generated::PlatformPreferenceIntent value) { return AccountChange{std::move(value)}; }

// An engine with a source, past its first read with this answer.
AccountEngine loaded(PreferencesReading answer, bool platform_identities = true) {
  AccountEngine engine(true, platform_identities);
  const auto call = engine.start_read(false);
  EXPECT_TRUE(call.has_value());
  engine.read_answered(engine.generation, std::move(answer));
  return engine;
}

bool is_read(const std::optional<AccountCall>& call, bool rediscover) {
  return call && std::holds_alternative<PreferencesRead>(call->request) &&
         std::get<PreferencesRead>(call->request).rediscover == rediscover;
}

const generated::Preferences* shown(const AccountEngine& engine) {
  if (const auto* loaded_state = std::get_if<EngineState::Loaded>(&engine.state.value)) return &loaded_state->reading;
  return nullptr;
}

TEST(AccountEngine, StartsLoadingWithASourceAndFailedAsAnUnusableBuildWithout) {
  const AccountEngine with(true, true);
  EXPECT_EQ(with.state, EngineState{EngineState::Loading{}});
  EXPECT_TRUE(with.platform_identities);
  AccountEngine without(false, true);
  EXPECT_EQ(without.state, EngineState{EngineState::Failed{ServiceStatus::unsupportedBuild}});
  EXPECT_FALSE(without.platform_identities) << "no source, no identities";
  EXPECT_EQ(without.message(false), "This build of Velunor can't dictate");
  EXPECT_EQ(without.intent_message(false), "This build of Velunor can't dictate") << "the intent sections say why too";
  EXPECT_EQ(without.try_again(), std::nullopt);
  EXPECT_EQ(without.perform(context(false)), std::nullopt);
}

TEST(AccountEngine, AChangeWhileAWriteIsInFlightIsDroppedAndTheReadingComesBackWhenTheWriteFails) {
  AccountEngine engine = loaded(reading(7));
  const auto first = engine.perform(context(false));
  ASSERT_TRUE(first.has_value());
  PreferencesPatch expected;
  expected.revision = 7;
  expected.context_enabled = false;
  EXPECT_EQ(*first, (AccountCall{expected, 2}));

  const AccountEngine writing = engine;
  EXPECT_EQ(engine.perform(context(true)), std::nullopt);
  EXPECT_EQ(engine.perform(change(emoji())), std::nullopt);
  EXPECT_EQ(engine, writing) << "the pending value stays, busy";
  EXPECT_TRUE(engine.busy);
  EXPECT_EQ(engine.state, (EngineState{EngineState::Saving{preferences(7), expected}}));

  EXPECT_EQ(engine.write_answered(first->generation, std::unexpected(offline())), std::nullopt);
  EXPECT_FALSE(engine.busy);
  ASSERT_NE(shown(engine), nullptr);
  EXPECT_EQ(*shown(engine), preferences(7));
  EXPECT_EQ(engine.message(false), kUnreachable);

  // A stored answer replaces the reading.
  const auto again = engine.perform(context(false));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(engine.write_answered(again->generation, preferences(8, false)), std::nullopt);
  EXPECT_EQ(engine.state, EngineState{EngineState::Loaded{preferences(8, false)}});
  EXPECT_EQ(engine.message(false), std::nullopt);
}

TEST(AccountEngine, AConflictReReadsOnceThenShowsTheServersValueAsChangedElsewhere) {
  for (const ClientError& refusal : {revision_conflict(), other_conflict()}) {
    SCOPED_TRACE(refusal.display());
    AccountEngine engine = loaded(reading(7));
    const auto write = engine.perform(change(emoji()));
    ASSERT_TRUE(write.has_value());
    const auto reread = engine.write_answered(write->generation, std::unexpected(refusal));
    ASSERT_TRUE(is_read(reread, false));
    EXPECT_EQ(reread->generation, write->generation + 1);
    EXPECT_EQ(engine.state, EngineState{EngineState::Loading{}});
    EXPECT_EQ(engine.message(false), std::nullopt) << "nothing until the reading is there";

    engine.read_answered(reread->generation, reading(9, true, true, true, false));
    EXPECT_EQ(engine.state, EngineState{EngineState::Loaded{preferences(9, false)}});
    EXPECT_EQ(engine.message(false), kChangedElsewhere);
    EXPECT_EQ(engine.intent_message(false), kChangedElsewhere);
  }
}

TEST(AccountEngine, AnUnknownOutcomeReReadsSilently) {
  AccountEngine engine = loaded(reading(7));
  const auto write = engine.perform(context(false));
  ASSERT_TRUE(write.has_value());
  const auto reread = engine.write_answered(write->generation, unknown_outcome());
  ASSERT_TRUE(is_read(reread, false));
  engine.read_answered(reread->generation, reading(8, true, true, true, false));
  EXPECT_EQ(*shown(engine), preferences(8, false));
  EXPECT_EQ(engine.message(false), std::nullopt);
}

TEST(AccountEngine, AProtocolViolationOfAnIntentHoldsIntentsBackUntilATryAgainFindsTheAccountWritable) {
  AccountEngine engine = loaded(reading(7));
  const auto write = engine.perform(change(emoji()));
  ASSERT_TRUE(write.has_value());
  const auto reread = engine.write_answered(write->generation, violation());
  ASSERT_TRUE(is_read(reread, false));
  EXPECT_TRUE(engine.unreachable);
  engine.read_answered(reread->generation, reading(7));
  EXPECT_TRUE(engine.unreachable) << "a read that was no try-again keeps it";
  EXPECT_EQ(engine.intent_message(false), kUnreachable);
  EXPECT_EQ(engine.perform(change(emoji())), std::nullopt);
  EXPECT_TRUE(engine.perform(context(false)).has_value()) << "patches still go";
  ASSERT_TRUE(engine.write_answered(engine.generation, preferences(8)) == std::nullopt);

  auto retry = engine.try_again();
  ASSERT_TRUE(is_read(retry, true));
  engine.read_answered(retry->generation, reading(8, true, false));
  EXPECT_TRUE(engine.unreachable) << "a read-only account does not clear it";

  retry = engine.try_again();
  ASSERT_TRUE(is_read(retry, true));
  engine.read_answered(retry->generation, reading(8));
  EXPECT_FALSE(engine.unreachable);
  EXPECT_EQ(engine.intent_message(false), std::nullopt);
  EXPECT_TRUE(engine.perform(change(emoji())).has_value());

  // A protocol violation of a patch is a plain failure.
  AccountEngine patched = loaded(reading(7));
  const auto patch = patched.perform(context(false));
  ASSERT_TRUE(patch.has_value());
  EXPECT_EQ(patched.write_answered(patch->generation, violation()), std::nullopt);
  EXPECT_FALSE(patched.unreachable);
  EXPECT_EQ(patched.message(false), kUnreachable);
}

TEST(AccountEngine, WithoutPlatformIdentitiesTheMarkFollowsTheReadingsIntentsUntilATryAgain) {
  struct Row {
    bool try_again;
    bool intents;
    bool unreachable;
  };
  for (const Row row : {Row{false, true, true}, Row{false, false, false}, Row{true, true, false}}) {
    SCOPED_TRACE(::testing::Message() << "try again " << row.try_again << ", intents " << row.intents);
    AccountEngine engine = loaded(reading(7), false);
    const auto write = engine.perform(change(emoji()));
    ASSERT_TRUE(write.has_value());
    auto read = engine.write_answered(write->generation, violation());
    ASSERT_TRUE(read.has_value());
    if (row.try_again) {
      engine.read_answered(read->generation, reading(7));
      read = engine.try_again();
      ASSERT_TRUE(read.has_value());
    }
    engine.read_answered(read->generation, reading(7, row.intents));
    EXPECT_EQ(engine.unreachable, row.unreachable);
  }
}

TEST(AccountEngine, ARefusedApplicationSettingKeepsThePreviousReading) {
  struct Row {
    std::string name;
    generated::PlatformPreferenceIntent intent;
    ClientError failure;
    std::string_view sentence;
  };
  const std::vector<Row> rows = {
      {"limit", app_style("formal"), app_limit_reached(), kAppLimit},
      {"application", app_style("formal"),
       api(R"({"_tag":"ValidationFailed","field":"intent.application","rule":"format"})"), kAppRefused},
      {"style of a removal", intent(R"({"kind":"removeAppOverride",)" + std::string(kApp) + "}"),
       api(R"({"_tag":"ValidationFailed","field":"command.style","rule":"enum"})"), kAppRefused},
      {"local refusal", app_style("off"), ClientError::local(LocalFailure::invalidInput), kAppRefused},
      {"limit of another intent", emoji(), app_limit_reached(), kUnreachable},
      {"other member", app_style("formal"), api(R"({"_tag":"ValidationFailed","field":"intent.kind","rule":"enum"})"),
       kUnreachable},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AccountEngine engine = loaded(reading(7));
    const auto write = engine.perform(change(row.intent));
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(engine.write_answered(write->generation, std::unexpected(row.failure)), std::nullopt);
    EXPECT_EQ(engine.state, EngineState{EngineState::Loaded{preferences(7)}});
    EXPECT_EQ(engine.message(false), row.sentence);
  }
}

TEST(AccountEngine, AReadOnlyAccountSendsNothing) {
  AccountEngine engine = loaded(reading(7, true, false));
  const AccountEngine before = engine;
  EXPECT_EQ(engine.perform(context(false)), std::nullopt);
  EXPECT_EQ(engine.perform(change(emoji())), std::nullopt);
  EXPECT_EQ(engine.perform_built(emoji()), std::nullopt);
  EXPECT_EQ(engine, before);
  EXPECT_EQ(engine.message(false), "Account settings are read-only. Try again to check management support.");
}

TEST(AccountEngine, AfterSignInAgainTheEngineStaysFailedUntilAReadSucceeds) {
  AccountEngine engine = loaded(reading(7));
  const auto write = engine.perform(change(emoji()));
  ASSERT_TRUE(write.has_value());
  EXPECT_EQ(engine.write_answered(write->generation, std::unexpected(signed_out())), std::nullopt);
  EXPECT_EQ(engine.state, EngineState{EngineState::Failed{ServiceStatus::signInRequired}});
  EXPECT_EQ(engine.choice_generation, 1U);
  EXPECT_FALSE(engine.intents);
  EXPECT_EQ(engine.message(false), kSignIn);
  EXPECT_EQ(engine.perform(context(false)), std::nullopt);

  auto retry = engine.try_again();
  ASSERT_TRUE(is_read(retry, true));
  engine.read_answered(retry->generation, std::unexpected(ClientError::identity(IdentityFailure::signedOut)));
  EXPECT_EQ(engine.state, EngineState{EngineState::Failed{ServiceStatus::signInRequired}});
  EXPECT_EQ(engine.choice_generation, 2U);
  EXPECT_EQ(engine.message(false), kSignIn);
  EXPECT_EQ(engine.intent_message(false), kSignIn);

  retry = engine.try_again();
  ASSERT_TRUE(retry.has_value());
  engine.read_answered(retry->generation, reading(8));
  EXPECT_EQ(*shown(engine), preferences(8));
  EXPECT_EQ(engine.message(false), std::nullopt);
  EXPECT_EQ(engine.intent_message(false), std::nullopt);
}

TEST(AccountEngine, WithoutWritingTonePresetsOnlyThePlainStylesGoAhead) {
  struct Row {
    generated::PlatformPreferenceIntent intent;
    bool goes_without_tones;
  };
  const std::vector<Row> rows = {
      {app_style("friendly"), false},
      {app_style("concise"), false},
      {intent(R"({"kind":"setDefaultStyle","style":"formal"})"), false},
      {intent(R"({"kind":"setDefaultStyle","style":"friendly"})"), false},
      {app_style("formal"), true},
      {app_style("casual"), true},
      {app_style("matchPage"), true},
      {app_style("preserveCode"), true},
      {app_style("off"), true},
      {intent(R"({"kind":"setAppOverride",)" + std::string(kApp) + R"(,"contextEnabled":false})"), true},
      {emoji(), true},
  };
  for (const Row& row : rows) {
    for (const bool tones : {false, true}) {
      SCOPED_TRACE(::testing::Message() << row.intent << (tones ? " with" : " without") << " tones");
      AccountEngine engine = loaded(reading(7, true, true, tones));
      const auto call = engine.perform(change(row.intent));
      ASSERT_EQ(call.has_value(), tones || row.goes_without_tones);
      if (!call) {
        EXPECT_EQ(engine.message(false), std::nullopt) << "dropped without a message";
        continue;
      }
      const auto* sent = std::get_if<generated::PlatformPreferenceIntentRequest>(&call->request);
      ASSERT_NE(sent, nullptr);
      EXPECT_EQ(sent->revision().value(), 7);
      EXPECT_EQ(sent->command(), row.intent);
    }
  }
}

TEST(AccountEngine, IntentsWaitForTheReadingsFlagAndABuildFailureIsARefusedApplication) {
  AccountEngine engine = loaded(reading(7, false));
  EXPECT_EQ(engine.perform(change(emoji())), std::nullopt);
  EXPECT_EQ(engine.intent_message(false), kNoIntents);
  EXPECT_TRUE(engine.perform(AccountChange{AccountChange::ProfessionWordList{true}}).has_value());

  AccountEngine building = loaded(reading(7));
  const auto failure = protocol::runtime::schema::decode_canonical<generated::PlatformPreferenceIntent>(
      R"({"kind":"setDefaultStyle","style":"loud"})");
  ASSERT_FALSE(failure.has_value());
  EXPECT_EQ(building.perform_built(std::unexpected(failure.error())), std::nullopt);
  EXPECT_EQ(building.message(false), kAppRefused);
  EXPECT_TRUE(building.perform_built(emoji()).has_value());
}

TEST(AccountEngine, AnswersOfOlderGenerationsChangeNothing) {
  AccountEngine engine = loaded(reading(7));
  const auto write = engine.perform(context(false));
  ASSERT_TRUE(write.has_value());
  const AccountEngine writing = engine;
  engine.read_answered(write->generation - 1, reading(9));
  EXPECT_EQ(engine.write_answered(write->generation - 1, std::unexpected(revision_conflict())), std::nullopt);
  EXPECT_EQ(engine.write_answered(write->generation + 1, preferences(9)), std::nullopt);
  EXPECT_EQ(engine, writing);

  AccountEngine reading_engine(true, true);
  ASSERT_TRUE(reading_engine.start_read(false).has_value());
  EXPECT_EQ(reading_engine.start_read(false), std::nullopt) << "one read at a time";
  EXPECT_EQ(reading_engine.try_again(), std::nullopt);
}

TEST(Refusal, TellsApplicationRefusalsFromOtherFailures) {
  struct Row {
    ClientError failure;
    std::optional<AppOverrideRefusal> refusal;
  };
  const std::vector<Row> rows = {
      {ClientError::local(LocalFailure::invalidInput), AppOverrideRefusal::Invalid},
      {ClientError::local(LocalFailure::invalidState), std::nullopt},
      {app_limit_reached(), AppOverrideRefusal::LimitReached},
      {api(R"({"_tag":"LimitExceeded","resource":"devices","max":5})"), std::nullopt},
      {api(R"({"_tag":"ValidationFailed","field":"intent.contextEnabled","rule":"type"})"),
       AppOverrideRefusal::Invalid},
      {revision_conflict(), std::nullopt},
      {ClientError::protocol_violation(), std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(refusal(row.failure), row.refusal) << row.failure;
}

TEST(StatusMessage, EveryStatusHasItsSentenceOnTheMacAndThePhone) {
  struct Row {
    ServiceStatus status;
    std::string_view mac;
    std::string_view phone;
  };
  const std::vector<Row> rows = {
      {ServiceStatus::signInRequired, kSignIn, kSignIn},
      {ServiceStatus::updateRequired, "Update Velunor to keep dictating", "Update Velunor to keep dictating"},
      {ServiceStatus::unsupportedBuild, "This build of Velunor can't dictate", "This build of Velunor can't dictate"},
      {ServiceStatus::deviceKeyLocked, "Unlock this Mac, then try again.", "Unlock this iPhone, then try again."},
      {ServiceStatus::deviceKeyUnavailable, "This Mac can't hold Velunor's device key.",
       "This iPhone can't hold Velunor's device key."},
      {ServiceStatus::accountDeletionPending, "Your account is being deleted.", "Your account is being deleted."},
      {ServiceStatus::unreachable, kUnreachable, kUnreachable},
      {ServiceStatus::failed, kUnreachable, kUnreachable},
      {ServiceStatus(0), kUnreachable, kUnreachable},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(status_message(row.status, false), row.mac) << row.status;
    EXPECT_EQ(status_message(row.status, true), row.phone) << row.status;
  }
}

// A locale engine past its first read with this answer.
LocaleEngine locale_loaded(LocaleReading answer) {
  LocaleEngine engine(true);
  const LocaleCall read = engine.start_read(false);
  engine.read_answered(read.generation, std::move(answer));
  return engine;
}

LocaleReading british() { return LocaleReading{7, generated::Locale::britishEnglish, true}; }

TEST(LocaleEngine, TheStoredLocaleSendsNothingAndAnotherIsPatchedAlone) {
  LocaleEngine engine = locale_loaded(british());
  const LocaleEngine before = engine;
  EXPECT_EQ(engine.choose(generated::Locale::britishEnglish), std::nullopt);
  EXPECT_EQ(engine, before);

  const auto call = engine.choose(generated::Locale::americanEnglish);
  ASSERT_TRUE(call.has_value());
  PreferencesPatch expected;
  expected.revision = 7;
  expected.locale = generated::Locale::americanEnglish;
  EXPECT_EQ(*call, (LocaleCall{expected, 2}));
  EXPECT_EQ(engine.phase, LocalePhase::writing);
  EXPECT_EQ(engine.detail, generated::Locale::americanEnglish);
  EXPECT_EQ(engine.choose(generated::Locale::britishEnglish), std::nullopt) << "one write at a time";

  EXPECT_EQ(engine.write_answered(call->generation, preferences(8, true, "en-US")), std::nullopt);
  EXPECT_EQ(engine.phase, LocalePhase::loaded);
  EXPECT_EQ(engine.revision, 8);
  EXPECT_EQ(engine.locale, generated::Locale::americanEnglish);

  EXPECT_EQ(LocaleEngine(false).choose(generated::Locale::americanEnglish), std::nullopt);
  LocaleEngine read_only = locale_loaded(LocaleReading{7, generated::Locale::britishEnglish, false});
  EXPECT_EQ(read_only.message(false), "Account settings are read-only. Try again to check management support.");
}

TEST(LocaleEngine, AConflictReReadsAndShowsTheQueuedSentenceAfterTheReading) {
  for (const ClientError& refusal : {revision_conflict(), other_conflict()}) {
    SCOPED_TRACE(refusal.display());
    LocaleEngine engine = locale_loaded(british());
    const auto write = engine.choose(generated::Locale::americanEnglish);
    ASSERT_TRUE(write.has_value());
    const auto reread = engine.write_answered(write->generation, std::unexpected(refusal));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(*reread, (LocaleCall{PreferencesRead{false}, write->generation + 1}));
    EXPECT_EQ(engine.phase, LocalePhase::loading);
    EXPECT_EQ(engine.message(false), std::nullopt);
    engine.read_answered(reread->generation, LocaleReading{9, generated::Locale::britishEnglish, true});
    EXPECT_EQ(engine.phase, LocalePhase::loaded);
    EXPECT_EQ(engine.revision, 9);
    EXPECT_EQ(engine.message(false), kChangedElsewhere);
    EXPECT_EQ(engine.queued_message, std::nullopt);
  }

  LocaleEngine unknown = locale_loaded(british());
  const auto write = unknown.choose(generated::Locale::americanEnglish);
  ASSERT_TRUE(write.has_value());
  const auto reread = unknown.write_answered(write->generation, unknown_outcome());
  ASSERT_TRUE(reread.has_value());
  unknown.read_answered(reread->generation, british());
  EXPECT_EQ(unknown.message(false), std::nullopt) << "an unknown outcome re-reads silently";
}

TEST(LocaleEngine, SignInAgainLeavesItFailedAndAnyOtherFailureReturnsToTheReading) {
  struct Row {
    ClientError failure;
    LocalePhase phase;
    std::string_view sentence;
  };
  const std::vector<Row> rows = {
      {signed_out(), LocalePhase::failed, kSignIn},
      {offline(), LocalePhase::loaded, kUnreachable},
      {ClientError::local(LocalFailure::deviceKeyLocked), LocalePhase::loaded, "Unlock this iPhone, then try again."},
      {api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"), LocalePhase::loaded,
       "Your account is being deleted."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure.display());
    LocaleEngine engine = locale_loaded(british());
    const auto write = engine.choose(generated::Locale::americanEnglish);
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(engine.write_answered(write->generation, std::unexpected(row.failure)), std::nullopt);
    EXPECT_EQ(engine.phase, row.phase);
    EXPECT_EQ(engine.locale, generated::Locale::britishEnglish);
    EXPECT_EQ(engine.revision, 7);
    EXPECT_EQ(engine.message(true), row.sentence);
    EXPECT_EQ(engine.choose(generated::Locale::americanEnglish).has_value(), row.phase == LocalePhase::loaded);
  }

  // A failed read and an old answer.
  LocaleEngine engine(true);
  const LocaleCall first = engine.start_read(true);
  const LocaleCall second = engine.start_read(false);
  engine.read_answered(first.generation, british());
  EXPECT_EQ(engine.phase, LocalePhase::loading);
  engine.read_answered(second.generation, std::unexpected(offline()));
  EXPECT_EQ(engine.phase, LocalePhase::failed);
  EXPECT_EQ(engine.detail, ServiceStatus::unreachable);
  EXPECT_EQ(engine.message(false), kUnreachable);
}

}  // namespace
}  // namespace velunor::features::settings::engine

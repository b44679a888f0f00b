// The account screen's reducer and record: tables of inputs against the
// effects (the banner's notices in their exact order) and the records,
// with policy snapshots decoded from small bootstrap answers.

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "content_samples.hpp"
#include "velunor/features/account/model.hpp"
#include "velunor/features/account/state.hpp"
#include "velunor/features/testing/content_ports.hpp"
#include "velunor/protocol/copy/catalogue.hpp"

namespace velunor::features::account::account_test {

namespace samples = testing::content_samples;
using client::error::ClientError;
using client::snapshots::PolicySnapshot;
using generated::AccountBody;
using generated::AccountFact;
using ports::ShellDestination;
using Effects = std::vector<AccountEffect>;

constexpr std::string_view kOtherUser = "9c8b7a6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
constexpr std::string_view kWords = R"("empty":false,"words":12345)";
// A readiness the banner is told about.
std::string samples_readiness() { return client::testing::bootstrap_samples::readiness("ready"); }

const AccountContext kMac{context::BuildFacts{"1.4.0", "812", "14.5"}, false, false};
const AccountContext kMacWithLink{context::BuildFacts{"1.4.0", "812", "14.5"}, true, false};
const AccountContext kPhone{std::nullopt, false, true};

AccountInput intent(AccountIntent intent) { return {AccountInput::Intent{intent}}; }
AccountInput bootstrapped(PolicySnapshot policy, std::uint64_t generation) {
  return {AccountInput::Bootstrapped{std::move(policy), generation}};
}
AccountInput failed(ClientError error, std::uint64_t generation) {
  return {AccountInput::Bootstrapped{std::unexpected(std::move(error)), generation}};
}
AccountInput identified(std::optional<std::string> email, std::uint64_t generation, std::int64_t at = 2000) {
  return {AccountInput::Identified{std::move(email), generation, at}};
}

AccountEffect notify(ServiceInput input) { return {AccountEffect::Notify{std::move(input)}}; }
AccountEffect bootstrap(std::uint64_t generation, bool force = false) {
  return {AccountEffect::Bootstrap{generation, force}};
}
AccountEffect read_email(std::uint64_t generation) { return {AccountEffect::ReadEmail{generation}}; }
const AccountEffect kPermissions{AccountEffect::ReadPermissions{}};
const AccountEffect kCancel{AccountEffect::CancelBootstrap{}};
const AccountEffect kCleared = notify(notices::status_cleared());
const AccountEffect kNoEmail = notify(notices::email(std::nullopt));
const AccountEffect kReady = notify(notices::status(ServiceStatus::ready));
const AccountEffect kNoReadiness = notify(notices::readiness(std::nullopt));

// A screen that has read `display` for the sample user with `email`.
AccountModel shown_with(std::optional<std::string_view> display, std::optional<std::string> email,
                        const AccountContext& context = kMac, std::string_view members = "") {
  AccountModel model(true, 1000);
  model.reduce(intent(AccountIntent::shown), context);
  model.reduce(bootstrapped(samples::policy(display, members), model.generation()), context);
  model.reduce(identified(std::move(email), model.generation()), context);
  EXPECT_EQ(model.status(), ServiceStatus::ready);
  return model;
}

TEST(AccountModel, ReadsOnceAtATime) {
  AccountModel model(true, 1000);
  EXPECT_EQ(model.reduce(intent(AccountIntent::shown), kMac), (Effects{kPermissions, bootstrap(0)}));
  EXPECT_EQ(model.reduce(intent(AccountIntent::shown), kMac), Effects{kPermissions});
  // No try-again control is offered while a read is in flight.
  EXPECT_EQ(model.reduce(intent(AccountIntent::tryAgain), kMac), Effects{});
  EXPECT_EQ(model.reduce(bootstrapped(samples::policy(kWords), 0), kMac), Effects{read_email(0)});
  // A second bootstrap result while the first waits for its e-mail is dropped.
  EXPECT_EQ(model.reduce(bootstrapped(samples::policy(kWords), 0), kMac), Effects{});
  EXPECT_EQ(model.reduce(identified("someone@example.com", 0), kMac),
            (Effects{notify(notices::email("someone@example.com")), kNoReadiness, kReady}));
  EXPECT_EQ(model.read_at(), 2000);
  EXPECT_EQ(model.snapshot()->usage, (AccountUsage{AccountUsage::Kind::count, 12345}));
}

TEST(AccountModel, SelectedReadsOnlyWhatIsNotCurrent) {
  auto model = shown_with(kWords, "someone@example.com");
  EXPECT_EQ(model.reduce(intent(AccountIntent::selected), kMac), Effects{kPermissions});
  // Adopting nothing marks the shown account stale, and keeps it.
  EXPECT_EQ(model.reduce({AccountInput::Adopted{std::nullopt}}, kMac), Effects{kCleared});
  EXPECT_TRUE(model.snapshot());
  EXPECT_EQ(model.email(), "someone@example.com");
  EXPECT_EQ(model.reduce(intent(AccountIntent::selected), kMac), (Effects{kPermissions, bootstrap(1)}));
  // A cancelled read leaves nothing shown and stale.
  EXPECT_EQ(model.reduce(failed(samples::kCancelled, 1), kMac), Effects{kCleared});
  EXPECT_EQ(model.status(), ServiceStatus::checking);
  EXPECT_FALSE(model.snapshot());
  EXPECT_EQ(model.reduce(intent(AccountIntent::selected), kMac), (Effects{kPermissions, bootstrap(1)}));
}

TEST(AccountModel, AdoptingNothingCancelsTheReadInFlight) {
  auto model = shown_with(kWords, "someone@example.com");
  model.reduce(intent(AccountIntent::shown), kMac);
  EXPECT_EQ(model.reduce({AccountInput::Adopted{std::nullopt}}, kMac), (Effects{kCancel, kCleared}));
  EXPECT_TRUE(model.stale());
  EXPECT_TRUE(model.snapshot());
  // The cancelled read's late answer carries the old generation.
  EXPECT_EQ(model.reduce(bootstrapped(samples::policy(kWords), 0), kMac), Effects{});
}

TEST(AccountModel, AdoptedBootstrapCompletesLikeAReadOfItsOwn) {
  auto model = shown_with(kWords, "someone@example.com");
  EXPECT_EQ(model.reduce({AccountInput::Adopted{samples::bootstrap(kWords, "", kOtherUser)}}, kMac),
            (Effects{kCleared, kNoEmail, read_email(1)}));
  EXPECT_EQ(model.reduce(identified("other@example.com", 1), kMac),
            (Effects{notify(notices::email("other@example.com")), kNoReadiness, kReady}));
  // Without a server client an adopted bootstrap is dropped.
  AccountModel unsupported(false, 0);
  EXPECT_EQ(unsupported.reduce({AccountInput::Adopted{samples::bootstrap(kWords)}}, kMac), Effects{});
}

TEST(AccountModel, TryAgainActsOnlyOnAnEnabledRetry) {
  struct Row {
    const char* name;
    std::optional<std::string_view> display;
    std::string members;
    Effects effects;
  };
  const std::vector<Row> rows{
      {"usage and readiness known", kWords, samples_readiness(), {}},
      {"usage unavailable",
       std::nullopt,
       samples_readiness(),
       {notify(notices::retry_requested()), bootstrap(0, true)}},
      {"readiness unknown", kWords, "", {notify(notices::retry_requested()), bootstrap(0, true)}},
  };
  for (const Row& row : rows) {
    auto model = shown_with(row.display, std::nullopt, kMac, row.members);
    EXPECT_EQ(model.reduce(intent(AccountIntent::tryAgain), kMac), row.effects) << row.name;
  }
}

TEST(AccountModel, FailuresShowTheirStatusThenTellTheBanner) {
  const ClientError deletion = samples::api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})");
  {
    SCOPED_TRACE("signed out with no e-mail known");
    AccountModel model(true, 0);
    model.reduce(intent(AccountIntent::shown), kMac);
    EXPECT_EQ(model.reduce(failed(samples::kUnauthenticated, 0), kMac),
              (Effects{kCleared, notify(notices::status(ServiceStatus::signInRequired)),
                       notify(notices::failed(samples::kUnauthenticated))}));
  }
  {
    SCOPED_TRACE("deletion pending forgets the e-mail");
    auto model = shown_with(kWords, "someone@example.com");
    model.reduce(intent(AccountIntent::shown), kMac);
    EXPECT_EQ(model.reduce(failed(deletion, 0), kMac),
              (Effects{kCleared, kNoEmail, notify(notices::status(ServiceStatus::accountDeletionPending)),
                       notify(notices::failed(deletion))}));
    EXPECT_EQ(model.email(), std::nullopt);
  }
  {
    SCOPED_TRACE("offline keeps the e-mail");
    auto model = shown_with(kWords, "someone@example.com");
    model.reduce(intent(AccountIntent::shown), kMac);
    EXPECT_EQ(model.reduce(failed(samples::kOffline, 0), kMac),
              (Effects{kCleared, notify(notices::status(ServiceStatus::unreachable)),
                       notify(notices::failed(samples::kOffline))}));
    EXPECT_EQ(model.email(), "someone@example.com");
    EXPECT_FALSE(model.snapshot());
    // Offline offers try again, not sign in.
    EXPECT_EQ(model.reduce(intent(AccountIntent::signIn), kMac), Effects{});
    EXPECT_EQ(model.reduce(intent(AccountIntent::tryAgain), kMac),
              (Effects{notify(notices::retry_requested()), bootstrap(0, true)}));
  }
}

TEST(AccountModel, AnotherAccountClearsWhatWasShownAndItsReadStillCompletes) {
  auto model = shown_with(kWords, "someone@example.com");
  model.reduce({AccountInput::Adopted{std::nullopt}}, kMac);
  model.reduce(intent(AccountIntent::selected), kMac);
  const auto generation = model.generation();
  EXPECT_EQ(model.reduce(bootstrapped(samples::policy(kWords, "", kOtherUser), generation), kMac),
            (Effects{kCleared, kNoEmail, read_email(generation + 1)}));
  EXPECT_FALSE(model.snapshot());
  EXPECT_EQ(model.email(), std::nullopt);
  EXPECT_EQ(model.reduce(identified("other@example.com", generation + 1), kMac),
            (Effects{notify(notices::email("other@example.com")), kNoReadiness, kReady}));
  EXPECT_TRUE(model.snapshot());
}

TEST(AccountModel, TheSameEMailTellsOnlyReadinessAndReady) {
  auto model = shown_with(kWords, "someone@example.com", kMac, samples_readiness());
  model.reduce({AccountInput::Adopted{std::nullopt}}, kMac);
  model.reduce(intent(AccountIntent::selected), kMac);
  const auto generation = model.generation();
  model.reduce(bootstrapped(samples::policy(kWords, samples_readiness()), generation), kMac);
  const auto readiness = samples::policy(kWords, samples_readiness()).readiness();
  EXPECT_EQ(model.reduce(identified("someone@example.com", generation), kMac),
            (Effects{notify(notices::readiness(readiness)), kReady}));
}

TEST(AccountModel, SigningOutTellsTheBannerOnceAndEndsTheRead) {
  AccountModel model(true, 0);
  EXPECT_EQ(model.reduce({AccountInput::SignedOut{}}, kMac), Effects{kNoEmail});
  EXPECT_EQ(model.status(), ServiceStatus::signInRequired);
  EXPECT_EQ(model.reduce(intent(AccountIntent::signOut), kMac), Effects{});
  EXPECT_EQ(model.reduce(intent(AccountIntent::signIn), kMac),
            Effects{AccountEffect{AccountEffect::Navigate{ShellDestination::setup}}});
  model.reduce(intent(AccountIntent::shown), kMac);
  EXPECT_EQ(model.reduce({AccountInput::SignedOut{}}, kMac), (Effects{kCancel, kNoEmail}));
  EXPECT_EQ(model.reduce(bootstrapped(samples::policy(kWords), 1), kMac), Effects{});
}

TEST(AccountModel, ManageAccountNeedsALink) {
  const ClientError deletion = samples::api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})");
  const Effects open{AccountEffect{AccountEffect::OpenManageAccount{}}};
  for (const auto* context : {&kMac, &kMacWithLink}) {
    const bool link = context->manage_account_link;
    AccountModel fresh(true, 0);
    EXPECT_EQ(fresh.reduce(intent(AccountIntent::manageAccount), *context), Effects{});
    auto shown = shown_with(kWords, std::nullopt, *context);
    EXPECT_EQ(shown.reduce(intent(AccountIntent::manageAccount), *context), link ? open : Effects{});
    AccountModel deleting(true, 0);
    deleting.reduce(intent(AccountIntent::shown), *context);
    deleting.reduce(failed(deletion, 0), *context);
    EXPECT_EQ(deleting.reduce(intent(AccountIntent::manageAccount), *context), link ? open : Effects{});
  }
}

TEST(AccountModel, WithoutASourceNothingIsRead) {
  AccountModel model(false, 0);
  EXPECT_EQ(model.reduce(intent(AccountIntent::shown), kMac), Effects{kPermissions});
  EXPECT_EQ(model.status(), ServiceStatus::unsupportedBuild);
  EXPECT_EQ(model.reduce(intent(AccountIntent::signOut), kMac), Effects{});
  EXPECT_EQ(model.reduce({AccountInput::SignedOut{}}, kMac), Effects{kNoEmail});
  EXPECT_EQ(model.status(), ServiceStatus::unsupportedBuild);
}

TEST(AccountModel, TheEMailNeverPrints) {
  auto model = shown_with(kWords, "someone@example.com");
  std::ostringstream out;
  out << model << " " << identified("someone@example.com", 3) << " " << notify(notices::email("someone@example.com"));
  EXPECT_EQ(out.str().find("someone@example.com"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("[REDACTED]"), std::string::npos);
}

// The records.

TEST(AccountState, ShowsEachSituation) {
  testing::GroupingFormatter formatter;
  const AccountFact not_asked{"account.diagnostics.microphone", "Microphone", "Not asked yet"};
  const AccountFact no_trust{"account.diagnostics.accessibility", "Accessibility", "Off"};
  const AccountFact version{"account.diagnostics.version", "Velunor",
                            protocol::copy::account_diagnostic_versions("Version 1.4.0 (812)", "Speaks protocol 1")};
  {
    SCOPED_TRACE("without a server client");
    const auto state = state::of(AccountModel(false, 0), kMac, formatter);
    EXPECT_EQ(state.heading, "Account");
    EXPECT_EQ(state.body, AccountBody{AccountBody::message{"This build of Velunor can't dictate"}});
    EXPECT_EQ(state.announcement, "This build of Velunor can't dictate");
    EXPECT_EQ(state.sign_out, std::nullopt);
    EXPECT_TRUE(state.controls.empty());
    EXPECT_EQ(state.diagnostics, (std::vector<AccountFact>{version, not_asked, no_trust}));
    EXPECT_EQ(state.report.title, "Report a problem\u2026");
  }
  {
    SCOPED_TRACE("with a client before any read");
    const auto state = state::of(AccountModel(true, 0), kMac, formatter);
    EXPECT_EQ(state.body, AccountBody{AccountBody::reading{"Reading your account"}});
    EXPECT_EQ(state.refreshing, std::nullopt);
    EXPECT_EQ(state.announcement, std::nullopt);
    ASSERT_TRUE(state.sign_out);
    EXPECT_EQ(state.sign_out->id, "account.signOut");
  }
  {
    SCOPED_TRACE("a re-read over the shown account");
    auto model = shown_with(kWords, "someone@example.com");
    model.reduce({AccountInput::Adopted{std::nullopt}}, kMac);
    model.reduce(intent(AccountIntent::selected), kMac);
    const auto state = state::of(model, kMac, formatter);
    EXPECT_EQ(state.body,
              (AccountBody{AccountBody::account{{protocol::copy::account_usage_line("12,345")}, std::nullopt}}));
    EXPECT_EQ(state.refreshing, "Reading your account");
    EXPECT_TRUE(state.controls.empty());
    EXPECT_EQ(state.usage_retry, std::nullopt);
    EXPECT_EQ(state.readiness_retry, std::nullopt);
    EXPECT_EQ(state.readiness_unavailable, "Account readiness isn't available right now.");
    EXPECT_EQ(state.subtitle, "someone@example.com");
  }
  {
    SCOPED_TRACE("usage unavailable, an empty e-mail");
    const auto state = state::of(shown_with(std::nullopt, "", kMacWithLink), kMacWithLink, formatter);
    const auto& body = std::get<AccountBody::account>(state.body.value);
    EXPECT_EQ(body.access.usage, "Usage isn't available right now.");
    ASSERT_TRUE(body.row);
    EXPECT_EQ(body.row->hint, "Your Macs and account deletion are on the Velunor website.");
    ASSERT_TRUE(state.usage_retry);
    EXPECT_EQ(state.usage_retry->id, "account.usage.tryAgain");
    EXPECT_TRUE(state.usage_retry->enabled);
    EXPECT_EQ(state.subtitle, "");
    EXPECT_EQ(state.diagnostics[2], (AccountFact{"account.diagnostics.connection", "Connection", "Connected"}));
  }
  {
    SCOPED_TRACE("a count the service did not give");
    const auto state = state::of(shown_with(R"("empty":false)", std::nullopt), kMac, formatter);
    EXPECT_EQ(std::get<AccountBody::account>(state.body.value).access.usage,
              protocol::copy::account_usage_line("\u2014"));
  }
}

TEST(AccountState, ThePhoneHasItsOwnWording) {
  testing::GroupingFormatter formatter;
  AccountModel model(true, 0);
  model.reduce({AccountInput::Permissions{MicrophoneAuthorization::Denied, AccessibilityTrust::trusted}}, kPhone);
  model.reduce(intent(AccountIntent::shown), kPhone);
  model.reduce(failed(ClientError::local(client::error::LocalFailure::deviceKeyLocked), 0), kPhone);
  const auto state = state::of(model, kPhone, formatter);
  EXPECT_EQ(state.body, AccountBody{AccountBody::message{protocol::copy::sign_in_phone_device_key_locked()}});
  EXPECT_EQ(state.diagnostics, (std::vector<AccountFact>{{"account.diagnostics.microphone", "Microphone", "Blocked"}}));
  EXPECT_EQ(state::sentence(ServiceStatus::deviceKeyLocked, false), "Unlock this Mac, then try again.");
}

}  // namespace velunor::features::account::account_test

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "setup_fixture.hpp"
#include "velunor/features/setup/email.hpp"
#include "velunor/protocol/copy/vocabulary.hpp"

namespace velunor::features::setup::sign_in_test {

using namespace fixture;  // NOLINT(google-build-using-namespace): the fixture is this file's vocabulary
using I = g::SetupSignInIntent;
using Screen = g::SetupSignInScreen;
using sign_in::Resolution;
using sign_in::resolve;
using sign_in::SignInNoticeKind;
using sign_in::SignInOperation;

TEST(SetupEmail, AddressRule) {
  const std::string local64(64, 'a');
  const std::string long_domain = "a@" + std::string(248, 'b') + ".com";  // 254 bytes
  struct Case {
    std::string text;
    std::optional<std::string> checked;
  };
  const Case cases[] = {
      {"  Ada.Lovelace@Example.com\t\u00A0", "Ada.Lovelace@Example.com"},
      {"ada@example", std::nullopt},
      {"@example.com", std::nullopt},
      {"ada@.example.com", std::nullopt},
      {"ada@example.com.", std::nullopt},
      {"ada@home@example.com", std::nullopt},
      {"ada lovelace@example.com", std::nullopt},
      {"ada\tlovelace@example.com", std::nullopt},
      {"ada@exa\u2003mple.com", std::nullopt},
      {"ada\x7f@example.com", std::nullopt},
      {"ada\u0085x@example.com", std::nullopt},
      {long_domain, long_domain},
      {long_domain + "m", std::nullopt},
      {local64 + "@example.com", local64 + "@example.com"},
      {local64 + "a@example.com", std::nullopt},
      {"jörg@bücher.de", "jörg@bücher.de"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(email::EmailAddressInput::checked(c.text), c.checked);
  }
  // Letters outside ASCII count in bytes: 32 two-byte letters fill the 64
  // bytes before the "@", 33 overflow them.
  std::string letters;
  for (int i = 0; i < 32; ++i) letters += "é";
  EXPECT_TRUE(email::EmailAddressInput::checked(letters + "@example.com"));
  EXPECT_FALSE(email::EmailAddressInput::checked(letters + "é@example.com"));
}

// On the e-mail screen of a signed-out Mac.
Driver on_email(SetupFacts facts = Driver::mac_facts()) {
  Driver d(facts);
  d.send({SetupInput::Start{}});
  d.send({SetupInput::IdentityChecked{d.sign_in_generation(), true, true, false}});
  d.step(I{I::chooseEmail{}});
  return d;
}

TEST(SetupSignIn, AnAddressThatIsNoAddressIsRefusedWithoutARequest) {
  Driver d = on_email();
  d.intent({SI::address{"ada@example"}});
  const auto effects = d.intent({SI::submitAddress{}});
  EXPECT_TRUE(effects.empty());
  const auto page = d.page<g::SetupPage::signIn>();
  EXPECT_EQ(page.screen, Screen::emailEntry);
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "That doesn't look like an email address.");
  EXPECT_FALSE(page.notice->action);

  d.intent({SI::address{"  Ada@Example.com "}});
  const auto sent = d.intent({SI::submitAddress{}});
  ASSERT_EQ(all_of<SetupEffect::StartEmailCode>(sent).size(), 1u);
  EXPECT_EQ(all_of<SetupEffect::StartEmailCode>(sent)[0].address, "Ada@Example.com");
}

// On the code screen, with a code sent to ada@example.com.
Driver on_code() {
  Driver d = on_email();
  d.intent({SI::address{"ada@example.com"}});
  d.intent({SI::submitAddress{}});
  d.send({SetupInput::CodeSent{d.sign_in_generation(), email::EmailAttempt{"attempt-1"}, "ada@example.com"}});
  EXPECT_EQ(d.page<g::SetupPage::signIn>().screen, Screen::code);
  return d;
}

TEST(SetupSignIn, TheSixthDigitSubmitsTheCodeOnce) {
  Driver d = on_code();
  EXPECT_EQ(d.page<g::SetupPage::signIn>().body, "We sent a six-digit code to ada@example.com.");
  EXPECT_TRUE(d.intent({SI::code{"12"}}).empty());
  const auto first = d.intent({SI::code{"123-45 6"}});
  ASSERT_EQ(all_of<SetupEffect::VerifyEmailCode>(first).size(), 1u);
  EXPECT_EQ(all_of<SetupEffect::VerifyEmailCode>(first)[0].code, "123456");
  EXPECT_EQ(all_of<SetupEffect::VerifyEmailCode>(first)[0].attempt, email::EmailAttempt{"attempt-1"});

  // A wrong code: back to typing, digits cleared.
  d.send({SetupInput::SignedIn{d.sign_in_generation(), IdentityFailure::codeIncorrect, std::nullopt}});
  auto page = d.page<g::SetupPage::signIn>();
  ASSERT_TRUE(page.code);
  EXPECT_EQ(page.code->digits, "");
  EXPECT_TRUE(page.code->enabled);
  EXPECT_EQ(page.notice->message, "That code didn't match. Type it again.");

  const auto seven = d.intent({SI::code{"6543210"}});
  ASSERT_EQ(all_of<SetupEffect::VerifyEmailCode>(seven).size(), 1u);
  EXPECT_EQ(all_of<SetupEffect::VerifyEmailCode>(seven)[0].code, "654321");
  // Offline: the digits stay, and typing them again asks for nothing.
  d.send({SetupInput::SignedIn{d.sign_in_generation(), IdentityFailure::offline, std::nullopt}});
  EXPECT_EQ(d.page<g::SetupPage::signIn>().code->digits, "654321");
  EXPECT_TRUE(d.intent({SI::code{"654321"}}).empty());
}

// Where the code is: mailed on the simulated desktop, in a notification on
// a Linux desktop, whose embedded service has no mail to send.
TEST(SetupSignIn, TheAddressAndCodePagesSayWhereTheCodeIs) {
  namespace copy = protocol::copy;
  struct Case {
    copy::Vocabulary vocabulary;
    const char* entry_body;
    const char* heading;
    const char* body;
  };
  const Case cases[] = {
      {copy::Vocabulary::mac, "We'll send a six-digit code to this address.", "Check your email",
       "We sent a six-digit code to ada@example.com."},
      {copy::Vocabulary::gnome, "This computer will show a six-digit code for this address.",
       "Check your notifications", "A notification on this computer shows the six-digit code for ada@example.com."},
      {copy::Vocabulary::kde, "This computer will show a six-digit code for this address.", "Check your notifications",
       "A notification on this computer shows the six-digit code for ada@example.com."},
      {copy::Vocabulary::xdgDesktop, "This computer will show a six-digit code for this address.",
       "Check your notifications", "A notification on this computer shows the six-digit code for ada@example.com."},
  };
  for (const auto& c : cases) {
    copy::use_vocabulary(c.vocabulary);
    EXPECT_EQ(on_email().page<g::SetupPage::signIn>().body, c.entry_body) << c.vocabulary;
    const auto page = on_code().page<g::SetupPage::signIn>();
    EXPECT_EQ(page.heading, c.heading) << c.vocabulary;
    EXPECT_EQ(page.body, c.body) << c.vocabulary;
  }
  copy::use_vocabulary(copy::Vocabulary::mac);
}

TEST(SetupSignIn, PersonalDataNeverPrints) {
  std::ostringstream out;
  out << SetupEffect{SetupEffect::StartEmailCode{3, "ada@example.com", "ada@example.com", false}} << ' '
      << SetupEffect{SetupEffect::VerifyEmailCode{4, email::EmailAttempt{"attempt-1"}, "123456"}} << ' '
      << SetupEffect{SetupEffect::ApproveDevice{5, g::ThisDevice{"Ada's Mac", {}, {}}, true}} << ' '
      << g::ThisDevice{"Ada's Mac", "M3", {}} << ' ' << SI{SI::address{"ada@example.com"}} << ' '
      << SI{SI::code{"123456"}};
  const std::string text = out.str();
  EXPECT_EQ(text.find("ada@"), std::string::npos);
  EXPECT_EQ(text.find("123456"), std::string::npos);
  EXPECT_EQ(text.find("attempt-1"), std::string::npos);
  EXPECT_EQ(text.find("Ada's"), std::string::npos);
  EXPECT_NE(text.find("[REDACTED]"), std::string::npos);
}

TEST(SetupSignIn, TheWelcomeControlsFollowTheProviderOffer) {
  struct Case {
    const char* name;
    bool phone;
    bool google;
    bool apple;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {"neither", false, false, false, {"Continue with email"}},
      {"mac both", false, true, true, {"Continue with Google", "Continue with Apple", "Continue with email"}},
      {"phone google alone", true, true, false, {"Continue with email"}},
      {"phone both", true, true, true, {"Continue with Apple", "Continue with Google", "Continue with email"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d(c.phone ? Driver::phone_facts() : Driver::mac_facts());
    d.send({SetupInput::Start{}});
    d.send({SetupInput::IdentityChecked{d.sign_in_generation(), c.google, c.apple, false}});
    const auto controls = d.page<g::SetupPage::signIn>().controls;
    EXPECT_EQ(titles(controls), c.titles);
    EXPECT_EQ(controls.front().role, state::primary());
    for (std::size_t i = 1; i < controls.size(); ++i) EXPECT_EQ(controls[i].role, state::secondary());
  }
}

TEST(SetupSignIn, TryAgainRepeatsTheFailedOperation) {
  // A failed sign-out is sent again.
  Driver d;
  d.on_done();
  d.step(I{I::signOut{}});
  d.send({SetupInput::SignedOut{d.sign_in_generation(), identity(IdentityFailure::storage)}});
  const auto again = d.step(I{I::tryAgain{}});
  EXPECT_EQ(all_of<SetupEffect::SignOut>(again).size(), 1u);

  // A failed device check is checked again, interactively.
  Driver check;
  check.send({SetupInput::Start{}});
  check.send({SetupInput::IdentityChecked{check.sign_in_generation(), true, true, true}});
  check.send({SetupInput::DeviceChecked{check.sign_in_generation(), std::unexpected(ClientError::cancelled())}});
  EXPECT_EQ(check.page<g::SetupPage::signIn>().notice->message, "Velunor couldn't add this Mac to your account.");
  const auto rechecked = check.step(I{I::tryAgain{}});
  ASSERT_EQ(all_of<SetupEffect::CheckDevice>(rechecked).size(), 1u);
  EXPECT_EQ(all_of<SetupEffect::CheckDevice>(rechecked)[0].mode, effect::CheckMode::interactive);
}

TEST(SetupSignIn, ADeviceLimitNamesTheLimitAndOffersAnotherAccount) {
  for (const bool account_link : {true, false}) {
    SCOPED_TRACE(account_link);
    auto facts = Driver::mac_facts();
    facts.account_link = account_link;
    Driver d(facts);
    d.send({SetupInput::Start{}});
    d.send({SetupInput::IdentityChecked{d.sign_in_generation(), true, true, true}});
    d.send({SetupInput::DeviceChecked{d.sign_in_generation(), std::unexpected(device_limit(3))}});
    const auto page = d.page<g::SetupPage::signIn>();
    EXPECT_EQ(page.screen, Screen::enrolling);
    ASSERT_TRUE(page.notice);
    EXPECT_EQ(page.notice->message,
              "This account already has 3 Macs. Remove one you no longer use on the Velunor website, then try again.");
    ASSERT_TRUE(page.notice->action);
    EXPECT_EQ(page.notice->action->title, "Try again");
    std::vector<std::string> expected{"Use a different account"};
    if (account_link) expected.push_back("Manage account");
    EXPECT_EQ(titles(page.controls), expected);
  }
}

TEST(SetupSignIn, ReauthenticationDropsAVerificationInFlight) {
  Driver d = on_code();
  d.intent({SI::code{"123456"}});
  const auto verifying = d.sign_in_generation();
  d.intent({SI::requireReauthentication{}});
  const auto late = d.send({SetupInput::SignedIn{verifying, std::nullopt, std::nullopt}});
  EXPECT_TRUE(late.empty());
  EXPECT_EQ(d.page<g::SetupPage::signIn>().screen, Screen::signedOut);
}

TEST(SetupSignIn, AFailedApprovalIsRetriedWithItsOwnButton) {
  Driver d;
  d.send({SetupInput::Start{}});
  d.send({SetupInput::IdentityChecked{d.sign_in_generation(), true, true, true}});
  d.send({SetupInput::DeviceChecked{
      d.sign_in_generation(),
      sign_in::DeviceAddition{sign_in::DeviceAddition::NeedsApproval{{"Ada's Mac", "M3", "macOS 15"}}}}});
  auto page = d.page<g::SetupPage::signIn>();
  EXPECT_EQ(page.body, "Ada's Mac (M3, macOS 15). You can remove it later on the Velunor website.");
  d.step(I{I::addThisDevice{}});
  d.send({SetupInput::DeviceApproved{d.sign_in_generation(), std::unexpected(ClientError::cancelled())}});
  page = d.page<g::SetupPage::signIn>();
  EXPECT_EQ(page.screen, Screen::approval);
  ASSERT_TRUE(page.notice);
  EXPECT_EQ(page.notice->message, "Velunor couldn't add this Mac to your account.");
  EXPECT_FALSE(page.notice->action);
  EXPECT_EQ(titles(page.controls), (std::vector<std::string>{"Not now", "Add this Mac"}));
  EXPECT_TRUE(has<SetupEffect::ApproveDevice>(d.step(I{I::addThisDevice{}})));

  // An enrolment whose bootstrap read was lost stands: the flow goes on with
  // nothing to hand to the account screen.
  const auto approved =
      d.send({SetupInput::DeviceApproved{d.sign_in_generation(), DeviceApproval{std::nullopt, u"d"}}});
  EXPECT_FALSE(approved.empty());
  EXPECT_FALSE(has<SetupEffect::AdoptAccount>(approved));
}

TEST(SetupSignIn, EveryFailureResolvesToOneNotice) {
  using K2 = SignInNoticeKind;
  using F = IdentityFailure;
  using client::error::LocalFailure;
  struct Case {
    const char* name;
    ClientError error;
    Resolution device;  // for a device check
    Resolution other;   // for the hosted browser route
  };
  const auto on = [](Screen s, std::optional<K2> k, bool clear = false) { return Resolution{k, s, clear, false}; };
  const Screen E = Screen::enrolling;
  const Screen W = Screen::welcome;
  const Case cases[] = {
      {"signed out", identity(F::signedOut), on(Screen::signedOut, {}), on(W, {})},
      {"cancelled", identity(F::cancelled), on(E, K2::enrollmentFailed), on(W, K2::closedWindow)},
      {"offline", identity(F::offline), on(E, K2::offline), on(W, K2::offline)},
      {"unavailable", identity(F::unavailable), on(E, K2::serviceUnreachable), on(W, K2::serviceUnreachable)},
      {"in progress", identity(F::inProgress), on(E, K2::serviceUnreachable), on(W, K2::serviceUnreachable)},
      {"rate limited", identity(F::rateLimited), on(E, K2::tooManyTries), on(W, K2::tooManyTries)},
      {"code incorrect", identity(F::codeIncorrect), on(Screen::code, K2::codeMismatch, true),
       on(Screen::code, K2::codeMismatch, true)},
      {"code expired", identity(F::codeExpired), on(Screen::code, K2::codeExpired, true),
       on(Screen::code, K2::codeExpired, true)},
      {"too many attempts", identity(F::tooManyAttempts), on(E, K2::tooManyWrongCodes, true),
       on(W, K2::tooManyWrongCodes, true)},
      {"email rejected", identity(F::emailRejected), on(Screen::emailEntry, K2::addressRejected),
       on(Screen::emailEntry, K2::addressRejected)},
      {"rejected", identity(F::rejected), on(E, K2::browserStepNeeded), on(W, K2::browserStepNeeded)},
      {"hosted needed", identity(F::requiresHostedSignIn), on(E, K2::browserStepNeeded), on(W, K2::browserStepNeeded)},
      {"misconfigured", identity(F::misconfigured), on(E, K2::buildCannotSignIn), on(W, K2::buildCannotSignIn)},
      {"storage", identity(F::storage), on(E, K2::signOutFailed), on(W, K2::signOutFailed)},
      {"key locked", ClientError::local(LocalFailure::deviceKeyLocked), on(E, K2::deviceKeyLocked),
       on(W, K2::serviceUnreachable)},
      {"key unavailable", ClientError::local(LocalFailure::deviceKeyUnavailable), on(E, K2::deviceKeyUnavailable),
       on(W, K2::serviceUnreachable)},
      {"other local", ClientError::local(LocalFailure::signing), on(E, K2::enrollmentFailed),
       on(W, K2::serviceUnreachable)},
      {"cancelled call", ClientError::cancelled(), on(E, K2::enrollmentFailed), on(W, {})},
      {"already enrolled", api(R"({"_tag":"Conflict","reason":"deviceAlreadyEnrolled"})"), on(Screen::signedOut, {}),
       on(W, K2::serviceUnreachable)},
      {"revoked", api(R"({"_tag":"DeviceProofRejected","reason":"deviceRevoked"})"), on(Screen::signedOut, {}),
       on(W, K2::serviceUnreachable)},
      {"unknown device", api(R"({"_tag":"DeviceProofRejected","reason":"unknownDevice"})"), on(E, K2::enrollmentFailed),
       on(W, K2::serviceUnreachable)},
      {"deletion", api(R"({"_tag":"Forbidden","reason":"accountDeletionPending"})"), Resolution{{}, E, false, true},
       on(W, K2::serviceUnreachable)},
      {"device limit", device_limit(3), on(E, K2::deviceLimit), on(W, K2::serviceUnreachable)},
      {"other limit", api(R"({"_tag":"LimitExceeded","resource":"templates","max":3})"), on(E, K2::enrollmentFailed),
       on(W, K2::serviceUnreachable)},
      {"other body", kRevisionMismatch, on(E, K2::enrollmentFailed), on(W, K2::serviceUnreachable)},
      {"transport", ClientError::transport(client::error::TransportFailure::unavailable), on(E, K2::enrollmentFailed),
       on(W, K2::serviceUnreachable)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resolve(c.error, SignInOperation::checkDevice, E), c.device);
    EXPECT_EQ(resolve(c.error, SignInOperation::hosted, W), c.other);
  }
  // A social route is not available for a refused address or account.
  for (const auto failure : {F::emailRejected, F::rejected}) {
    EXPECT_EQ(resolve(identity(failure), SignInOperation::google, W), on(W, K2::methodUnavailable));
  }
}

}  // namespace velunor::features::setup::sign_in_test

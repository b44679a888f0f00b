#include "VelunorShellSupport/identity_values.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>

#include "VelunorShellSupport/clerk_failure_table.hpp"

namespace VelunorShellSupport::identity_values_test {

ClerkFailureFacts api(std::string code) { return {.apiCode = std::move(code)}; }
ClerkFailureFacts url(std::int64_t code) { return {.urlErrorCode = code}; }

TEST(ClerkFailureTable, MapsFactsFirstMatchWins) {
  const struct {
    const char* name;
    ClerkFailureFacts facts;
    IdentityFailure failure;
  } cases[] = {
      {"api code beats url error",
       {.apiCode = "too_many_requests", .urlErrorCode = -1009},
       IdentityFailure::rateLimited},
      {"unknown api code", api("something_new"), IdentityFailure::rejected},
      {"nothing set", {}, IdentityFailure::rejected},
      {"timed out", url(-1001), IdentityFailure::unavailable},
      {"request cancelled", url(-999), IdentityFailure::cancelled},
      {"data not allowed", url(-1020), IdentityFailure::offline},
      {"not connected", url(-1009), IdentityFailure::offline},
      {"web cancel beats pending",
       {.webAuthenticationCancelled = true, .sessionPending = true},
       IdentityFailure::cancelled},
      {"pending beats missing attempt",
       {.sessionPending = true, .attemptMissing = true},
       IdentityFailure::requiresHostedSignIn},
      {"missing attempt beats api code",
       {.apiCode = "form_code_incorrect", .attemptMissing = true},
       IdentityFailure::codeExpired},
      {"cancelled task alone", {.taskCancelled = true}, IdentityFailure::rejected},
      {"wrong code", api("form_code_incorrect"), IdentityFailure::codeIncorrect},
      {"locked", api("user_locked"), IdentityFailure::tooManyAttempts},
      {"waitlist", api("sign_up_restricted_waitlist"), IdentityFailure::emailRejected},
      {"captcha", api("captcha_missing_token"), IdentityFailure::requiresHostedSignIn},
      {"signed out", api("signed_out"), IdentityFailure::signedOut},
      {"api code is exact", api("Signed_Out"), IdentityFailure::rejected},
  };
  for (const auto& row : cases) EXPECT_EQ(ClerkFailureTable::failure(row.facts), row.failure) << row.name;
}

TEST(ClerkFailureTable, ACancelledTaskIsACancellationWhateverElseTheFactsSay) {
  EXPECT_TRUE(std::holds_alternative<CancellationError>(
      ClerkFailureTable::error({.apiCode = "signed_out", .taskCancelled = true})));
  EXPECT_EQ(ClerkFailureTable::error(api("signed_out")),
            (std::variant<IdentityFailure, CancellationError>{IdentityFailure::signedOut}));
}

TEST(RedactedAuthToken, AcceptsOnlyTheBearerForm) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {std::string(8185, 'a'), true},
      {std::string(8186, 'a'), false},
      {std::string(8183, 'a') + "==", true},
      {"abc==", true},
      {"aZ09-._~+/", true},
      {"=abc", false},
      {"ab=c", false},
      {"", false},
      {"ab c", false},
      {"abc\n", false},
      {"ab\xC3\xA9", false},
  };
  for (const auto& row : cases) {
    const auto token = RedactedAuthToken::from(row.text);
    EXPECT_EQ(token.has_value(), row.accepted) << row.text.substr(0, 16) << " of " << row.text.size();
    if (token) {
      EXPECT_EQ(token->value(), row.text);
    } else {
      EXPECT_EQ(token.error(), LocalFailure::credentials);
    }
  }
}

TEST(AccountEmail, IsTheTrimmedTextOrNone) {
  const struct {
    std::string text;
    std::optional<std::string> address;
  } cases[] = {
      {" \t \t", std::nullopt},
      {"", std::nullopt},
      {"\n\r\nada@example.com\n", "ada@example.com"},
      {"\xE2\x80\xA8 ada@example.com\xC2\xA0", "ada@example.com"},
      {"a da@example.com", "a da@example.com"},
  };
  for (const auto& row : cases) {
    const auto email = AccountEmail::from(row.text);
    ASSERT_EQ(email.has_value(), row.address.has_value()) << row.text;
    if (email) {
      EXPECT_EQ(email->withText([](std::string_view text) { return std::string(text); }), *row.address);
    }
  }
}

TEST(SocialProvider, EnabledNeedsBothFlagsUnderTheOauthName) {
  using Connections = std::map<std::string, VelunorPlatform::SocialConnectionSettings>;
  const struct {
    const char* name;
    Connections connections;
    std::set<SocialProvider> enabled;
  } cases[] = {
      {"not authenticatable", {{"oauth_google", {true, false}}}, {}},
      {"not enabled", {{"oauth_apple", {false, true}}}, {}},
      {"unrelated keys", {{"google", {true, true}}, {"oauth_github", {true, true}}}, {}},
      {"apple only", {{"oauth_apple", {true, true}}, {"oauth_google", {false, false}}}, {SocialProvider::apple}},
      {"both",
       {{"oauth_apple", {true, true}}, {"oauth_google", {true, true}}},
       {SocialProvider::google, SocialProvider::apple}},
  };
  for (const auto& row : cases) EXPECT_EQ(enabledSocialProviders(row.connections), row.enabled) << row.name;
}

template <typename T>
std::string printed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

TEST(IdentityValues, SecretsPrintRedacted) {
  const EmailCode code("424242");
  const EmailAddressInput address("ada@example.com");
  const auto email = AccountEmail::from("ada@example.com");
  const auto token = RedactedAuthToken::from("tok3n");
  ASSERT_TRUE(email && token);
  for (const auto& text : {printed(code), code.description(), printed(address), address.description(), printed(*email),
                           email->description(), printed(*token), token->description()}) {
    EXPECT_EQ(text, "[REDACTED]");
  }
  EXPECT_EQ(code.withText([](std::string_view text) { return std::string(text); }), "424242");
  EXPECT_EQ(code, EmailCode("424242"));
  EXPECT_NE(code, EmailCode("424243"));
}

TEST(IdentityValues, RawValuesMatchExactly) {
  EXPECT_EQ(fromRawValue<IdentityFailure>("requiresHostedSignIn"), IdentityFailure::requiresHostedSignIn);
  EXPECT_EQ(fromRawValue<IdentityFailure>("RequiresHostedSignIn"), std::nullopt);
  EXPECT_EQ(fromRawValue<IdentityFailure>("rejected "), std::nullopt);
  EXPECT_EQ(fromRawValue<IdentityState>("signedIn"), IdentityState::signedIn);
  EXPECT_EQ(fromRawValue<Purpose>("signUp"), Purpose::signUp);
  EXPECT_EQ(fromRawValue<SocialProvider>("oauth_google"), std::nullopt);
  const auto failures = allCases<IdentityFailure>();
  ASSERT_EQ(failures.size(), 14u);
  for (std::size_t i = 0; i < failures.size(); ++i) {
    EXPECT_EQ(fromRawValue<IdentityFailure>(rawValue(failures[i])), failures[i]);
  }
  EXPECT_EQ(rawValue(failures.back()), "rejected");
  EXPECT_EQ(allCases<SocialProvider>(), (std::array{SocialProvider::google, SocialProvider::apple}));
}

TEST(IdentityValues, ChallengesDifferByPurposeAndAttempt) {
  const EmailCodeChallenge first{Purpose::signIn, 1};
  EXPECT_EQ(first, (EmailCodeChallenge{Purpose::signIn, 1}));
  EXPECT_NE(first, (EmailCodeChallenge{Purpose::signUp, 1}));
  EXPECT_NE(first, (EmailCodeChallenge{Purpose::signIn, 2}));
  EXPECT_EQ(std::hash<EmailCodeChallenge>{}(first), std::hash<EmailCodeChallenge>{}({Purpose::signIn, 1}));
  EXPECT_EQ(SignInRoute::hosted(), SignInRoute::hosted());
  EXPECT_NE(SignInRoute::through(SocialProvider::google), SignInRoute::through(SocialProvider::apple));
  EXPECT_NE(SignInRoute::through(SocialProvider::google), SignInRoute::hosted());
}

}  // namespace VelunorShellSupport::identity_values_test

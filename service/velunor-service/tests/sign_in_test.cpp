// The service's own sign-in endpoints, over HTTPS.

#include <gtest/gtest.h>

#include <algorithm>

#include "support/service_fixture.hpp"
#include "velunor/service/identity/sign_in.hpp"

namespace velunor::service::testing {
namespace {

class SignInTest : public ServiceFixture {
 protected:
  std::string request_code(std::string_view email) {
    auto answer = send("POST", "/auth/email-code", R"({"email":")" + std::string(email) + R"("})");
    EXPECT_EQ(answer.status, 200) << answer.body;
    return member_of(answer.body, "attemptId");
  }
  client::http::HttpResponse verify(const std::string& attempt, const std::string& code) {
    return send("POST", "/auth/verify", R"({"attemptId":")" + attempt + R"(","code":")" + code + R"("})");
  }
  static std::map<std::string, protocol::Secret> bearer(const std::string& token) {
    std::map<std::string, protocol::Secret> headers;
    headers.emplace("authorization", protocol::Secret("Bearer " + token));
    return headers;
  }
  client::http::HttpResponse bootstrap_with(const std::string& token) {
    return send("GET", "/v1/bootstrap", {}, bearer(token));
  }
};

TEST_F(SignInTest, TheCodeShownSignsInAndTheSameAddressKeepsItsAccount) {
  const auto attempt = request_code("Person@Example.org");
  const auto code = codes_->last_code();
  ASSERT_EQ(code.size(), 6u);
  // Shown to the person as they typed the address, for the code's life.
  ASSERT_EQ(codes_->shown().size(), 1u);
  EXPECT_EQ(codes_->shown()[0].attempt, attempt);
  EXPECT_EQ(codes_->shown()[0].email, "Person@Example.org");
  EXPECT_EQ(codes_->shown()[0].lifetime_ms, identity::SignIn::kCodeLifetime);
  auto first = verify(attempt, code);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(member_of(first.body, "accessToken").size(), 43u);
  // A code is used once.
  EXPECT_EQ(verify(attempt, code).status, 401);
  const auto again = request_code("person@example.org");
  auto second = verify(again, codes_->last_code());
  EXPECT_EQ(member_of(second.body, "userId"), member_of(first.body, "userId"));
  EXPECT_NE(member_of(second.body, "accessToken"), member_of(first.body, "accessToken"));
  // Neither the address, a code nor a token is ever logged; the attempt is.
  const auto lines = log_.lines();
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("xample.org"), std::string::npos) << line;
    EXPECT_EQ(line.find(code), std::string::npos) << line;
    EXPECT_EQ(line.find(codes_->last_code()), std::string::npos) << line;
    EXPECT_EQ(line.find(member_of(first.body, "accessToken")), std::string::npos) << line;
  }
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) { return line.find(attempt) != line.npos; }));
}

// A code leaves the person's view as soon as it can no longer sign in:
// used, its attempt ended by wrong codes, or expired (told at the next
// request, or by the service's own sweep); a code still good stays.
TEST_F(SignInTest, ACodeIsWithdrawnOnceItCanNoLongerSignIn) {
  pinned_ms_ = system_ms();
  const auto used = request_code("used@example.org");
  const auto locked = request_code("locked@example.org");
  const auto expiring = request_code("late@example.org");
  const auto kept = request_code("kept@example.org");
  EXPECT_TRUE(codes_->withdrawn().empty());

  ASSERT_EQ(verify(used, codes_->last_code(used)).status, 200);
  EXPECT_EQ(codes_->withdrawn(), std::vector<std::string>{used});
  // Used once: trying it again withdraws nothing more.
  EXPECT_EQ(verify(used, codes_->last_code(used)).status, 401);
  EXPECT_EQ(codes_->withdrawn().size(), 1u);

  // Wrong codes short of the end keep the code on view; the last one ends it.
  const std::string wrong = codes_->last_code(locked) == "000000" ? "111111" : "000000";
  for (int i = 1; i < identity::SignIn::kMaxWrongCodes; ++i) EXPECT_EQ(verify(locked, wrong).status, 401);
  EXPECT_EQ(codes_->withdrawn().size(), 1u);
  EXPECT_EQ(verify(locked, wrong).status, 429);
  EXPECT_EQ(codes_->withdrawn(), (std::vector<std::string>{used, locked}));

  // The other two expire a minute apart.
  pinned_ms_ += identity::SignIn::kCodeLifetime - 1;
  EXPECT_EQ(verify(kept, wrong).status, 401);
  EXPECT_EQ(codes_->withdrawn().size(), 2u);
  pinned_ms_ += 1;
  EXPECT_EQ(verify(kept, wrong).status, 401);
  EXPECT_EQ(codes_->withdrawn().size(), 4u);
  const auto withdrawn = codes_->withdrawn();
  EXPECT_NE(std::ranges::find(withdrawn, expiring), withdrawn.end());
  EXPECT_NE(std::ranges::find(withdrawn, kept), withdrawn.end());
  // Each only once, however often it is tried after.
  EXPECT_EQ(verify(kept, codes_->last_code(kept)).body, R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})");
  EXPECT_EQ(codes_->withdrawn().size(), 4u);
}

// The wait a RateLimited answer advises; -1 for any other answer.
std::int64_t retry_after(const client::http::HttpResponse& answer) {
  constexpr std::string_view kPrefix = R"({"_tag":"RateLimited","retryAfterMs":)";
  if (answer.status != 429 || !answer.body.starts_with(kPrefix)) return -1;
  return std::stoll(answer.body.substr(kPrefix.size()));
}

TEST_F(SignInTest, FiveWrongCodesEndTheAttempt) {
  const auto attempt = request_code("person@example.org");
  const auto code = codes_->last_code();
  const std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 1; i <= 4; ++i) {
    auto answer = verify(attempt, wrong);
    EXPECT_EQ(answer.body, R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})") << i;
  }
  const auto ended = verify(attempt, wrong);
  EXPECT_EQ(ended.status, 429);
  // The right code no longer helps; the answer says when to ask again: once
  // the attempt's code would have expired.
  const auto late = verify(attempt, code);
  EXPECT_GT(retry_after(late), 0) << late.body;
  EXPECT_LE(retry_after(late), identity::SignIn::kCodeLifetime) << late.body;
  EXPECT_GT(retry_after(ended), 0) << ended.body;
}

// A program asks for a code for the owner's address, which gives it the
// attempt, and guesses, asking for new attempts as each one
// ends: the address is locked out once it has had its wrong codes of the
// hour, the right code included, and the owner is told on the log.
TEST_F(SignInTest, GuessingAnAddressesCodeLocksTheAddressOutWhereTheOwnerSeesIt) {
  const std::string owner = "person@example.org";
  std::vector<std::string> attempts;
  std::vector<std::string> codes;
  for (int i = 0; i < 3; ++i) {
    attempts.push_back(request_code(owner));
    codes.push_back(codes_->last_code(attempts.back()));
    ASSERT_EQ(codes.back().size(), 6u);
  }
  std::string wrong = "000000";
  while (std::ranges::find(codes, wrong) != codes.end()) wrong[5]++;
  for (int a = 0; a < 2; ++a) {
    for (int i = 1; i <= identity::SignIn::kMaxWrongCodes; ++i) {
      EXPECT_EQ(verify(attempts[a], wrong).status, i < identity::SignIn::kMaxWrongCodes ? 401 : 429) << a << i;
    }
  }
  const auto right = verify(attempts[2], codes[2]);
  EXPECT_GT(retry_after(right), 0) << right.body;
  EXPECT_LE(retry_after(right), identity::SignIn::kLimitWindow);
  const auto more = send("POST", "/auth/email-code", R"({"email":")" + owner + R"("})");
  EXPECT_GT(retry_after(more), 0) << more.body;
  std::size_t wrong_lines = 0;
  bool told = false;
  for (const auto& line : log_.lines()) {
    EXPECT_EQ(line.find(wrong), std::string::npos) << line;
    if (line.find(": wrong code, ") != std::string::npos) ++wrong_lines;
    if (line.starts_with("warning:") && line.find("locked out") != std::string::npos &&
        line.find(attempts[1]) != std::string::npos) {
      told = true;
      // Only the owner's own programs can ask for a code or try one.
      EXPECT_EQ(line.find("another account"), std::string::npos) << line;
    }
  }
  EXPECT_EQ(wrong_lines, 10u);
  EXPECT_TRUE(told);
  // Another address is not held by it.
  EXPECT_FALSE(sign_in("other@example.org").access_token.empty());
  // An hour on, the owner signs in again, and the old attempts are gone.
  skew_ms_ = identity::SignIn::kLimitWindow;
  EXPECT_FALSE(sign_in(owner).access_token.empty());
  EXPECT_EQ(database().count("sign_in_attempts"), 1);
}

// What strangers' code requests can add is bounded: rows, codes shown and
// request lines, per address and for all addresses.
TEST_F(SignInTest, CodeRequestsAreBoundedPerAddressAndForAll) {
  for (int i = 0; i < identity::SignIn::kCodesPerAddress; ++i) request_code("one@example.org");
  EXPECT_GT(retry_after(send("POST", "/auth/email-code", R"({"email":"one@example.org"})")), 0);
  for (auto i = identity::SignIn::kCodesPerAddress; i < identity::SignIn::kCodesOverall; ++i) {
    request_code("a" + std::to_string(i) + "@example.org");
  }
  for (int i = 0; i < 20; ++i) {
    const auto refused =
        send("POST", "/auth/email-code", R"({"email":"late)" + std::to_string(i) + R"(@example.org"})");
    EXPECT_GT(retry_after(refused), 0) << refused.body;
  }
  EXPECT_EQ(database().count("sign_in_attempts"), identity::SignIn::kCodesOverall);
  std::int64_t request_lines = 0;
  for (const auto& line : log_.lines()) {
    if (line.find("/auth/email-code") != std::string::npos) ++request_lines;
  }
  EXPECT_EQ(codes_->shown().size(), static_cast<std::size_t>(identity::SignIn::kCodesOverall));
  // Refusals are counted, not logged one by one.
  EXPECT_EQ(request_lines, identity::SignIn::kCodesOverall);
  const auto lines = log_.lines();
  EXPECT_TRUE(std::ranges::any_of(
      lines, [](const std::string& line) { return line.find("refused since the last count") != std::string::npos; }));
}

// Guesses at attempts of any address are slowed down together: past the
// minute's refused guesses, every verification waits, and the wait ends.
TEST_F(SignInTest, RefusedGuessesForAllAddressesAreSlowedDownTogether) {
  pinned_ms_ = system_ms();
  const auto attempt = request_code("person@example.org");
  const auto code = codes_->last_code(attempt);
  for (std::size_t i = 0; i < identity::SignIn::kRefusedGuessesPerMinute; ++i) {
    EXPECT_EQ(verify("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c", "123456").status, 401) << i;
  }
  const auto held = verify(attempt, code);
  EXPECT_EQ(retry_after(held), identity::SignIn::kGuessWindow) << held.body;
  pinned_ms_ += identity::SignIn::kGuessWindow;
  EXPECT_EQ(verify(attempt, code).status, 200);
}

TEST_F(SignInTest, TokensExpireRefreshAndSignOut) {
  Member member = sign_in("person@example.org");
  // A token the service holds, but no device proof yet.
  EXPECT_EQ(bootstrap_with(member.access_token).body, R"({"_tag":"DeviceProofRejected","reason":"missingProof"})");
  skew_ms_ = identity::SignIn::kAccessLifetime;
  EXPECT_EQ(bootstrap_with(member.access_token).body, R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})");
  auto refreshed = send("POST", "/auth/token", R"({"refreshToken":")" + member.refresh_token + R"("})");
  ASSERT_EQ(refreshed.status, 200) << refreshed.body;
  const auto access = member_of(refreshed.body, "accessToken");
  EXPECT_EQ(bootstrap_with(access).body, R"({"_tag":"DeviceProofRejected","reason":"missingProof"})");
  // A refresh token is used once.
  EXPECT_EQ(send("POST", "/auth/token", R"({"refreshToken":")" + member.refresh_token + R"("})").status, 401);
  EXPECT_EQ(send("POST", "/auth/sign-out", {}, bearer(access)).status, 204);
  EXPECT_EQ(bootstrap_with(access).body, R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})");
  EXPECT_EQ(
      send("POST", "/auth/token", R"({"refreshToken":")" + member_of(refreshed.body, "refreshToken") + R"("})").status,
      401);
}

TEST_F(SignInTest, BodiesOutOfFormAreRefusedWithTheirField) {
  struct Case {
    const char* path;
    const char* body;
    const char* answer;
  };
  const Case cases[] = {
      {"/auth/email-code", R"({"email":"no-at-sign"})",
       R"({"_tag":"ValidationFailed","field":"email","rule":"format"})"},
      {"/auth/email-code", R"({})", R"({"_tag":"ValidationFailed","field":"email","rule":"required"})"},
      {"/auth/email-code", R"({"email":"a@b.c","extra":1})",
       R"({"_tag":"ValidationFailed","field":"body","rule":"format"})"},
      {"/auth/email-code", R"({"email":"a@b.c","email":"d@e.f"})",
       R"({"_tag":"ValidationFailed","field":"body","rule":"type"})"},
      {"/auth/email-code", R"([1])", R"({"_tag":"ValidationFailed","field":"body","rule":"type"})"},
      {"/auth/verify", R"({"attemptId":"x","code":12})", R"({"_tag":"ValidationFailed","field":"code","rule":"type"})"},
      {"/auth/verify", R"({"attemptId":"x","code":"12a456"})",
       R"({"_tag":"ValidationFailed","field":"code","rule":"format"})"},
      {"/auth/token", R"({"refreshToken":"not a token"})",
       R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(send("POST", c.path, c.body).body, c.answer);
  }
}

}  // namespace
}  // namespace velunor::service::testing

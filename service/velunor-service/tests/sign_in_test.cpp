// The service's own sign-in endpoints, over HTTPS.

#include <gtest/gtest.h>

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

TEST_F(SignInTest, TheCodeOnTheLogSignsInAndTheSameAddressKeepsItsAccount) {
  const auto attempt = request_code("Person@Example.org");
  const auto code = log_.last_code();
  ASSERT_EQ(code.size(), 6u);
  auto first = verify(attempt, code);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(member_of(first.body, "accessToken").size(), 43u);
  // A code is used once.
  EXPECT_EQ(verify(attempt, code).status, 401);
  const auto again = request_code("person@example.org");
  auto second = verify(again, log_.last_code());
  EXPECT_EQ(member_of(second.body, "userId"), member_of(first.body, "userId"));
  EXPECT_NE(member_of(second.body, "accessToken"), member_of(first.body, "accessToken"));
  // Neither the address nor a token is ever logged.
  for (const auto& line : log_.lines()) {
    EXPECT_EQ(line.find("xample.org"), std::string::npos) << line;
    EXPECT_EQ(line.find(member_of(first.body, "accessToken")), std::string::npos) << line;
  }
}

TEST_F(SignInTest, FiveWrongCodesEndTheAttempt) {
  const auto attempt = request_code("person@example.org");
  const auto code = log_.last_code();
  const std::string wrong = code == "000000" ? "111111" : "000000";
  for (int i = 1; i <= 4; ++i) {
    auto answer = verify(attempt, wrong);
    EXPECT_EQ(answer.body, R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})") << i;
  }
  EXPECT_EQ(verify(attempt, wrong).status, 429);
  // The right code no longer helps.
  EXPECT_EQ(verify(attempt, code).body, R"({"_tag":"RateLimited"})");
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
  EXPECT_EQ(send("POST", "/auth/token", R"({"refreshToken":")" + member_of(refreshed.body, "refreshToken") + R"("})")
                .status,
            401);
}

TEST_F(SignInTest, BodiesOutOfFormAreRefusedWithTheirField) {
  struct Case {
    const char* path;
    const char* body;
    const char* answer;
  };
  const Case cases[] = {
      {"/auth/email-code", R"({"email":"no-at-sign"})", R"({"_tag":"ValidationFailed","field":"email","rule":"format"})"},
      {"/auth/email-code", R"({})", R"({"_tag":"ValidationFailed","field":"email","rule":"required"})"},
      {"/auth/email-code", R"({"email":"a@b.c","extra":1})", R"({"_tag":"ValidationFailed","field":"body","rule":"format"})"},
      {"/auth/email-code", R"({"email":"a@b.c","email":"d@e.f"})", R"({"_tag":"ValidationFailed","field":"body","rule":"type"})"},
      {"/auth/email-code", R"([1])", R"({"_tag":"ValidationFailed","field":"body","rule":"type"})"},
      {"/auth/verify", R"({"attemptId":"x","code":12})", R"({"_tag":"ValidationFailed","field":"code","rule":"type"})"},
      {"/auth/verify", R"({"attemptId":"x","code":"12a456"})", R"({"_tag":"ValidationFailed","field":"code","rule":"format"})"},
      {"/auth/token", R"({"refreshToken":"not a token"})", R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(send("POST", c.path, c.body).body, c.answer);
  }
}

}  // namespace
}  // namespace velunor::service::testing

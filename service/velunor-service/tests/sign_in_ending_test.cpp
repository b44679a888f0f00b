// What a sign-in opened ends with it: revoking a device ends the tokens of
// the sign-in it was used under, and signing out ends that sign-in's
// keyboard key as well as its tokens.

#include <gtest/gtest.h>

#include "support/live_fixture.hpp"
#include "support/test_keyboard_key.hpp"

namespace velunor::service::testing {
namespace {

using protocol::runtime::NativeText;

class SignInEndingTest : public LiveFixture {
 protected:
  static std::map<std::string, protocol::Secret> bearer(const std::string& token) {
    std::map<std::string, protocol::Secret> headers;
    headers.emplace("authorization", protocol::Secret("Bearer " + token));
    return headers;
  }
  // How the service takes the member's tokens: the access token's refusal
  // before any device proof is looked at, and the refresh's status.
  std::pair<std::string, unsigned> tokens_of(const Member& member) {
    const auto read = send("GET", "/v1/bootstrap", {}, bearer(member.access_token));
    const auto refreshed = send("POST", "/auth/token", R"({"refreshToken":")" + member.refresh_token + R"("})");
    return {read.body, refreshed.status};
  }
};

constexpr const char* kNoProofYet = R"({"_tag":"DeviceProofRejected","reason":"missingProof"})";
constexpr const char* kEnded = R"({"_tag":"Unauthenticated","reason":"invalidCredentials"})";

TEST_F(SignInEndingTest, RevokingADeviceEndsTheTokensOfItsSignInAndNoOthers) {
  Member lost = enrolled("live@example.com");
  ASSERT_EQ(tokens_of(lost).first, kNoProofYet);
  // The same person's other computer revokes the lost one.
  ASSERT_TRUE(run(*runtime_, member_.client->revoke_device(
                                 *protocol::generated::DeviceId::make(NativeText::from_text(lost.device_id)))));
  EXPECT_EQ(tokens_of(lost), std::make_pair(std::string(kEnded), 401u));
  // Its access token cannot enrol the computer again under a new key.
  attach_client(lost);
  EXPECT_EQ(refusal_of(run(*runtime_, lost.client->enroll_device(NativeText::from_text("Desk"), std::nullopt))),
            kEnded);
  // The revoking device's own sign-in goes on.
  EXPECT_EQ(refusal_of(run(*runtime_, member_.client->bootstrap())), "accepted");
}

TEST_F(SignInEndingTest, ADeviceUsedUnderALaterSignInEndsThatOneWhenRevoked) {
  // The device is signed in again (its first tokens ended by a sign-out),
  // and used under the new tokens: revoking it ends those.
  ASSERT_EQ(send("POST", "/auth/sign-out", {}, bearer(member_.access_token)).status, 204u);
  Member again = sign_in("live@example.com");
  auto client = client_with(again.access_token, member_.keys, transport_);
  ASSERT_EQ(refusal_of(run(*runtime_, client.bootstrap())), "accepted");
  Member other = enrolled("live@example.com");
  ASSERT_TRUE(run(*runtime_, other.client->revoke_device(
                                 *protocol::generated::DeviceId::make(NativeText::from_text(member_.device_id)))));
  EXPECT_EQ(tokens_of(again), std::make_pair(std::string(kEnded), 401u));
  EXPECT_EQ(refusal_of(run(*runtime_, other.client->bootstrap())), "accepted");
}

TEST_F(SignInEndingTest, SigningOutEndsTheKeyboardKeyOfThatSignIn) {
  auto key = std::make_shared<client::testing::TestKeyboardKey>();
  auto registered = run(*runtime_, member_.client->register_keyboard_key(key));
  ASSERT_TRUE(registered) << refusal_of(registered.error());
  ASSERT_TRUE(dictate_with_key(key).final_text);
  // Another sign-in of the same person keeps its own keyboard key.
  Member other = enrolled("live@example.com");
  auto other_key = std::make_shared<client::testing::TestKeyboardKey>();
  ASSERT_TRUE(run(*runtime_, other.client->register_keyboard_key(other_key)));
  ASSERT_EQ(send("POST", "/auth/sign-out", {}, bearer(member_.access_token)).status, 204u);
  const auto after = dictate_with_key(key);
  EXPECT_FALSE(after.final_text);
  EXPECT_NE(after.ending.find("DeviceProofRejected status=401"), std::string::npos) << after.ending;
  EXPECT_TRUE(dictate_with_key(other_key).final_text);
}

}  // namespace
}  // namespace velunor::service::testing

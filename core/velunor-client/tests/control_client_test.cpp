#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <atomic>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/control_fixture.hpp"
#include "support/test_keyboard_key.hpp"
#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/message.hpp"

namespace velunor::client::control {

using operations::ControlOperation;

namespace control_client_test {

namespace asio = boost::asio;
using async::Duration;
using error::ClientError;
using error::LocalFailure;
using testing::ControlFixture;
using testing::ControlHarness;
using testing::HttpReply;
using testing::Point;
using testing::RecordedRequest;
using Op = ControlOperation;
using PerformResult = ControlClient::PerformResult;

constexpr std::string_view kDraining = R"({"_tag":"ServiceUnavailable","reason":"draining"})";
constexpr std::string_view kExpired = R"({"_tag":"Unauthenticated","reason":"expiredCredentials"})";
constexpr std::string_view kHtml = "<html><body>Bad gateway</body></html>";
constexpr Duration kNanosecond = Duration::from_nanos(1);

PerformResult body(std::string text) { return text; }
PerformResult failure(ClientError error) { return std::unexpected(std::move(error)); }

// Waits exactly `wait` on the client clock: one nanosecond less leaves the
// call asleep.
void expect_exact_wait(ControlHarness& harness, Duration wait) {
  harness.clock->wait_for_sleepers();
  harness.clock->advance(wait.saturating_sub(kNanosecond));
  EXPECT_EQ(harness.clock->pending_sleepers(), 1U) << "woke before " << wait;
  harness.clock->advance(kNanosecond);
}

// A call running as a task while the test drives the server and the clock.
struct RunningCall {
  RunningCall(const ControlClient& client, Op operation, std::string_view body = {}, SettlePredicate settle = never,
              RequestGate gate = nullptr, ControlSigning signing = ControlSigning::as_declared())
      : target(ControlHarness::target_of(operation)),
        task(ControlHarness::held(
            client.perform_as(operation, target, body, std::move(settle), std::move(gate), std::move(signing)))) {}
  RequestTarget target;
  testing::Running<std::optional<PerformResult>> task;
};

// Whether the signature verifies, by OpenSSL alone, as ECDSA P-256 over
// SHA-256 of the message by the uncompressed point.
bool openssl_verifies(const std::vector<std::uint8_t>& point, std::string_view message,
                      const std::vector<std::uint8_t>& p1363) {
  if (p1363.size() != 64) return false;
  OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
  OSSL_PARAM_BLD_push_octet_string(builder, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
  EVP_PKEY_CTX* from_data = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* key = nullptr;
  const bool made =
      EVP_PKEY_fromdata_init(from_data) == 1 && EVP_PKEY_fromdata(from_data, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
  ECDSA_SIG* signature = ECDSA_SIG_new();
  ECDSA_SIG_set0(signature, BN_bin2bn(p1363.data(), 32, nullptr), BN_bin2bn(p1363.data() + 32, 32, nullptr));
  unsigned char* der = nullptr;
  const int der_size = i2d_ECDSA_SIG(signature, &der);
  EVP_MD_CTX* digest = EVP_MD_CTX_new();
  const bool verified = made && der_size > 0 &&
                        EVP_DigestVerifyInit(digest, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                        EVP_DigestVerify(digest, der, static_cast<std::size_t>(der_size),
                                         reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(digest);
  OPENSSL_free(der);
  ECDSA_SIG_free(signature);
  EVP_PKEY_free(key);
  EVP_PKEY_CTX_free(from_data);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(builder);
  return verified;
}

std::vector<std::uint8_t> decoded_base64url(std::string_view text) {
  auto bytes = protocol::json::canonical::base64url_decode(text);
  EXPECT_TRUE(bytes) << text;
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// Every operation reaches the server as documented: its method, its path,
// the proof headers of its authorisation, and its success status accepted.
TEST_F(ControlFixture, EveryOperationReachesTheServer) {
  enum class Proof { device, enrolment, bearer };
  struct Route {
    Op operation;
    const char* method;
    const char* path;
    unsigned success;
    Proof proof;
  };
  const std::vector<Route> routes = {
      {Op::enrollDevice, "POST", "/v1/devices/enroll", 201, Proof::enrolment},
      {Op::getBootstrap, "GET", "/v1/bootstrap", 200, Proof::device},
      {Op::listDevices, "GET", "/v1/devices", 200, Proof::device},
      {Op::revokeDevice, "DELETE", "/v1/devices/id-7", 204, Proof::device},
      {Op::getPreferences, "GET", "/v1/preferences", 200, Proof::device},
      {Op::updatePreferences, "PATCH", "/v1/preferences", 200, Proof::device},
      {Op::applyPreferenceIntent, "POST", "/v1/preferences/intents", 200, Proof::device},
      {Op::listDictionary, "GET", "/v1/dictionary", 200, Proof::device},
      {Op::createDictionaryEntry, "POST", "/v1/dictionary", 201, Proof::device},
      {Op::updateDictionaryEntry, "PATCH", "/v1/dictionary/id-7", 200, Proof::device},
      {Op::deleteDictionaryEntry, "DELETE", "/v1/dictionary/id-7", 204, Proof::device},
      {Op::listSnippets, "GET", "/v1/snippets", 200, Proof::device},
      {Op::createSnippet, "POST", "/v1/snippets", 201, Proof::device},
      {Op::updateSnippet, "PATCH", "/v1/snippets/id-7", 200, Proof::device},
      {Op::deleteSnippet, "DELETE", "/v1/snippets/id-7", 204, Proof::device},
      {Op::getUsageSummary, "GET", "/v1/usage/summary", 200, Proof::device},
      {Op::submitProblemReport, "POST", "/v1/problem-reports", 201, Proof::device},
      {Op::requestAccountDeletion, "POST", "/v1/account-deletion", 202, Proof::device},
      {Op::getAccountDeletion, "GET", "/v1/account-deletion", 200, Proof::bearer},
      {Op::submitReliabilityEvents, "POST", "/v1/reliability-events", 200, Proof::device},
      {Op::getReliabilityDiagnosticCapabilities, "GET", "/v1/reliability-events/capabilities", 200, Proof::device},
      {Op::getReliabilityDiagnosticCapabilitiesV2, "GET", "/v1/reliability-events/capabilities/v2", 200, Proof::device},
      {Op::getReliabilityDiagnosticCapabilitiesV3, "GET", "/v1/reliability-events/capabilities/v3", 200, Proof::device},
      {Op::getTemplates, "GET", "/v1/templates", 200, Proof::device},
      {Op::saveTemplates, "PUT", "/v1/templates", 200, Proof::device},
      {Op::readTemplateExample, "POST", "/v1/templates/examples", 200, Proof::device},
      {Op::submitDictationTraces, "POST", "/v1/dictation-traces", 200, Proof::device},
      {Op::registerKeyboardKey, "PUT", "/v1/devices/keyboard-key", 200, Proof::device},
      {Op::revokeKeyboardKey, "DELETE", "/v1/devices/keyboard-key", 204, Proof::device},
  };
  ASSERT_EQ(routes.size(), operations::kControlOperationCount);
  const auto identity = run(store->identity());
  ASSERT_TRUE(identity);

  for (std::size_t i = 0; i < routes.size(); ++i) {
    const auto& route = routes[i];
    const std::string method = route.method;
    const bool with_body = method == "POST" || method == "PUT" || method == "PATCH";
    const std::string request_body = with_body ? R"({"n":1})" : "";
    const std::string answer = route.success == 204 ? "" : "{}";
    server.push(HttpReply::with_status(route.success, answer));
    EXPECT_EQ(perform(route.operation, request_body), body(answer)) << route.operation;

    const auto seen = requests();
    ASSERT_EQ(seen.size(), i + 1) << route.operation;
    const RecordedRequest& request = seen.back();
    EXPECT_EQ(request.method, route.method) << route.operation;
    EXPECT_EQ(request.target, route.path) << route.operation;
    EXPECT_EQ(request.body, request_body) << route.operation;
    EXPECT_EQ(header(request, "authorization"), "Bearer access-token-1") << route.operation;
    const bool device_proof = route.proof == Proof::device;
    const bool enrolment_proof = route.proof == Proof::enrolment;
    EXPECT_EQ(header(request, "x-velunor-device-id"), device_proof ? device_id().text() : "") << route.operation;
    EXPECT_EQ(header(request, "x-velunor-device-key-fingerprint"), enrolment_proof ? identity->fingerprint.text() : "")
        << route.operation;
    for (const char* name : {"x-velunor-device-nonce", "x-velunor-device-signature", "x-velunor-device-timestamp"}) {
      EXPECT_EQ(has_header(request, name), route.proof != Proof::bearer) << route.operation << " " << name;
    }
  }
}

TEST_F(ControlFixture, TheDeviceProofVerifiesByTheDevicePublicKey) {
  server.push(HttpReply::with_status(201, "{}"));
  ASSERT_EQ(perform(Op::createSnippet, R"({"trigger":"sig"})"), body("{}"));
  const RecordedRequest request = requests().at(0);
  const auto identity = run(store->identity());
  ASSERT_TRUE(identity);

  const protocol::proof::DeviceProofRequest proof{
      device_id(),
      request.method,
      "/v1/snippets",
      "",
      protocol::Secret(request.body),
      protocol::Secret(testing::CountingIdentityProvider::kToken),
      *protocol::generated::DeviceProofNonce::make(
          protocol::runtime::NativeText::from_text(header(request, "x-velunor-device-nonce"))),
      std::stoull(header(request, "x-velunor-device-timestamp"))};
  const auto message = proof.canonical_message();
  ASSERT_TRUE(message);
  const auto point = decoded_base64url(identity->public_key.text());
  auto signature = decoded_base64url(header(request, "x-velunor-device-signature"));
  EXPECT_TRUE(openssl_verifies(point, *message, signature));
  signature[10] ^= 1;
  EXPECT_FALSE(openssl_verifies(point, *message, signature));
}

TEST_F(ControlFixture, UnavailableTwiceThenAnswered) {
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  server.push(HttpReply::with_status(200, "{}"));
  RunningCall call(client, Op::getPreferences);
  // Backoff doubles from 250 ms; the jitter here is the identity.
  expect_exact_wait(*this, Duration::from_millis(250));
  ASSERT_TRUE(server.wait_for_requests(2));
  expect_exact_wait(*this, Duration::from_millis(500));
  EXPECT_EQ(call.task.get().value(), body("{}"));

  const auto seen = requests();
  ASSERT_EQ(seen.size(), 3U);
  std::set<std::string> nonces;
  for (const auto& request : seen) nonces.insert(header(request, "x-velunor-device-nonce"));
  EXPECT_EQ(nonces.size(), 3U) << "every attempt is signed afresh";
  EXPECT_EQ(provider->tokens.load(), 3);
}

TEST_F(ControlFixture, AttemptLimitAndBudgetEndWithTheLastFailure) {
  const auto unavailable = testing::api_error(kDraining);
  for (int i = 0; i < 3; ++i) server.push(HttpReply::with_status(503, std::string(kDraining)));
  {
    RunningCall call(client, Op::getPreferences);
    expect_exact_wait(*this, Duration::from_millis(250));
    ASSERT_TRUE(server.wait_for_requests(2));
    expect_exact_wait(*this, Duration::from_millis(500));
    EXPECT_EQ(call.task.get().value(), failure(unavailable));
    EXPECT_EQ(requests().size(), 3U);
  }

  // 250 ms fit in a budget of 600 ms; another 500 ms would not.
  auto tight = configuration();
  tight.retry.budget = Duration::from_millis(600);
  const auto budgeted = ControlClient::make(tight, provider, store, real_transport(), freshness, clock);
  ASSERT_TRUE(budgeted);
  for (int i = 0; i < 2; ++i) server.push(HttpReply::with_status(503, std::string(kDraining)));
  RunningCall call(*budgeted, Op::getPreferences);
  expect_exact_wait(*this, Duration::from_millis(250));
  EXPECT_EQ(call.task.get().value(), failure(unavailable));
  EXPECT_EQ(requests().size(), 5U);
  EXPECT_EQ(clock->pending_sleepers(), 0U);
}

TEST_F(ControlFixture, RateLimitedWriteWaitsExactlyTheAdvisedTime) {
  server.push(HttpReply::with_status(429, R"({"_tag":"RateLimited","retryAfterMs":1500})"));
  server.push(HttpReply::with_status(201, R"({"id":"s-1"})"));
  RunningCall call(client, Op::createSnippet, R"({"trigger":"brb"})");
  expect_exact_wait(*this, Duration::from_millis(1500));
  EXPECT_EQ(call.task.get().value(), body(R"({"id":"s-1"})"));
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 2U);
  EXPECT_EQ(seen[1].body, R"({"trigger":"brb"})");
}

TEST_F(ControlFixture, ExpiredCredentialsRefreshTheTokenOnceAndKeepTheAttemptNumber) {
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  server.push(HttpReply::with_status(200, "{}"));
  auto attempts = std::make_shared<std::vector<std::uint32_t>>();
  SettlePredicate noting = [attempts](const ClientError&, std::uint32_t attempt) {
    attempts->push_back(attempt);
    return false;
  };
  RunningCall call(client, Op::getPreferences, {}, noting);
  // Still attempt 1 after the refresh: the first backoff, not the second.
  expect_exact_wait(*this, Duration::from_millis(250));
  EXPECT_EQ(call.task.get().value(), body("{}"));
  EXPECT_EQ(*attempts, (std::vector<std::uint32_t>{1, 1}));
  EXPECT_EQ(provider->refreshed_tokens.load(), 1);
  EXPECT_EQ(provider->tokens.load(), 2);
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 3U);
  EXPECT_EQ(header(seen[0], "authorization"), "Bearer access-token-1");
  EXPECT_EQ(header(seen[1], "authorization"), "Bearer access-token-2");
  EXPECT_EQ(header(seen[2], "authorization"), "Bearer access-token-1");

  // A second expiry in the same call is final.
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  EXPECT_EQ(perform(Op::getPreferences), failure(testing::api_error(kExpired)));
  EXPECT_EQ(requests().size(), 5U);
}

using KeyboardKey = ::velunor::client::testing::TestKeyboardKey;

TEST_F(ControlFixture, KeyboardSignedCallsCarryOnlyTheKeyboardProofAndNeverRefresh) {
  const auto keyboard_client = ControlClient::keyboard(configuration(), real_transport(), freshness, clock);
  ASSERT_TRUE(keyboard_client);
  const auto signer =
      std::make_shared<live::KeyboardRequestSigner>(configuration(), std::make_shared<KeyboardKey>(), freshness);
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  RunningCall call(*keyboard_client, Op::submitDictationTraces, R"({"traces":[]})", never, nullptr,
                   ControlSigning::keyboard_key(signer));
  EXPECT_EQ(call.task.get().value(), failure(testing::api_error(kExpired)));
  const auto seen = requests();
  ASSERT_EQ(seen.size(), 1U);
  EXPECT_FALSE(has_header(seen[0], "authorization"));
  EXPECT_FALSE(has_header(seen[0], "x-velunor-device-id"));
  for (const char* name : {"x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-nonce",
                           "x-velunor-keyboard-signature", "x-velunor-keyboard-timestamp"}) {
    EXPECT_TRUE(has_header(seen[0], name)) << name;
  }

  // The same client cannot sign as the device: nothing is sent.
  EXPECT_EQ(testing::run(held(keyboard_client->perform(Op::getBootstrap, target_of(Op::getBootstrap), {}))).value(),
            failure(ClientError::local(LocalFailure::notEnrolled)));
  EXPECT_EQ(requests().size(), 1U);
  EXPECT_EQ(provider->tokens.load(), 0);
}

TEST_F(ControlFixture, KeyboardPossessionAddsItsHeadersToTheDeviceProof) {
  const auto& descriptor = endpoint(Op::registerKeyboardKey);
  ASSERT_TRUE(accepts_possession(descriptor.keyboard_proof()));
  server.push(HttpReply::with_status(200, "{}"));
  RunningCall call(client, Op::registerKeyboardKey, R"({"key":"k"})", never, nullptr,
                   ControlSigning::device_with_keyboard_possession(std::make_shared<KeyboardKey>()));
  EXPECT_EQ(call.task.get().value(), body("{}"));
  const RecordedRequest request = requests().at(0);
  EXPECT_EQ(header(request, "authorization"), "Bearer access-token-1");
  EXPECT_EQ(header(request, "x-velunor-device-id"), device_id().text());
  for (const char* name :
       {"x-velunor-device-signature", "x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-nonce",
        "x-velunor-keyboard-signature", "x-velunor-keyboard-timestamp"}) {
    EXPECT_TRUE(has_header(request, name)) << name;
  }
}

// A key whose public half cannot be read.
struct UnreadableKey final : live::KeyboardKeySigning {
  std::optional<std::vector<std::uint8_t>> public_key() override { return std::nullopt; }
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t>) override { return std::nullopt; }
};

TEST_F(ControlFixture, RegisteringTheKeyboardKeyAnswersItsFingerprint) {
  const auto key = std::make_shared<KeyboardKey>();
  const auto fingerprint = live::keyboard_fingerprint(*key->public_key());
  const auto registered = [&](std::shared_ptr<live::KeyboardKeySigning> signing) {
    return testing::run(held(client.register_keyboard_key(std::move(signing)))).value();
  };
  server.push(HttpReply::with_status(200, R"({"fingerprint":")" + fingerprint + "\"}"));
  EXPECT_EQ(registered(key), fingerprint);
  const RecordedRequest request = requests().at(0);
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.target, "/v1/devices/keyboard-key");
  EXPECT_EQ(request.body,
            R"({"publicKey":")" + protocol::json::canonical::base64url_encode(*key->public_key()) + "\"}");
  EXPECT_EQ(header(request, "x-velunor-keyboard-key-fingerprint"), fingerprint);
  for (const char* name : {"authorization", "x-velunor-device-signature", "x-velunor-keyboard-nonce",
                           "x-velunor-keyboard-signature", "x-velunor-keyboard-timestamp"}) {
    EXPECT_TRUE(has_header(request, name)) << name;
  }

  // Another key's fingerprint, the server's refusal, and a key without its
  // public half (nothing sent).
  const auto other = live::keyboard_fingerprint(*std::make_shared<KeyboardKey>()->public_key());
  server.push(HttpReply::with_status(200, R"({"fingerprint":")" + other + "\"}"));
  EXPECT_EQ(registered(key), std::unexpected(ClientError::protocol_violation()));
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  EXPECT_EQ(registered(key), failure(testing::api_error(kExpired)));
  const auto sent = requests().size();
  EXPECT_EQ(registered(std::make_shared<UnreadableKey>()), std::unexpected(ClientError::local(LocalFailure::signing)));
  EXPECT_EQ(requests().size(), sent);
}

TEST_F(ControlFixture, RevokingTheKeyboardKeyCarriesTheDeviceProofOnly) {
  const auto revoked = [&] { return testing::run(held(client.revoke_keyboard_key())).value(); };
  server.push(HttpReply::with_status(204, ""));
  EXPECT_TRUE(revoked());
  const RecordedRequest request = requests().at(0);
  EXPECT_EQ(request.method, "DELETE");
  EXPECT_EQ(request.target, "/v1/devices/keyboard-key");
  EXPECT_TRUE(has_header(request, "x-velunor-device-signature"));
  EXPECT_FALSE(has_header(request, "x-velunor-keyboard-signature"));
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  server.push(HttpReply::with_status(401, std::string(kExpired)));
  EXPECT_EQ(revoked(), std::unexpected(testing::api_error(kExpired)));
}

TEST_F(ControlFixture, LostAnswersOfWritesAreIndeterminate) {
  // Dropped after the server read the request.
  server.push(HttpReply::dropping_at(Point::BeforeReply));
  EXPECT_EQ(perform(Op::createSnippet, R"({"trigger":"x"})"), failure(ClientError::indeterminate(Op::createSnippet)));
  EXPECT_EQ(requests().size(), 1U) << "never sent twice";

  server.push(HttpReply::dropping_at(Point::BeforeReply));
  server.push(HttpReply::with_status(200, "{}"));
  {
    RunningCall call(client, Op::getPreferences);
    expect_exact_wait(*this, Duration::from_millis(250));
    EXPECT_EQ(call.task.get().value(), body("{}"));
  }
  EXPECT_EQ(requests().size(), 3U) << "a read is tried again";

  // A gateway page: the write may have been done, the read was not.
  server.push(HttpReply::with_status(502, std::string(kHtml)));
  EXPECT_EQ(perform(Op::createSnippet, "{}"), failure(ClientError::indeterminate(Op::createSnippet)));
  server.push(HttpReply::with_status(502, std::string(kHtml)));
  EXPECT_EQ(perform(Op::listSnippets), failure(ClientError::protocol_violation()));
  EXPECT_EQ(requests().size(), 5U);
}

TEST_F(ControlFixture, AnAcceptedBodyTheTypedCallCannotReadLosesAWrite) {
  using protocol::generated::PreferencesResponse;
  // A preferences answer missing its required "revision".
  const std::string partial =
      R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
      R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":false,)"
      R"("profanity":"soften"},"defaultStyle":"casual","contextEnabled":true,"apps":[],)"
      R"("updatedAt":"2024-05-01T08:30:00.123Z"})";
  const auto typed_call = [&](Op operation, std::string_view request_body) {
    const auto target = target_of(operation);
    return testing::run(held(client.typed<PreferencesResponse>(operation, target, request_body))).value();
  };
  server.push(HttpReply::with_status(200, partial));
  EXPECT_EQ(typed_call(Op::updatePreferences, R"({"revision":7})"),
            std::unexpected(ClientError::indeterminate(Op::updatePreferences)));
  server.push(HttpReply::with_status(200, partial));
  EXPECT_EQ(typed_call(Op::getPreferences, {}), std::unexpected(ClientError::protocol_violation()));
  server.push(HttpReply::with_status(200, "not json"));
  EXPECT_EQ(typed_call(Op::getPreferences, {}), std::unexpected(ClientError::protocol_violation()));

  const std::string whole = R"({"locale":"en-GB","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)"
                            R"("applySpokenCorrections":false,"tidyGrammar":true,"numbersAsDigits":false,)"
                            R"("allowEmoji":false,"profanity":"soften"},"defaultStyle":"casual",)"
                            R"("contextEnabled":true,"apps":[],"revision":8,"updatedAt":"2024-05-01T08:30:00.123Z"})";
  server.push(HttpReply::with_status(200, whole));
  const auto read = typed_call(Op::getPreferences, {});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->revision().value(), 8);
  EXPECT_EQ(requests().size(), 4U);
}

TEST_F(ControlFixture, SettlingTurnsAFailureIntoAnEmptySuccess) {
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  auto attempts = std::make_shared<std::vector<std::uint32_t>>();
  SettlePredicate second = [attempts](const ClientError&, std::uint32_t attempt) {
    attempts->push_back(attempt);
    return attempt == 2;
  };
  RunningCall call(client, Op::revokeDevice, {}, second);
  expect_exact_wait(*this, Duration::from_millis(250));
  EXPECT_EQ(call.task.get().value(), body(""));
  EXPECT_EQ(*attempts, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(requests().size(), 2U);
}

TEST_F(ControlFixture, ACancelledAttemptEndsTheCallUnlessAnIntentLostItsAnswer) {
  const auto transport = std::make_shared<testing::FailingFirstTransport>(
      real_transport(), std::vector<ClientError>{ClientError::cancelled(), ClientError::cancelled()});
  const auto cancelling = client_over(transport);
  auto asked = std::make_shared<std::atomic<int>>(0);
  SettlePredicate counting = [asked](const ClientError&, std::uint32_t) {
    ++*asked;
    return false;
  };
  const auto run_call = [&](Op operation) {
    const auto target = target_of(operation);
    return testing::run(held(cancelling.perform(operation, target, {}, counting))).value();
  };
  EXPECT_EQ(run_call(Op::getPreferences), failure(ClientError::cancelled()));
  EXPECT_EQ(asked->load(), 0);
  // The intent's cancelled exchange is a lost answer, which is settled and
  // judged like any failure.
  EXPECT_EQ(run_call(Op::applyPreferenceIntent), failure(ClientError::indeterminate(Op::applyPreferenceIntent)));
  EXPECT_EQ(asked->load(), 1);
  EXPECT_TRUE(requests().empty());
}

TEST_F(ControlFixture, TheGateRunsAfterSigningBeforeEverySend) {
  auto gate_calls = std::make_shared<std::vector<int>>();
  const auto provider_seen = provider;
  RequestGate passing = std::make_shared<const std::function<asio::awaitable<std::expected<void, ClientError>>()>>(
      [gate_calls, provider_seen]() -> asio::awaitable<std::expected<void, ClientError>> {
        gate_calls->push_back(provider_seen->tokens.load());
        co_return std::expected<void, ClientError>{};
      });
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  server.push(HttpReply::with_status(200, "{}"));
  {
    RunningCall call(client, Op::getPreferences, {}, never, passing);
    expect_exact_wait(*this, Duration::from_millis(250));
    EXPECT_EQ(call.task.get().value(), body("{}"));
  }
  EXPECT_EQ(*gate_calls, (std::vector<int>{1, 2})) << "each attempt's token was fetched before its gate";

  RequestGate refusing = std::make_shared<const std::function<asio::awaitable<std::expected<void, ClientError>>()>>(
      []() -> asio::awaitable<std::expected<void, ClientError>> {
        co_return std::unexpected(ClientError::local(LocalFailure::invalidState));
      });
  EXPECT_EQ(perform(Op::updatePreferences, "{}", never, refusing),
            failure(ClientError::local(LocalFailure::invalidState)));
  EXPECT_EQ(requests().size(), 2U) << "nothing sent past a failing gate";
}

TEST_F(ControlFixture, AbandoningACallMidSendLeavesNothingBehind) {
  server.push(HttpReply::stalling_at(Point::BeforeReply));
  {
    RunningCall call(client, Op::getPreferences);
    ASSERT_TRUE(server.wait_until_stalled());
    transport_clock->wait_for_sleepers();
    call.task.cancel();
    const auto result = call.task.get();
    EXPECT_TRUE(!result || !*result);
  }
  server.release();
  EXPECT_EQ(transport_clock->pending_sleepers(), 0U);
  EXPECT_EQ(clock->pending_sleepers(), 0U);
  EXPECT_EQ(requests().size(), 1U);
}

TEST_F(ControlFixture, AbandoningACallMidSleepLeavesNoSleeper) {
  server.push(HttpReply::with_status(503, std::string(kDraining)));
  {
    RunningCall call(client, Op::getPreferences);
    clock->wait_for_sleepers();
    call.task.cancel();
    EXPECT_FALSE(call.task.get());
  }
  EXPECT_EQ(clock->pending_sleepers(), 0U);
  EXPECT_EQ(requests().size(), 1U);
}

TEST_F(ControlFixture, TheTraceSinkHearsEveryAttempt) {
  const auto sink = std::make_shared<diagnostics::RecentDiagnostics>();
  const auto traced = client.with_trace_sink(sink);
  HttpReply refused =
      HttpReply::with_status(500, R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})");
  refused.headers = {{"x-railway-request-id", "edge-1"}};
  server.push(refused);
  const auto target = target_of(Op::updatePreferences);
  EXPECT_EQ(testing::run(held(traced.perform(Op::updatePreferences, target, "{}"))).value(),
            failure(testing::api_error(R"({"_tag":"InternalError","traceId":"4bf92f3577b34da6a3ce929d0e0e4736"})")));
  const auto snapshot = sink->snapshot();
  ASSERT_EQ(snapshot.traces.size(), 1U);
  EXPECT_EQ(snapshot.traces[0].text(), "4bf92f3577b34da6a3ce929d0e0e4736");
  ASSERT_EQ(snapshot.edge_request_ids.size(), 1U);
  EXPECT_EQ(snapshot.edge_request_ids[0].text(), "edge-1");
}

TEST_F(ControlFixture, MakingValidatesTheConfigurationAndTheDebugFormShowsTheOriginOnly) {
  auto broken = configuration();
  broken.request_deadline = Duration::zero();
  const auto refused = ControlClient::make(broken, provider, store, real_transport(), freshness, clock);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ClientError::local(LocalFailure::configuration));

  std::ostringstream shown;
  shown << client;
  EXPECT_EQ(shown.str(), "ControlClient { origin: https://127.0.0.1:" + std::to_string(server.port()) + ", .. }");
}

}  // namespace control_client_test
}  // namespace velunor::client::control

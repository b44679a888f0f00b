#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/identity_fixture.hpp"
#include "velunor/client/signer/request_signer.hpp"

namespace velunor::client::signer {
namespace {

namespace asio = boost::asio;
using error::ClientError;
using error::IdentityFailure;
using error::LocalFailure;
using operations::RequestAuthorization;
using Calls = std::vector<std::string>;

ClientError local(LocalFailure failure) { return ClientError::local(failure); }

// Hands out the scripted token, or fails; notes which call was made.
class ScriptedIdentityProvider final : public IdentityProvider {
 public:
  explicit ScriptedIdentityProvider(testing::CallLog log) : log_(std::move(log)) {}
  std::string token = "access.token-1~+/=";
  std::optional<IdentityFailure> failure;

  asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> access_token() override {
    co_return answer("IdentityProvider::access_token");
  }
  asio::awaitable<std::expected<protocol::Secret, IdentityFailure>> refreshed_access_token() override {
    co_return answer("IdentityProvider::refreshed_access_token");
  }
  asio::awaitable<IdentityState> state() override { co_return IdentityState::signedIn; }
  asio::awaitable<std::expected<void, IdentityFailure>> sign_out() override {
    co_return std::expected<void, IdentityFailure>{};
  }

 private:
  std::expected<protocol::Secret, IdentityFailure> answer(const char* call) {
    log_->push_back(call);
    if (failure) return std::unexpected(*failure);
    return protocol::Secret(token);
  }
  testing::CallLog log_;
};

// A fixed proof time and nonce, or a failure.
class FixedFreshness final : public ports::ProofFreshness {
 public:
  std::optional<ClientError> failure;
  asio::awaitable<std::expected<ports::ProofStamp, ClientError>> next() const override {
    if (failure) co_return std::unexpected(*failure);
    co_return ports::ProofStamp{testing::IdentityHarness::nonce(), 1'700'000'123};
  }
  void write_debug(std::ostream& out) const override { out << "FixedFreshness"; }
};

protocol::proof::RequestTarget target() {
  const std::string_view segments[] = {"v1", "dictionary", "phrases"};
  const protocol::proof::RequestTarget::QueryPair query[] = {{"limit", "5"}, {"cursor", "a b"}};
  return *protocol::proof::RequestTarget::from_parts(segments, query);
}

struct SignerHarness : testing::IdentityHarness {
  std::shared_ptr<ScriptedIdentityProvider> provider = std::make_shared<ScriptedIdentityProvider>(log);
  std::shared_ptr<FixedFreshness> freshness = std::make_shared<FixedFreshness>();
  RequestSigner request_signer{configuration(), provider, store, freshness};

  std::expected<SignedRequest, ClientError> sign(RequestAuthorization authorization, bool refresh = false,
                                                 std::string method = "POST",
                                                 std::optional<async::Duration> deadline = std::nullopt) {
    return run(request_signer.sign(deadline, std::move(method), target(), protocol::Secret("{\"phrase\":\"x\"}"),
                                   refresh, authorization));
  }

  void enrol() { ASSERT_TRUE(run(store->record_enrollment(device_id())).has_value()); }
};

struct Signer : ::testing::Test, SignerHarness {};

TEST_F(Signer, DeviceProofCarriesVerifiedHeadersOrderedByName) {
  enrol();
  auto signed_request = sign(RequestAuthorization::deviceProof);
  ASSERT_TRUE(signed_request.has_value()) << signed_request.error();
  std::vector<std::string> names;
  for (const auto& [name, value] : signed_request->headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"authorization", "x-velunor-device-id", "x-velunor-device-nonce",
                                             "x-velunor-device-signature", "x-velunor-device-timestamp"}));
  const auto& headers = signed_request->headers;
  EXPECT_EQ(headers.at("authorization").view(), "Bearer access.token-1~+/=");
  EXPECT_EQ(headers.at("x-velunor-device-id").view(), device_id().text());
  EXPECT_EQ(headers.at("x-velunor-device-nonce").view(), nonce().text());
  EXPECT_EQ(headers.at("x-velunor-device-timestamp").view(), "1700000123");
  EXPECT_EQ(headers.at("x-velunor-device-signature").view().size(), 86U);

  // The signature in the header is a real P-256 signature of the proof text
  // by the stored device key.
  const protocol::proof::DeviceProofRequest proof{device_id(),
                                                  "POST",
                                                  "/v1/dictionary/phrases",
                                                  "cursor=a%20b&limit=5",
                                                  protocol::Secret("{\"phrase\":\"x\"}"),
                                                  protocol::Secret("access.token-1~+/="),
                                                  nonce(),
                                                  1'700'000'123};
  const auto message = *proof.canonical_message();
  auto signature = protocol::generated::DeviceProofSignature::make(
      protocol::runtime::NativeText::from_text(headers.at("x-velunor-device-signature").view()));
  auto identity = run(store->identity());
  EXPECT_TRUE(verifies(*signature, std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()),
                       identity->public_key));

  EXPECT_EQ(signed_request->method, "POST");
  EXPECT_EQ(signed_request->path, "/v1/dictionary/phrases");
  EXPECT_EQ(signed_request->query, "cursor=a%20b&limit=5");
  EXPECT_EQ(signed_request->body.view(), "{\"phrase\":\"x\"}");
  EXPECT_EQ(signed_request->origin, "https://api.velunor.test");
  EXPECT_EQ(signed_request->live_origin, "wss://api.velunor.test");
  EXPECT_EQ(signed_request->deadline, async::Duration::from_seconds(30));
  EXPECT_EQ(signed_request->proof_kind, SignedProofKind::deviceProof);
  EXPECT_EQ(sign(RequestAuthorization::deviceProof, false, "GET", async::Duration::from_millis(1500))->deadline,
            async::Duration::from_millis(1500));
  const auto shown = signed_request->debug();
  EXPECT_EQ(shown.find("access.token"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("{\"phrase\""), std::string::npos) << shown;
}

TEST_F(Signer, EnrolmentProofNamesTheKeyFingerprint) {
  auto signed_request = sign(RequestAuthorization::enrollmentProof);
  ASSERT_TRUE(signed_request.has_value()) << signed_request.error();
  const auto& headers = signed_request->headers;
  EXPECT_FALSE(headers.contains("x-velunor-device-id"));
  EXPECT_EQ(headers.at("x-velunor-device-key-fingerprint").view(), run(store->identity())->fingerprint.text());
  EXPECT_EQ(headers.size(), 5U);
  EXPECT_EQ(signed_request->proof_kind, SignedProofKind::enrollmentProof);
}

// Refusals found before any token is asked for.
TEST_F(Signer, RefusesBeforeAskingForAToken) {
  struct Case {
    const char* name;
    std::function<void(SignerHarness&)> setup;
    RequestAuthorization authorization;
    ClientError expected;
  };
  const std::vector<Case> cases = {
      {"not enrolled", [](SignerHarness&) {}, RequestAuthorization::deviceProof, local(LocalFailure::notEnrolled)},
      {"bearer only", [](SignerHarness&) {}, RequestAuthorization::bearerOnly, local(LocalFailure::configuration)},
      {"no key hardware", [](SignerHarness& s) { s.signer->available = false; }, RequestAuthorization::enrollmentProof,
       local(LocalFailure::deviceKeyUnavailable)},
      {"keychain locked", [](SignerHarness& s) { s.secure->fail_next("load", identity::SecureStoreFailure::Locked); },
       RequestAuthorization::enrollmentProof, local(LocalFailure::deviceKeyLocked)},
      {"unreadable record",
       [](SignerHarness& s) {
         s.secure->item = std::vector<std::uint8_t>{'[', ']'};
       },
       RequestAuthorization::enrollmentProof, local(LocalFailure::signing)},
  };
  for (const auto& c : cases) {
    SignerHarness s;
    c.setup(s);
    auto result = s.sign(c.authorization);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    for (const auto& call : *s.log) EXPECT_EQ(call.find("IdentityProvider"), std::string::npos) << c.name;
  }
}

TEST_F(Signer, TokenIsRefreshedOnRequestAndCheckedBeforeSigning) {
  ASSERT_TRUE(sign(RequestAuthorization::enrollmentProof, true).has_value());
  auto seen = calls();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "IdentityProvider::refreshed_access_token"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "IdentityProvider::access_token"), 0);

  provider->token = "two words";
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof).error(), local(LocalFailure::credentials));
  EXPECT_EQ(calls(), Calls{"IdentityProvider::access_token"}) << "no key store signing";
  EXPECT_EQ(run(request_signer.token(false)).error(), local(LocalFailure::credentials));

  provider->failure = IdentityFailure::signedOut;
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof).error(), ClientError::identity(IdentityFailure::signedOut));
  provider->failure.reset();
  provider->token = "abc==";
  EXPECT_EQ(run(request_signer.token(true))->text.view(), "abc==");
  EXPECT_EQ(BearerToken{protocol::Secret("abc")}.debug(), "BearerToken [REDACTED]");
}

TEST_F(Signer, SignatureByAnotherKeyIsNeverSent) {
  ASSERT_TRUE(run(store->identity()).has_value());
  signer->impostor.emplace();
  auto result = sign(RequestAuthorization::enrollmentProof);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), local(LocalFailure::signing));
}

TEST_F(Signer, FreshnessKeyStoreAndProofTextFailuresAreSigningFailures) {
  freshness->failure = local(LocalFailure::invalidState);
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof).error(), local(LocalFailure::signing));
  freshness->failure = ClientError::cancelled();
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof).error(), ClientError::cancelled());
  freshness->failure.reset();

  calls();
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof, false, "post").error(), local(LocalFailure::signing));
  EXPECT_EQ(std::count(log->begin(), log->end(), "KeySigner::sign"), 0) << "the proof text was refused first";

  signer->fail_next("sign", identity::KeyFailure::Locked);
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof).error(), local(LocalFailure::deviceKeyLocked));
  signer->fail_next("sign", identity::KeyFailure::Failed);
  EXPECT_EQ(sign(RequestAuthorization::enrollmentProof).error(), local(LocalFailure::signing));
}

TEST(SignerMapping, KeepsWhatTheCallerActsOnAndFoldsTheRest) {
  struct Case {
    ClientError error;
    bool kept;
  };
  const std::vector<Case> cases = {
      {ClientError::cancelled(), true},
      {ClientError::identity(IdentityFailure::offline), true},
      {local(LocalFailure::notEnrolled), true},
      {local(LocalFailure::deviceKeyLocked), true},
      {local(LocalFailure::deviceKeyUnavailable), true},
      {local(LocalFailure::credentials), false},
      {local(LocalFailure::invalidState), false},
      {ClientError::transport(error::TransportFailure::timeout), false},
      {ClientError::protocol_violation(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mapped(c.error, LocalFailure::signing), c.kept ? c.error : local(LocalFailure::signing)) << c.error;
  }
}

TEST(SignedRequestHeaders, AddedHeadersNeverReplaceSignedOnes) {
  SignedRequest device;
  device.headers = {{"authorization", protocol::Secret("Bearer a")}, {"x-velunor-device-id", protocol::Secret("d")}};
  device.method = "GET";
  SignedRequest keyboard;
  keyboard.method = "POST";
  keyboard.headers = {{"authorization", protocol::Secret("Bearer b")},
                      {"x-velunor-keyboard-signature", protocol::Secret("k")}};
  keyboard.proof_kind = SignedProofKind::keyboardProof;
  auto merged = device.with_added_headers(keyboard);
  EXPECT_EQ(merged.headers,
            (std::map<std::string, protocol::Secret>{{"authorization", protocol::Secret("Bearer a")},
                                                     {"x-velunor-device-id", protocol::Secret("d")},
                                                     {"x-velunor-keyboard-signature", protocol::Secret("k")}}));
  EXPECT_EQ(merged.method, "GET");
  EXPECT_FALSE(merged.proof_kind.has_value());
}

}  // namespace
}  // namespace velunor::client::signer

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/identity_fixture.hpp"
#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/testing/test_p256_key.hpp"
#include "velunor/client/identity/p256.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/proof/message.hpp"

namespace velunor::client::live {
namespace {

namespace asio = boost::asio;
using error::ClientError;
using error::IdentityFailure;
using error::LocalFailure;
using protocol::json::canonical::base64url_decode;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The keyboard key over a real P-256 key, which can be made to misbehave.
class TestKeyboardKey final : public KeyboardKeySigning {
 public:
  enum class Answer { signs, noPublicKey, noSignature, signsAnotherMessage, notAPoint };
  Answer answer = Answer::signs;
  client::testing::TestP256Key key;
  std::vector<std::string> signed_messages;

  std::optional<std::vector<std::uint8_t>> public_key() override {
    if (answer == Answer::noPublicKey) return std::nullopt;
    auto point = key.public_x963();
    if (answer == Answer::notAPoint) point.back() ^= 1;
    return point;
  }
  std::optional<std::vector<std::uint8_t>> sign(std::span<const std::uint8_t> message) override {
    signed_messages.emplace_back(message.begin(), message.end());
    if (answer == Answer::noSignature) return std::nullopt;
    if (answer == Answer::signsAnotherMessage) return key.sign(bytes_of("another message"));
    return key.sign(message);
  }
};

class FailingFreshness final : public ports::ProofFreshness {
 public:
  asio::awaitable<std::expected<ports::ProofStamp, ClientError>> next() const override {
    co_return std::unexpected(ClientError::cancelled());
  }
  void write_debug(std::ostream& out) const override { out << "FailingFreshness"; }
};

protocol::proof::RequestTarget target() {
  const std::string_view segments[] = {"v1", "dictations", "connect"};
  const protocol::proof::RequestTarget::QueryPair query[] = {{"surface", "keyboard"}, {"b", "x y"}};
  return *protocol::proof::RequestTarget::from_parts(segments, query);
}

struct KeyboardSigner : ::testing::Test, client::testing::IdentityHarness {
  std::shared_ptr<TestKeyboardKey> key = std::make_shared<TestKeyboardKey>();
  std::shared_ptr<ports::ProofFreshness> freshness =
      std::make_shared<::velunor::client::testing::FixedProofTime>(1'700'000'123);

  KeyboardRequestSigner signer() const { return KeyboardRequestSigner(configuration(), key, freshness); }

  std::expected<SignedRequest, ClientError> sign(std::optional<async::Duration> deadline = std::nullopt) {
    return run(signer().sign_with("GET", target(), protocol::Secret("{\"a\":1}"), deadline));
  }

  // Whether the request's signature verifies over the proof text rebuilt
  // from what the request carries.
  bool carries_a_valid_proof(const SignedRequest& request) const {
    const auto& headers = request.headers;
    const protocol::proof::KeyboardProofRequest proof{
        request.method,
        request.path,
        request.query,
        request.body,
        std::string(headers.at("x-velunor-keyboard-key-fingerprint").view()),
        std::string(headers.at("x-velunor-keyboard-nonce").view()),
        std::stoull(std::string(headers.at("x-velunor-keyboard-timestamp").view()))};
    auto message = proof.canonical_message();
    auto signature = base64url_decode(headers.at("x-velunor-keyboard-signature").view());
    return message && signature && identity::p256::verifies(key->key.public_x963(), bytes_of(*message), *signature);
  }
};

TEST_F(KeyboardSigner, SignsTheRequestWithAVerifiedKeyboardProof) {
  auto request = sign();
  ASSERT_TRUE(request.has_value()) << request.error();
  std::vector<std::string> names;
  for (const auto& [name, value] : request->headers) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"x-velunor-keyboard-key-fingerprint", "x-velunor-keyboard-nonce",
                                             "x-velunor-keyboard-signature", "x-velunor-keyboard-timestamp"}));
  const auto& headers = request->headers;
  EXPECT_EQ(headers.at("x-velunor-keyboard-key-fingerprint").view(), keyboard_fingerprint(key->key.public_x963()));
  EXPECT_EQ(headers.at("x-velunor-keyboard-key-fingerprint").view().size(), 43U);
  EXPECT_EQ(headers.at("x-velunor-keyboard-timestamp").view(), "1700000123");
  EXPECT_EQ(headers.at("x-velunor-keyboard-nonce").view().size(), 22U);
  EXPECT_EQ(headers.at("x-velunor-keyboard-signature").view().size(), 86U);
  EXPECT_TRUE(carries_a_valid_proof(*request));
  ASSERT_EQ(key->signed_messages.size(), 1U);
  EXPECT_EQ(key->signed_messages[0].rfind(protocol::proof::kKeyboardProofLabel, 0), 0U) << key->signed_messages[0];

  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->path, "/v1/dictations/connect");
  EXPECT_EQ(request->query, "b=x%20y&surface=keyboard");
  EXPECT_EQ(request->body.view(), "{\"a\":1}");
  EXPECT_EQ(request->origin, "https://api.velunor.test");
  EXPECT_EQ(request->live_origin, "wss://api.velunor.test");
  EXPECT_EQ(request->proof_kind, SignedProofKind::keyboardProof);
  EXPECT_EQ(request->deadline, async::Duration::from_seconds(30)) << "no deadline: the request deadline";
  EXPECT_EQ(sign(async::Duration::from_millis(1500))->deadline, async::Duration::from_millis(1500));
  auto within = run(signer().sign_within("GET", target(), protocol::Secret(), async::Duration::from_seconds(10)));
  ASSERT_TRUE(within.has_value()) << within.error();
  EXPECT_EQ(within->deadline, async::Duration::from_seconds(10));
  EXPECT_TRUE(carries_a_valid_proof(*within));

  // A signing started keeps what it needs after the signer is gone.
  auto started = signer().sign_with("GET", target(), protocol::Secret());
  auto finished = run(std::move(started));
  ASSERT_TRUE(finished.has_value()) << finished.error();
  EXPECT_TRUE(carries_a_valid_proof(*finished));

  EXPECT_EQ(signer().debug(), "KeyboardRequestSigner { origin: \"https://api.velunor.test\", .. }");
}

TEST_F(KeyboardSigner, EverySignatureHasItsOwnTimeOrNonce) {
  freshness = std::make_shared<ports::SystemProofFreshness>();
  auto first = sign();
  auto second = sign();
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_TRUE(first->headers.at("x-velunor-keyboard-nonce") != second->headers.at("x-velunor-keyboard-nonce") ||
              first->headers.at("x-velunor-keyboard-timestamp") != second->headers.at("x-velunor-keyboard-timestamp"));
  EXPECT_NE(first->headers.at("x-velunor-keyboard-signature"), second->headers.at("x-velunor-keyboard-signature"));
  EXPECT_TRUE(carries_a_valid_proof(*first));
  EXPECT_TRUE(carries_a_valid_proof(*second));
}

TEST_F(KeyboardSigner, RefusesWhatItCannotSignAndVerify) {
  using Answer = TestKeyboardKey::Answer;
  const struct {
    const char* name;
    Answer answer;
    std::size_t signings;
  } cases[] = {
      {"no public key", Answer::noPublicKey, 0},
      {"no signature", Answer::noSignature, 1},
      {"a signature of another message", Answer::signsAnotherMessage, 1},
      {"a public key that is not a P-256 point", Answer::notAPoint, 1},
  };
  for (const auto& c : cases) {
    key->answer = c.answer;
    key->signed_messages.clear();
    EXPECT_EQ(sign(), std::unexpected(ClientError::local(LocalFailure::signing))) << c.name;
    EXPECT_EQ(key->signed_messages.size(), c.signings) << c.name;
  }

  key->answer = Answer::signs;
  freshness = std::make_shared<FailingFreshness>();
  EXPECT_EQ(sign(), std::unexpected(ClientError::cancelled())) << "the freshness failure, unchanged";
}

TEST_F(KeyboardSigner, KeyboardOnlyIsSignedOutAndNotEnrolled) {
  auto keyboard_only = std::make_shared<KeyboardOnly>();
  signer::IdentityProvider& provider = *keyboard_only;
  identity::DeviceKeyStore& store = *keyboard_only;
  const auto not_enrolled = ClientError::local(LocalFailure::notEnrolled);

  EXPECT_EQ(run(provider.access_token()), std::unexpected(IdentityFailure::signedOut));
  EXPECT_EQ(run(provider.refreshed_access_token()), std::unexpected(IdentityFailure::signedOut));
  EXPECT_EQ(run(provider.state()), signer::IdentityState::signedOut);
  EXPECT_TRUE(run(provider.sign_out()).has_value());

  EXPECT_EQ(run(store.identity()).error(), not_enrolled);
  const protocol::proof::DeviceProofRequest request{
      device_id(), "GET", "/v1/x", "", protocol::Secret(), protocol::Secret("token"), nonce(), 1};
  EXPECT_EQ(run(store.sign(request)).error(), not_enrolled);
  EXPECT_EQ(run(store.record_enrollment(device_id())).error(), not_enrolled);
  EXPECT_TRUE(run(store.destroy()).has_value());

  std::ostringstream shown;
  shown << *keyboard_only;
  EXPECT_EQ(shown.str(), "KeyboardOnly");
}

}  // namespace
}  // namespace velunor::client::live

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/proof/headers.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/protocol/proof/percent.hpp"
#include "velunor/protocol/proof/signature.hpp"
#include "velunor/protocol/proof/target.hpp"

namespace velunor::protocol::proof {
namespace {

using generated::DeviceId;
using generated::DeviceKeyFingerprint;
using generated::DeviceProofNonce;
using generated::DeviceProofSignature;
using runtime::NativeText;

constexpr std::string_view kDeviceText = "0f8e6d2c-1b4a-4c3d-9e8f-7a6b5c4d3e2f";
constexpr std::string_view kFingerprintText = "kwu9xRtq7VwqVnj9bije56BeiktkPPwLRCfD77hsDZQ";
constexpr std::string_view kNonceText = "AAECAwQFBgcICQoLDA0ODw";
constexpr std::string_view kEmptyDigest = "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU";
constexpr std::string_view kTokenDigest = "kwu9xRtq7VwqVnj9bije56BeiktkPPwLRCfD77hsDZQ";  // of "secret-token"
constexpr std::string_view kBodyDigest = "bVu7oLkh2ykU7N-zTKvxTlxUNNPQrv140tYRt3T4qXs";   // of {"name":"Studio"}

DeviceProofRequest device_request() {
  return DeviceProofRequest{
      .subject = *DeviceId::make(NativeText::from_text(kDeviceText)),
      .method = "PATCH",
      .path = "/v1/devices/a%20b%2Fc",
      .query = "B=1&a=x%20y&b=2",
      .body = Secret(R"({"name":"Studio"})"),
      .bearer_token = Secret("secret-token"),
      .nonce = *DeviceProofNonce::make(NativeText::from_text(kNonceText)),
      .timestamp = 1714552200,
  };
}

// ---- Request target -----------------------------------------------------------

TEST(RequestTarget, EncodesSegmentsAndSortsTheQuery) {
  const std::string_view segments[] = {"v1", "devices", "a b/c"};
  const RequestTarget::QueryPair query[] = {{"b", "2"}, {"a", "x y"}, {"B", "1"}};
  auto target = RequestTarget::from_parts(segments, query);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->path(), "/v1/devices/a%20b%2Fc");
  EXPECT_EQ(target->query(), "B=1&a=x%20y&b=2");
  EXPECT_EQ(target->text(), "/v1/devices/a%20b%2Fc?B=1&a=x%20y&b=2");

  struct Case {
    std::vector<std::string_view> segments;
    std::string_view text;
  };
  const Case cases[] = {
      {{}, "/"},
      {{"v1", "..."}, "/v1/..."},
      {{"\xC3\xA9"}, "/%C3%A9"},
      {{"a+b", "~x_y-z.w"}, "/a%2Bb/~x_y-z.w"},
  };
  for (const auto& [parts, text] : cases) {
    SCOPED_TRACE(text);
    auto made = RequestTarget::from_parts(parts);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->text(), text);
  }
}

TEST(RequestTarget, RefusesEmptyAndDotSegmentsAndRepeatedNames) {
  struct Case {
    std::vector<std::string_view> segments;
    std::vector<RequestTarget::QueryPair> query;
    ProofError error;
  };
  const Case cases[] = {
      {{"v1", ""}, {}, ProofError::EmptySegment},
      {{"v1", ".."}, {}, ProofError::DotSegment},
      {{"."}, {}, ProofError::DotSegment},
      {{"v1"}, {{"a", "1"}, {"a", "2"}}, ProofError::RepeatedQueryName},
      {{"v1"}, {{"a b", "1"}, {"b", "2"}, {"a b", "3"}}, ProofError::RepeatedQueryName},
      {{"v1"}, {{"", "1"}}, ProofError::EmptyQueryName},
      // The segments are checked before the query.
      {{""}, {{"", "1"}}, ProofError::EmptySegment},
  };
  for (const auto& [segments, query, error] : cases) {
    auto made = RequestTarget::from_parts(segments, query);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), error);
  }
}

TEST(CanonicalQuery, SortsByEncodedNameBytes) {
  CanonicalQuery query;
  EXPECT_EQ(query.text(), "");
  ASSERT_TRUE(query.add("name", ""));
  EXPECT_EQ(query.text(), "name=");
  ASSERT_TRUE(query.add("names", "x"));
  ASSERT_TRUE(query.add("Name", "\xC3\xA9/"));
  EXPECT_EQ(query.text(), "Name=%C3%A9%2F&name=&names=x");
  EXPECT_EQ(query.add("name", "again"), std::unexpected(ProofError::RepeatedQueryName));
  EXPECT_EQ(percent::encode(" +/%"), "%20%2B%2F%25");
}

// ---- Proof texts ----------------------------------------------------------------

TEST(DeviceProofRequest, WritesTenLinesForADevice) {
  auto text = device_request().canonical_message();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(kDeviceProofLabel) + "\nPATCH\n/v1/devices/a%20b%2Fc\nB=1&a=x%20y&b=2\n" +
                       std::string(kBodyDigest) + "\n" + std::string(kTokenDigest) + "\ndevice-id\n" +
                       std::string(kDeviceText) + "\n1714552200\n" + std::string(kNonceText));
  EXPECT_EQ(std::ranges::count(*text, '\n'), 9);
}

TEST(DeviceProofRequest, NamesAKeyBeingEnrolledByItsFingerprint) {
  DeviceProofRequest request = device_request();
  request.subject = *DeviceKeyFingerprint::make(NativeText::from_text(kFingerprintText));
  request.method = "POST";
  request.path = "/v1/devices/enroll";
  request.query = "";
  request.body = Secret();
  request.timestamp = kLatestProofTimestamp;
  auto text = request.canonical_message();
  ASSERT_TRUE(text);
  // An empty query leaves an empty line; an empty body has the digest of no bytes.
  EXPECT_EQ(*text, std::string(kDeviceProofLabel) + "\nPOST\n/v1/devices/enroll\n\n" + std::string(kEmptyDigest) +
                       "\n" + std::string(kTokenDigest) + "\nkey-fingerprint\n" + std::string(kFingerprintText) +
                       "\n253402300799\n" + std::string(kNonceText));
  EXPECT_EQ(std::ranges::count(*text, '\n'), 9);
}

TEST(DeviceProofRequest, ChecksMethodThenTokenThenTimestamp) {
  struct Case {
    std::string method;
    std::string token;
    std::uint64_t timestamp;
    std::optional<ProofError> error;
  };
  const Case cases[] = {
      {"GET", "t", 0, std::nullopt},
      {std::string(16, 'X'), "t", 0, std::nullopt},
      {"get", "t", 0, ProofError::InvalidMethod},
      {"M-SEARCH", "t", 0, ProofError::InvalidMethod},
      {"", "t", 0, ProofError::InvalidMethod},
      {std::string(17, 'X'), "t", 0, ProofError::InvalidMethod},
      {"get", "=bad", kLatestProofTimestamp + 1, ProofError::InvalidMethod},
      {"GET", "=bad", kLatestProofTimestamp + 1, ProofError::InvalidBearerToken},
      {"GET", "", 0, ProofError::InvalidBearerToken},
      {"GET", "t", kLatestProofTimestamp + 1, ProofError::InvalidField},
  };
  for (const auto& [method, token, timestamp, error] : cases) {
    SCOPED_TRACE(method + " " + token + " " + std::to_string(timestamp));
    DeviceProofRequest request = device_request();
    request.method = method;
    request.bearer_token = Secret(token);
    request.timestamp = timestamp;
    auto text = request.canonical_message();
    if (error) {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error(), *error);
    } else {
      EXPECT_TRUE(text);
    }
  }
}

TEST(KeyboardProofRequest, WritesNineLinesAndChecksItsTexts) {
  KeyboardProofRequest request{
      .method = "GET",
      .path = "/v1/dictations/connect",
      .query = "",
      .body = Secret(),
      .key_fingerprint = std::string(kFingerprintText),
      .nonce = std::string(kNonceText),
      .timestamp = 1714552200,
  };
  auto text = request.canonical_message();
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, std::string(kKeyboardProofLabel) + "\nGET\n/v1/dictations/connect\n\n" + std::string(kEmptyDigest) +
                       "\nkeyboard-key\n" + std::string(kFingerprintText) + "\n1714552200\n" + std::string(kNonceText));
  EXPECT_EQ(std::ranges::count(*text, '\n'), 8);

  struct Case {
    std::string method, fingerprint, nonce;
    std::uint64_t timestamp;
    ProofError error;
  };
  const std::string fingerprint(kFingerprintText);
  const std::string nonce(kNonceText);
  const Case cases[] = {
      {"Get", "short", nonce, 0, ProofError::InvalidMethod},
      {"GET", fingerprint.substr(1), nonce, 0, ProofError::InvalidField},
      {"GET", fingerprint, nonce.substr(0, 21) + "R", 0, ProofError::InvalidField},
      {"GET", fingerprint, nonce, kLatestProofTimestamp + 1, ProofError::InvalidField},
  };
  for (const auto& [method, key, fresh, timestamp, error] : cases) {
    KeyboardProofRequest bad = request;
    bad.method = method;
    bad.key_fingerprint = key;
    bad.nonce = fresh;
    bad.timestamp = timestamp;
    EXPECT_EQ(bad.canonical_message(), std::unexpected(error));
  }
}

TEST(ProofLabels, HaveTheirFixedLengths) {
  EXPECT_EQ(kDeviceProofLabel.size(), 23u);
  EXPECT_EQ(kKeyboardProofLabel.size(), 25u);
}

// ---- Bearer tokens and headers -------------------------------------------------

TEST(BearerToken, IsReadFromAnAuthorizationValueInBearerForm) {
  struct Case {
    std::string authorization;
    bool accepted;
  };
  const Case cases[] = {
      {"Bearer abc.DEF_123-~+/", true},
      {"Bearer abc==", true},
      {"Bearer " + std::string(8185, 't'), true},
      {"Bearer " + std::string(8184, 't') + "=", true},
      {"Bearer " + std::string(8186, 't'), false},
      {"bearer abc", false},
      {"BEARER abc", false},
      {"Bearer  abc", false},
      {"Bearer ", false},
      {"Bearer =abc", false},
      {"Bearer ab=c", false},
      {"Bearer a b", false},
      {"Bearer ab\xC3\xA9", false},
      {"Basic abc", false},
  };
  for (const auto& [authorization, accepted] : cases) {
    SCOPED_TRACE(authorization.substr(0, 24));
    auto token = message::bearer_token_of_authorization(authorization);
    if (accepted) {
      ASSERT_TRUE(token);
      EXPECT_EQ("Bearer " + std::string(token->view()), authorization);
    } else {
      ASSERT_FALSE(token);
      EXPECT_EQ(token.error(), ProofError::InvalidBearerToken);
    }
  }
}

TEST(ProofHeaders, CarryTheTokenTheProofAndTheSubject) {
  const DeviceProofSignature signature = *DeviceProofSignature::make(NativeText::from_text(std::string(86, 'A')));
  const std::vector<headers::Header> expected{
      {"authorization", Secret("Bearer secret-token")}, {"x-velunor-device-timestamp", Secret("1714552200")},
      {"x-velunor-device-nonce", Secret(kNonceText)},   {"x-velunor-device-signature", Secret(std::string(86, 'A'))},
      {"x-velunor-device-id", Secret(kDeviceText)},
  };
  DeviceProofRequest request = device_request();
  EXPECT_EQ(headers::signed_request(request, signature), expected);
  request.subject = *DeviceKeyFingerprint::make(NativeText::from_text(kFingerprintText));
  auto enrolling = headers::signed_request(request, signature);
  ASSERT_EQ(enrolling.size(), 5u);
  EXPECT_EQ(enrolling[4], (headers::Header{"x-velunor-device-key-fingerprint", Secret(kFingerprintText)}));
  EXPECT_EQ(headers::bearer_only("secret-token"), (headers::Header{"authorization", Secret("Bearer secret-token")}));
}

TEST(ProofDebugForms, NeverShowTheTokenTheNonceOrTheSignature) {
  const DeviceProofRequest request = device_request();
  EXPECT_EQ(request.debug(),
            "DeviceProofRequest { subject: DeviceId { value: NativeText { units: [48, 102, 56, 101, 54, 100, 50, 99, "
            "45, 49, 98, 52, 97, 45, 52, 99, 51, 100, 45, 57, 101, 56, 102, 45, 55, 97, 54, 98, 53, 99, 52, 100, 51, "
            "101, 50, 102] } }, method: \"PATCH\", path: \"/v1/devices/a%20b%2Fc\", query: [REDACTED], body: "
            "[REDACTED], bearer_token: [REDACTED], nonce: [REDACTED], timestamp: 1714552200 }");
  const DeviceProofSignature signature = *DeviceProofSignature::make(NativeText::from_text(std::string(86, 'Q')));
  for (const auto& header : headers::signed_request(request, signature)) {
    EXPECT_EQ(header.debug().find(header.value.view()), std::string::npos) << header.debug();
    EXPECT_NE(header.debug().find("[REDACTED]"), std::string::npos);
  }
  KeyboardProofRequest keyboard;
  keyboard.nonce = kNonceText;
  keyboard.query = "q=private%20words";
  EXPECT_EQ(keyboard.debug().find(kNonceText), std::string::npos);
  // A query can carry user text, such as a dictionary search.
  EXPECT_EQ(keyboard.debug().find("private"), std::string::npos);
  EXPECT_NE(keyboard.debug().find("query: [REDACTED]"), std::string::npos);
}

// ---- Signature texts -------------------------------------------------------------

TEST(SignatureText, DecodesOnlyTheCanonicalFormOf64Bytes) {
  const std::string body(85, 'z');
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {body + "A", true},
      {body + "Q", true},
      {body + "g", true},
      {body + "w", true},
      {body + "B", false},
      {body + "x", false},
      {body.substr(1) + "A", false},
      {body + "AA", false},
      {body.substr(1) + "A=", false},
      {"+" + body.substr(1) + "A", false},
      {"/" + body.substr(1) + "A", false},
  };
  for (const auto& [text, accepted] : cases) {
    SCOPED_TRACE(text);
    auto bytes = signature::decode_signature_text(text);
    EXPECT_EQ(bytes.has_value(), accepted);
    if (!accepted) {
      EXPECT_EQ(bytes.error(), ProofError::InvalidSignature);
    }
  }
}

TEST(SignatureText, ConvertsToAndFromTheP1363Bytes) {
  const std::vector<std::uint8_t> zeros(64, 0);
  auto zero = signature::from_p1363(zeros);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->text(), std::string(86, 'A'));
  for (std::size_t size : {0u, 63u, 65u}) {
    SCOPED_TRACE(size);
    const std::vector<std::uint8_t> bytes(size, 0x5A);
    EXPECT_EQ(signature::from_p1363(bytes), std::unexpected(ProofError::InvalidSignature));
  }
  signature::P1363 counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 37 + 255);
  auto value = signature::from_p1363(counting);
  ASSERT_TRUE(value);
  EXPECT_EQ(signature::p1363_bytes(*value), counting);
  const DeviceProofSignature all_ones = *DeviceProofSignature::make(NativeText::from_text(std::string(85, '_') + "w"));
  signature::P1363 ones;
  ones.fill(0xFF);
  EXPECT_EQ(signature::p1363_bytes(all_ones), ones);
}

// ---- Signing with a P-256 key ---------------------------------------------------

struct OpenSslDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  void operator()(ECDSA_SIG* signature) const { ECDSA_SIG_free(signature); }
};
template <class T>
using Owned = std::unique_ptr<T, OpenSslDeleter>;

std::vector<std::uint8_t> der_from_p1363(std::span<const std::uint8_t> p1363) {
  Owned<ECDSA_SIG> parsed(ECDSA_SIG_new());
  ECDSA_SIG_set0(parsed.get(), BN_bin2bn(p1363.data(), 32, nullptr), BN_bin2bn(p1363.data() + 32, 32, nullptr));
  std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_ECDSA_SIG(parsed.get(), nullptr)));
  unsigned char* out = der.data();
  i2d_ECDSA_SIG(parsed.get(), &out);
  return der;
}

std::vector<std::uint8_t> p1363_from_der(std::span<const std::uint8_t> der) {
  const unsigned char* in = der.data();
  Owned<ECDSA_SIG> parsed(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size())));
  if (!parsed) return {};
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed.get(), &r, &s);
  std::vector<std::uint8_t> out(64);
  BN_bn2binpad(r, out.data(), 32);
  BN_bn2binpad(s, out.data() + 32, 32);
  return out;
}

// A device key in software: signs with ECDSA P-256 over SHA-256.
class SoftwareSigner final : public DeviceProofSigner<std::string> {
 public:
  SoftwareSigner() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {}

  std::expected<std::vector<std::uint8_t>, std::string> sign_proof_message(
      std::span<const std::uint8_t> message) override {
    signed_messages.emplace_back(message.begin(), message.end());
    Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
    std::size_t size = 0;
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), nullptr, &size, message.data(), message.size()) != 1) {
      return std::unexpected("sign init");
    }
    std::vector<std::uint8_t> der(size);
    if (EVP_DigestSign(context.get(), der.data(), &size, message.data(), message.size()) != 1) {
      return std::unexpected("sign");
    }
    der.resize(size);
    return p1363_from_der(der);
  }

  // The public half alone, as a device record would hold it.
  Owned<EVP_PKEY> public_key() const {
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key_.get(), &der);
    const unsigned char* in = der;
    Owned<EVP_PKEY> out(d2i_PUBKEY(nullptr, &in, size));
    OPENSSL_free(der);
    return out;
  }

  std::vector<std::vector<std::uint8_t>> signed_messages;

 private:
  Owned<EVP_PKEY> key_;
};

bool verifies(EVP_PKEY* public_key, std::span<const std::uint8_t> message, const signature::P1363& p1363) {
  const std::vector<std::uint8_t> der = der_from_p1363(p1363);
  Owned<EVP_MD_CTX> context(EVP_MD_CTX_new());
  return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, public_key) == 1 &&
         EVP_DigestVerify(context.get(), der.data(), der.size(), message.data(), message.size()) == 1;
}

TEST(DeviceProofSigning, AProofVerifiesAgainstThePublicKeyAndNothingElse) {
  SoftwareSigner signer;
  const DeviceProofRequest request = device_request();
  auto signature_value = request.signature(signer);
  ASSERT_TRUE(signature_value);
  auto bytes = signature::p1363_bytes(*signature_value);
  ASSERT_TRUE(bytes);

  // The signer saw exactly the bytes of the proof text.
  const std::string text = *request.canonical_message();
  ASSERT_EQ(signer.signed_messages.size(), 1u);
  std::vector<std::uint8_t> message(text.begin(), text.end());
  EXPECT_EQ(signer.signed_messages[0], message);

  const Owned<EVP_PKEY> public_key = signer.public_key();
  ASSERT_TRUE(public_key);
  EXPECT_TRUE(verifies(public_key.get(), message, *bytes));
  message[message.size() / 2] ^= 0x01;
  EXPECT_FALSE(verifies(public_key.get(), message, *bytes));
  message[message.size() / 2] ^= 0x01;
  auto tampered = *bytes;
  tampered[5] ^= 0x80;
  EXPECT_FALSE(verifies(public_key.get(), message, tampered));
}

class FixedSigner final : public DeviceProofSigner<int> {
 public:
  explicit FixedSigner(std::expected<std::vector<std::uint8_t>, int> answer) : answer_(std::move(answer)) {}
  std::expected<std::vector<std::uint8_t>, int> sign_proof_message(std::span<const std::uint8_t>) override {
    ++calls;
    return answer_;
  }
  int calls = 0;

 private:
  std::expected<std::vector<std::uint8_t>, int> answer_;
};

TEST(DeviceProofSigning, ReportsProofErrorsAndTheSignersOwnFailure) {
  FixedSigner refusing(std::unexpected(42));
  auto refused = device_request().signature(refusing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (SigningError<int>(std::in_place_index<1>, 42)));

  FixedSigner short_answer(std::vector<std::uint8_t>(63, 1));
  auto short_signature = device_request().signature(short_answer);
  ASSERT_FALSE(short_signature);
  EXPECT_EQ(short_signature.error(), (SigningError<int>(std::in_place_index<0>, ProofError::InvalidSignature)));

  // A proof that cannot be written is never handed to the signer.
  FixedSigner unused(std::vector<std::uint8_t>(64, 0));
  DeviceProofRequest bad = device_request();
  bad.method = "patch";
  auto unsigned_proof = bad.signature(unused);
  ASSERT_FALSE(unsigned_proof);
  EXPECT_EQ(unsigned_proof.error(), (SigningError<int>(std::in_place_index<0>, ProofError::InvalidMethod)));
  EXPECT_EQ(unused.calls, 0);
}

}  // namespace
}  // namespace velunor::protocol::proof

#include "velunor/protocol/proof/message.hpp"

#include <algorithm>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/codec.hpp"
#include "json/debug_form.hpp"

namespace velunor::protocol::proof {
namespace {

constexpr std::size_t kMaxBearerTokenBytes = 8185;
constexpr std::size_t kMaxMethodLength = 16;
constexpr std::string_view kBearerPrefix = "Bearer ";

bool is_method(std::string_view method) noexcept {
  return !method.empty() && method.size() <= kMaxMethodLength &&
         std::ranges::all_of(method, [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool token_character(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '+' || c == '/';
}

// The lines both proofs open with: label, method, path, query, body digest.
std::string opening(std::string_view label, std::string_view method, std::string_view path, std::string_view query,
                    std::string_view body) {
  std::string out;
  for (std::string_view line : {label, method, path, query}) {
    out += line;
    out.push_back('\n');
  }
  out += json::canonical::sha256_base64url(body);
  return out;
}

void append_line(std::string& out, std::string_view line) {
  out.push_back('\n');
  out += line;
}

std::string quoted(std::string_view text) {
  std::string out;
  json::debug_form::append_quoted(out, text);
  return out;
}

}  // namespace

namespace message {

bool is_bearer_token(std::string_view token) noexcept {
  if (token.empty() || token.size() > kMaxBearerTokenBytes) return false;
  const std::size_t padding = token.find('=');
  const std::string_view run = token.substr(0, padding);
  if (run.empty() || !std::ranges::all_of(run, token_character)) return false;
  return padding == std::string_view::npos || token.find_first_not_of('=', padding) == std::string_view::npos;
}

std::expected<Secret, ProofError> bearer_token_of_authorization(std::string_view authorization) {
  if (!authorization.starts_with(kBearerPrefix)) return std::unexpected(ProofError::InvalidBearerToken);
  const std::string_view token = authorization.substr(kBearerPrefix.size());
  if (!is_bearer_token(token)) return std::unexpected(ProofError::InvalidBearerToken);
  return Secret(token);
}

}  // namespace message

std::expected<std::string, ProofError> DeviceProofRequest::canonical_message() const {
  if (!is_method(method)) return std::unexpected(ProofError::InvalidMethod);
  if (!message::is_bearer_token(bearer_token.view())) return std::unexpected(ProofError::InvalidBearerToken);
  if (timestamp > kLatestProofTimestamp) return std::unexpected(ProofError::InvalidField);
  std::string out = opening(kDeviceProofLabel, method, path, query, body.view());
  append_line(out, json::canonical::sha256_base64url(bearer_token.view()));
  if (const auto* device = std::get_if<generated::DeviceId>(&subject)) {
    append_line(out, "device-id");
    append_line(out, device->text());
  } else {
    append_line(out, "key-fingerprint");
    append_line(out, std::get<generated::DeviceKeyFingerprint>(subject).text());
  }
  append_line(out, std::to_string(timestamp));
  append_line(out, nonce.text());
  return out;
}

std::string DeviceProofRequest::debug() const {
  const std::string subject_form = std::visit([](const auto& held) { return runtime::codec::debug(held); }, subject);
  return runtime::codec::debug_record("DeviceProofRequest", {
                                                                {"subject", subject_form},
                                                                {"method", quoted(method)},
                                                                {"path", quoted(path)},
                                                                {"query", runtime::codec::redacted()},
                                                                {"body", runtime::codec::redacted()},
                                                                {"bearer_token", runtime::codec::redacted()},
                                                                {"nonce", runtime::codec::redacted()},
                                                                {"timestamp", std::to_string(timestamp)},
                                                            });
}

std::expected<std::string, ProofError> KeyboardProofRequest::canonical_message() const {
  if (!is_method(method)) return std::unexpected(ProofError::InvalidMethod);
  const bool fields_valid = generated::DeviceKeyFingerprint::make(runtime::NativeText::from_text(key_fingerprint)) &&
                            generated::DeviceProofNonce::make(runtime::NativeText::from_text(nonce)) &&
                            timestamp <= kLatestProofTimestamp;
  if (!fields_valid) return std::unexpected(ProofError::InvalidField);
  std::string out = opening(kKeyboardProofLabel, method, path, query, body.view());
  append_line(out, "keyboard-key");
  append_line(out, key_fingerprint);
  append_line(out, std::to_string(timestamp));
  append_line(out, nonce);
  return out;
}

std::string KeyboardProofRequest::debug() const {
  return runtime::codec::debug_record("KeyboardProofRequest", {
                                                                  {"method", quoted(method)},
                                                                  {"path", quoted(path)},
                                                                  {"query", runtime::codec::redacted()},
                                                                  {"body", runtime::codec::redacted()},
                                                                  {"key_fingerprint", quoted(key_fingerprint)},
                                                                  {"nonce", runtime::codec::redacted()},
                                                                  {"timestamp", std::to_string(timestamp)},
                                                              });
}

}  // namespace velunor::protocol::proof

#include "velunor/service/api/sign_in_endpoints.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/proof/message.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/wire.hpp"

namespace velunor::service::api::sign_in_endpoints {
namespace {

using identity::SignInRefusal;
using protocol::json::JsonValue;

// The body's string members, exactly `keys` and nothing else.
template <std::size_t N>
std::expected<std::array<std::string, N>, http::HttpAnswer> members(std::string_view body,
                                                                    const std::array<std::string_view, N>& keys) {
  auto value = protocol::json::scanner::parse(body);
  if (!value || value->if_object() == nullptr) return std::unexpected(refusal::validation_failed("body", "type"));
  for (const auto& entry : *value->if_object()) {
    if (std::ranges::find(keys, std::string_view(entry.key())) == keys.end()) {
      return std::unexpected(refusal::validation_failed("body", "format"));
    }
  }
  std::array<std::string, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    const auto* member = value->get(keys[i]);
    if (member == nullptr) return std::unexpected(refusal::validation_failed(keys[i], "required"));
    if (member->if_string() == nullptr || !member->is_well_formed_text()) {
      return std::unexpected(refusal::validation_failed(keys[i], "type"));
    }
    out[i] = *member->text();
  }
  return out;
}

http::HttpAnswer refused(SignInRefusal refusal, std::string_view field) {
  switch (refusal) {
    case SignInRefusal::invalidInput:
      return refusal::validation_failed(field, "format");
    case SignInRefusal::codeExpired:
    case SignInRefusal::expiredToken:
      return refusal::unauthenticated("expiredCredentials");
    case SignInRefusal::locked:
      return {429,
              protocol::json::canonical::serialize(JsonValue::ordered({{"_tag", JsonValue::string("RateLimited")}}))};
    case SignInRefusal::unavailable:
      return refusal::service_unavailable("databaseUnavailable");
    default:
      return refusal::unauthenticated("invalidCredentials");
  }
}

http::HttpAnswer refused(const identity::SignInRefused& refusal, std::string_view field) {
  if (refusal.reason != SignInRefusal::limited && refusal.reason != SignInRefusal::locked) {
    return refused(refusal.reason, field);
  }
  return refusal::rate_limited(refusal.retry_after_ms);
}

http::HttpAnswer signed_in(const identity::SignedIn& tokens) {
  auto body = protocol::json::canonical::serialize(JsonValue::ordered({
      {"userId", JsonValue::string(tokens.user_id)},
      {"accessToken", JsonValue::string(tokens.access_token.view())},
      {"refreshToken", JsonValue::string(tokens.refresh_token.view())},
      {"expiresAt", JsonValue::string(wire::timestamp(tokens.access_expires_at))},
  }));
  return {200, std::move(body)};
}

// Whether the request comes from the account the service runs as. The
// code is shown on that account's desktop, so nobody else may ask for one
// (it would show them nothing, and show the owner a code they did not ask
// for) or try one.
bool from_owner(const http::HttpRequest& request) { return request.peer_user == ::geteuid(); }

// Asking for a code and trying one are for the owner alone.
bool owners_only(const http::HttpRequest& request) {
  return request.path == "/auth/email-code" || request.path == "/auth/verify";
}

}  // namespace

http::Admission admit(const http::HttpRequest& head) {
  if (from_owner(head)) return {std::nullopt, true};
  if (owners_only(head)) return {refusal::forbidden("notPermitted"), false};
  return {};
}

http::HttpAnswer answer(Services& services, const http::HttpRequest& request) {
  if (request.method != "POST") return {404, {}};
  if (owners_only(request) && !from_owner(request)) return refusal::forbidden("notPermitted");
  if (request.path == "/auth/email-code") {
    auto given = members<1>(request.body, {"email"});
    if (!given) return given.error();
    auto attempt = services.sign_in.request_code((*given)[0]);
    if (!attempt) return refused(attempt.error(), "email");
    return {200,
            protocol::json::canonical::serialize(JsonValue::ordered({
                {"attemptId", JsonValue::string(*attempt)},
                {"expiresAt", JsonValue::string(wire::timestamp(services.clock() + identity::SignIn::kCodeLifetime))},
            }))};
  }
  if (request.path == "/auth/verify") {
    auto given = members<2>(request.body, {"attemptId", "code"});
    if (!given) return given.error();
    auto tokens = services.sign_in.verify((*given)[0], (*given)[1]);
    if (!tokens) return refused(tokens.error(), "code");
    return signed_in(*tokens);
  }
  if (request.path == "/auth/token") {
    auto given = members<1>(request.body, {"refreshToken"});
    if (!given) return given.error();
    auto tokens = services.sign_in.refresh((*given)[0]);
    protocol::wipe((*given)[0]);
    if (!tokens) return refused(tokens.error(), "refreshToken");
    return signed_in(*tokens);
  }
  if (request.path == "/auth/sign-out") {
    const auto* authorization = request.header("authorization");
    if (authorization == nullptr) return refusal::unauthenticated("missingCredentials");
    auto token = protocol::proof::message::bearer_token_of_authorization(authorization->view());
    if (!token) return refusal::unauthenticated("invalidCredentials");
    auto ended = services.sign_in.sign_out(token->view());
    if (!ended) return refused(ended.error(), "authorization");
    return {204, {}};
  }
  return {404, {}};
}

}  // namespace velunor::service::api::sign_in_endpoints

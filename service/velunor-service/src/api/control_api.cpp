#include "velunor/service/api/control_api.hpp"

#include <exception>
#include <functional>

#include "velunor/protocol/proof/message.hpp"
#include "velunor/service/api/handlers.hpp"
#include "velunor/service/api/refusal.hpp"
#include "velunor/service/api/sign_in_endpoints.hpp"
#include "velunor/service/identity/random.hpp"
#include "velunor/service/store/deletions.hpp"

namespace velunor::service::api {
namespace {

using protocol::endpoints::EndpointAuthorization;

constexpr std::size_t kDefaultBodyLimit = 64 * 1024;
constexpr std::string_view kAuthPrefix = "/auth/";

http::HttpAnswer not_routed() { return {404, {}}; }

}  // namespace

std::size_t ControlApi::body_limit(Operation operation) noexcept {
  switch (operation) {
    case Operation::UpdatePreferences:
      return 128 * 1024;
    // An example of 8,000 characters, each written as a pair of escaped
    // surrogates, takes 96,000 bytes.
    case Operation::ReadTemplateExample:
      return 128 * 1024;
    case Operation::ApplyPreferenceIntent:
      return 4 * 1024;
    case Operation::SaveTemplates:
    case Operation::SubmitProblemReport:
      return 256 * 1024;
    case Operation::SubmitReliabilityEvents:
    case Operation::SubmitDictationTraces:
      return 1024 * 1024;
    default:
      return kDefaultBodyLimit;
  }
}

http::RouteFacts ControlApi::facts(std::string_view method, std::string_view path) const {
  if (path.starts_with(kAuthPrefix)) return {sign_in_endpoints::kBodyLimit, std::string(path), std::nullopt};
  const auto route = match_route(method, path);
  if (!route) return {kDefaultBodyLimit, "(no route)", not_routed()};
  const auto& descriptor = protocol::endpoints::descriptor(route->operation);
  if (handlers::handler_for(route->operation) == nullptr || descriptor.authorization == EndpointAuthorization::Public ||
      descriptor.authorization == EndpointAuthorization::WebhookSignature) {
    return {kDefaultBodyLimit, std::string(operation_name(route->operation)), not_routed()};
  }
  return {body_limit(route->operation), std::string(operation_name(route->operation)), std::nullopt};
}

http::HttpAnswer ControlApi::too_large(std::size_t limit) const { return refusal::request_too_large(limit); }

http::HttpAnswer ControlApi::unreadable() const { return refusal::validation_failed("request", "format"); }

http::HttpAnswer ControlApi::overloaded() const { return refusal::server_overloaded(1000); }

http::Admission ControlApi::admit(const http::HttpRequest& head) {
  try {
    if (head.path.starts_with(kAuthPrefix)) return sign_in_endpoints::admit(head);
    const auto route = match_route(head.method, head.path);
    if (!route) return {not_routed(), false};
    const auto& descriptor = protocol::endpoints::descriptor(route->operation);
    if (handlers::handler_for(route->operation) == nullptr ||
        descriptor.authorization == EndpointAuthorization::Public ||
        descriptor.authorization == EndpointAuthorization::WebhookSignature) {
      return {not_routed(), false};
    }
    std::optional<protocol::Secret> token;
    auto principal = bearer(head, token, descriptor.authorization);
    if (!principal) return {std::move(principal.error()), false};
    return {std::nullopt, true};
  } catch (const std::exception& fault) {
    services_.log.error(std::string("a request failed inside the service: ") + fault.what());
    return {refusal::internal_error(), false};
  }
}

http::HttpAnswer ControlApi::answer(const http::HttpRequest& request) {
  try {
    if (request.path.starts_with(kAuthPrefix)) return sign_in_endpoints::answer(services_, request);
    auto route = match_route(request.method, request.path);
    if (!route) return not_routed();
    return control(request, std::move(*route));
  } catch (const std::exception& fault) {
    services_.log.error(std::string("a request failed inside the service: ") + fault.what());
    return refusal::internal_error();
  }
}

http::HttpAnswer ControlApi::control(const http::HttpRequest& request, RouteMatch route) {
  const auto handler = handlers::handler_for(route.operation);
  const auto& descriptor = protocol::endpoints::descriptor(route.operation);
  if (handler == nullptr || descriptor.authorization == EndpointAuthorization::Public ||
      descriptor.authorization == EndpointAuthorization::WebhookSignature) {
    return not_routed();
  }
  return authorised(request, std::move(route), [&](Call& call) { return handler(services_, call); });
}

http::UpgradeAnswer ControlApi::upgrade(const http::HttpRequest& request) {
  try {
    auto route = match_route(request.method, request.path);
    if (!route || route->operation != Operation::ConnectDictation || services_.live == nullptr) {
      return {not_routed(), nullptr};
    }
    http::UpgradeAnswer upgrade;
    // A keyboard signs with its own key and holds no bearer token.
    if (request.count("authorization") == 0 && identity::DeviceProofCheck::carries_keyboard_proof(request)) {
      auto device = services_.proofs.keyboard(request);
      if (!device) {
        return {handlers::proof_failed(services_, device.error()), nullptr};
      }
      if (auto refused = deletion_pending(route->operation, device->user_id)) return {std::move(*refused), nullptr};
      upgrade.session = services_.live->open(device->user_id, device->device_id);
      return upgrade;
    }
    upgrade.refusal = authorised(request, std::move(*route), [&](Call& call) {
      upgrade.session = services_.live->open(call.user_id, call.device_id.value_or(""));
      return http::HttpAnswer{101, {}};
    });
    return upgrade;
  } catch (const std::exception& fault) {
    services_.log.error(std::string("an upgrade failed inside the service: ") + fault.what());
    return {refusal::internal_error(), nullptr};
  }
}

std::expected<identity::Principal, http::HttpAnswer> ControlApi::bearer(const http::HttpRequest& request,
                                                                        std::optional<protocol::Secret>& token,
                                                                        EndpointAuthorization operation_authorization) {
  const protocol::Secret* authorization = request.header("authorization");
  if (authorization == nullptr) {
    return std::unexpected(
        refusal::unauthenticated(request.count("authorization") == 0 ? "missingCredentials" : "invalidCredentials"));
  }
  auto given = protocol::proof::message::bearer_token_of_authorization(authorization->view());
  if (!given) {
    const auto text = authorization->view();
    const auto space = text.find(' ');
    const bool other_scheme = space != std::string_view::npos && text.substr(0, space) != "Bearer";
    return std::unexpected(refusal::unauthenticated(other_scheme ? "unsupportedTokenType" : "invalidCredentials"));
  }
  token = std::move(*given);
  auto user = services_.sign_in.authenticate(token->view());
  // The account is gone, but its deletion's end is still for this token to
  // read: a principal of no user, which only that status answers.
  if (!user && user.error() == identity::SignInRefusal::invalidToken &&
      operation_authorization == EndpointAuthorization::PendingDeletionPrincipal) {
    auto ended =
        store::deletions::ended_for_reader(services_.db, identity::random::digest(token->view()), services_.clock());
    if (!ended) return std::unexpected(refusal::service_unavailable("databaseUnavailable"));
    if (*ended) return identity::Principal{};
  }
  if (!user) {
    switch (user.error()) {
      case identity::SignInRefusal::expiredToken:
        return std::unexpected(refusal::unauthenticated("expiredCredentials"));
      case identity::SignInRefusal::unavailable:
        return std::unexpected(refusal::service_unavailable("databaseUnavailable"));
      default:
        return std::unexpected(refusal::unauthenticated("invalidCredentials"));
    }
  }
  return std::move(*user);
}

http::HttpAnswer ControlApi::authorised(const http::HttpRequest& request, RouteMatch route,
                                        const std::function<http::HttpAnswer(Call&)>& then) {
  const auto& descriptor = protocol::endpoints::descriptor(route.operation);
  std::optional<protocol::Secret> token;
  auto user = bearer(request, token, descriptor.authorization);
  if (!user) return std::move(user.error());
  auto query = QueryPairs::parse(request.query);
  if (!query) return refusal::validation_failed("query", "format");
  Call call{request,      std::move(route), std::move(*query),       std::move(user->user_id),
            std::nullopt, *token,           std::move(user->sign_in)};
  if (descriptor.authorization == EndpointAuthorization::PrincipalAndDevice) {
    auto device = services_.proofs.device(request, *token, call.user_id, call.sign_in);
    if (!device) {
      return handlers::proof_failed(services_, device.error());
    }
    call.device_id = std::move(*device);
  }
  if (auto refused = deletion_pending(call.route.operation, call.user_id)) return std::move(*refused);
  auto answer = then(call);
  answer.authenticated = true;
  return answer;
}

std::optional<http::HttpAnswer> ControlApi::deletion_pending(Operation operation, std::string_view user_id) {
  // A second request for the deletion is answered by its handler, as a
  // conflict.
  if (protocol::endpoints::descriptor(operation).authorization == EndpointAuthorization::PendingDeletionPrincipal ||
      operation == Operation::RequestAccountDeletion) {
    return std::nullopt;
  }
  auto pending = store::deletions::of_user(services_.db, user_id);
  if (!pending) return handlers::store_failed(services_, pending.error());
  if (*pending) return refusal::forbidden("accountDeletionPending");
  return std::nullopt;
}

}  // namespace velunor::service::api

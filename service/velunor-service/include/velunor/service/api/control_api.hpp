#pragma once

#include <functional>

#include "velunor/service/api/services.hpp"
#include "velunor/service/http/message.hpp"
#include "velunor/service/http/websocket.hpp"

namespace velunor::service::api {

// The service's answer to every request: the local sign-in under "/auth/",
// the control operations of the endpoint catalogue, each after its bearer
// token and device proof are checked. A refusal is always the protocol's
// error body; a fault inside is InternalError, logged without the request's
// contents.
class ControlApi final : public http::RequestHandler {
 public:
  explicit ControlApi(Services services) : services_(std::move(services)) {}

  http::RouteFacts facts(std::string_view method, std::string_view path) const override;
  http::HttpAnswer too_large(std::size_t limit) const override;
  http::HttpAnswer unreadable() const override;
  http::HttpAnswer overloaded() const override;
  // The bearer token is checked from the head: a body is read only for a
  // token that holds (or for the sign-in's own small bodies).
  http::Admission admit(const http::HttpRequest& head) override;
  http::HttpAnswer answer(const http::HttpRequest& request) override;
  // The live dictation channel, after the same checks as its operation's.
  http::UpgradeAnswer upgrade(const http::HttpRequest& request) override;

  // The largest body an operation accepts.
  static std::size_t body_limit(Operation operation) noexcept;

 private:
  http::HttpAnswer control(const http::HttpRequest& request, RouteMatch route);
  // The user and sign-in of the request's bearer token, or its refusal.
  // Where the operation is the deletion's status, a token of an account
  // since removed whose deletion's end it has not read is a principal of no
  // user.
  std::expected<identity::Principal, http::HttpAnswer> bearer(
      const http::HttpRequest& request, std::optional<protocol::Secret>& token,
      protocol::endpoints::EndpointAuthorization operation_authorization);
  // `then` with the call once the bearer token (and the device proof,
  // where the operation asks for one) holds; the refusal otherwise.
  http::HttpAnswer authorised(const http::HttpRequest& request, RouteMatch route,
                              const std::function<http::HttpAnswer(Call&)>& then);
  // The refusal of every operation but the deletion's own while the user's
  // account deletion is pending.
  std::optional<http::HttpAnswer> deletion_pending(Operation operation, std::string_view user_id);
  Services services_;
};

}  // namespace velunor::service::api

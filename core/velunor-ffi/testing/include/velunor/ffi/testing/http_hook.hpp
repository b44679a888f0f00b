#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/oneshot.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/signed_request.hpp"
#include "velunor/ffi/generated/http_hook.hpp"
#include "velunor/ffi/harness/hook_objects.hpp"
#include "velunor/ffi/ports/answer.hpp"

// A test core's transport: every request goes to the harness's hook, which
// answers it itself, fails it, or forwards it to the real transport.
namespace velunor::ffi::testing {

using HookAnswer = std::expected<harness::HttpAnswer, client::error::ClientError>;

// One hooked request: a private copy of the signed request (bearer token and
// proof included), with the real transport to send it on. Its debug form
// names the headers, never their values.
class HookedRequest final : public harness::HttpRequestObject {
 public:
  HookedRequest(client::SignedRequest request, std::shared_ptr<const client::http::HttpTransport> real,
                std::weak_ptr<async::CoreRuntime> runtime)
      : request_(std::move(request)), real_(std::move(real)), runtime_(std::move(runtime)) {}

  std::string method() override { return request_.method; }
  std::string path() override { return request_.path; }
  std::string target() override;
  // The value stored under `name` with its ASCII letters lowered.
  std::optional<std::string> header(std::string name) override;
  std::vector<std::uint8_t> body() override;
  // Sends a fresh copy through the real transport as a task on the core's
  // runtime; Cancelled once its shutdown began. Never answers the reply.
  AsyncWork<HookAnswer> forward() override;

  // HttpRequest { method: "GET", target: "/v1/x", headers: ["authorization": [REDACTED]], body: [REDACTED 0 bytes] }
  friend std::ostream& operator<<(std::ostream& out, const HookedRequest& request);

 private:
  const client::SignedRequest request_;
  const std::shared_ptr<const client::http::HttpTransport> real_;
  const std::weak_ptr<async::CoreRuntime> runtime_;
};

// The reply slot of one hooked request: the first answer reaches the waiting
// transport, later ones and those after it stopped waiting are dropped.
class HookedReply final : public generated::HttpReply {
 public:
  explicit HookedReply(async::oneshot::Sender<HookAnswer> sender) : answer_(std::move(sender)) {}

  void finish(const harness::HttpAnswer& answer) override;
  void fail(const client::error::TransportFailure& failure) override;
  void fail_protocol_violation() override;
  bool is_cancelled() override { return answer_.is_cancelled(); }
  // Takes no answer any more: the hook failed to take the request.
  void close() { answer_.close(); }

 private:
  ports::Answer<HookAnswer> answer_;
};

// The transport a test block's hook puts in front of the real one. The hook
// is called on the core thread that runs the request and must return at once;
// the answer may come later from any thread. Like the real transport it holds
// each request to the request's own deadline, here on the core's client clock,
// so that a test clock decides when an unanswered request gives up.
class HookTransport final : public client::http::HttpTransport {
 public:
  HookTransport(std::shared_ptr<generated::HttpTransportHook> hook,
                std::shared_ptr<const client::http::HttpTransport> real, std::shared_ptr<async::ClientClock> clock,
                std::weak_ptr<async::CoreRuntime> runtime)
      : hook_(std::move(hook)), real_(std::move(real)), clock_(std::move(clock)), runtime_(std::move(runtime)) {}

  // A hook that fails to take the request, or a reply released unanswered,
  // is an unreachable server: Transport(unavailable). The deadline passing
  // first is Transport(timeout), and the reply takes no answer any more.
  boost::asio::awaitable<client::http::SendResult> send(client::SignedRequest request) const override;

  // "HookTransport"
  friend std::ostream& operator<<(std::ostream& out, const HookTransport& transport);

 private:
  std::shared_ptr<generated::HttpTransportHook> hook_;
  std::shared_ptr<const client::http::HttpTransport> real_;
  std::shared_ptr<async::ClientClock> clock_;
  std::weak_ptr<async::CoreRuntime> runtime_;
};

}  // namespace velunor::ffi::testing

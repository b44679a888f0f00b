#include "velunor/ffi/testing/http_hook.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

#include "velunor/async/race.hpp"
#include "velunor/ffi/handles/handle_call.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::testing {

namespace {

namespace asio = boost::asio;
using client::error::ClientError;
using client::error::TransportFailure;

ClientError unavailable() { return ClientError::transport(TransportFailure::unavailable); }

asio::awaitable<handles::ClientResult<harness::HttpAnswer>> forwarded(
    std::shared_ptr<const client::http::HttpTransport> real, client::SignedRequest request) {
  auto sending = real->send(std::move(request));
  auto answer = co_await std::move(sending);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return harness::HttpAnswer{answer->status, std::vector<std::uint8_t>(answer->body.begin(), answer->body.end())};
}

asio::awaitable<HookAnswer> cancelled_answer() { co_return std::unexpected(ClientError::cancelled()); }

// The shell's reason, on one line of its own: a harness that fails to take a
// request is a broken test, which the core survives.
void report_refused(std::string_view reason) {
  std::fprintf(stderr, "velunor: the HTTP hook did not take a request: %.*s\n", static_cast<int>(reason.size()),
               reason.data());
  std::fflush(stderr);
}

// Hands the hook the request and a new reply, and waits for the reply's
// answer. The core lets its own reference to the reply go before it waits,
// so that the shell's release alone ends the request; when the wait is
// abandoned the reply takes no answer any more.
asio::awaitable<client::http::SendResult> asked(std::shared_ptr<generated::HttpTransportHook> hook,
                                                std::shared_ptr<HookedRequest> request) {
  auto [sender, receiver] = async::oneshot::channel<HookAnswer>();
  {
    auto reply = std::make_shared<HookedReply>(std::move(sender));
    auto taken = hook->send(request, reply);
    if (!taken) {
      reply->close();
      const auto* failure = std::get_if<generated::PortFailure::Unexpected>(&taken.error().value);
      report_refused(failure != nullptr ? std::string_view(failure->reason) : std::string_view("no reason"));
      co_return std::unexpected(unavailable());
    }
  }
  request.reset();
  auto delivered = co_await receiver.receive();
  if (!delivered) co_return std::unexpected(unavailable());
  if (!*delivered) co_return std::unexpected(std::move(delivered->error()));
  auto& answer = **delivered;
  co_return client::http::HttpResponse{answer.status, std::string(answer.body.begin(), answer.body.end()), {}};
}

}  // namespace

std::string HookedRequest::target() {
  if (request_.query.empty()) return request_.path;
  return request_.path + "?" + request_.query;
}

std::optional<std::string> HookedRequest::header(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto found = request_.headers.find(name);
  if (found == request_.headers.end()) return std::nullopt;
  return std::string(found->second.view());
}

std::vector<std::uint8_t> HookedRequest::body() {
  const auto bytes = request_.body.bytes();
  return {bytes.begin(), bytes.end()};
}

AsyncWork<HookAnswer> HookedRequest::forward() {
  const auto runtime = runtime_.lock();
  if (!runtime) return {handles::detail::waiting_runtime(), cancelled_answer()};
  return handles::handle_call(runtime, forwarded(real_, request_));
}

std::ostream& operator<<(std::ostream& out, const HookedRequest& request) {
  out << "HttpRequest { method: \"" << request.request_.method << "\", target: \"" << request.request_.path;
  if (!request.request_.query.empty()) out << '?' << request.request_.query;
  out << "\", headers: [";
  bool first = true;
  for (const auto& [name, value] : request.request_.headers) {
    out << (first ? "" : ", ") << '"' << name << "\": " << value;
    first = false;
  }
  return out << "], body: [REDACTED " << request.request_.body.size() << " bytes] }";
}

void HookedReply::finish(const harness::HttpAnswer& answer) { answer_.send(answer); }

void HookedReply::fail(const TransportFailure& failure) {
  answer_.send(std::unexpected(ClientError::transport(failure)));
}

void HookedReply::fail_protocol_violation() { answer_.send(std::unexpected(ClientError::protocol_violation())); }

asio::awaitable<client::http::SendResult> HookTransport::send(client::SignedRequest request) const {
  const auto deadline = request.deadline;
  // The deadline's sleep is registered first: a harness that has seen its
  // request knows the deadline already waits on the clock.
  auto racing = async::race(clock_->sleep(deadline),
                            asked(hook_, std::make_shared<HookedRequest>(std::move(request), real_, runtime_)));
  auto outcome = co_await std::move(racing);
  if (outcome.index() == 0) co_return std::unexpected(ClientError::transport(TransportFailure::timeout));
  co_return std::move(std::get<1>(outcome));
}

std::ostream& operator<<(std::ostream& out, const HookTransport&) { return out << "HookTransport"; }

}  // namespace velunor::ffi::testing

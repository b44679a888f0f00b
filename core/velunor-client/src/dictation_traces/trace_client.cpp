#include "velunor/client/dictation_traces/trace_client.hpp"

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/live/hello.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/client/request_body/validated.hpp"
#include "velunor/client/upload_queue/device_lookup.hpp"

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::client::dictation_traces {

namespace {

namespace asio = boost::asio;
namespace generated = protocol::generated;
using error::ClientError;
using operations::ControlOperation;

}  // namespace

DictationTraceClient::DictationTraceClient(std::shared_ptr<const control::ControlClient> control,
                                           std::optional<credentials::DeviceCredentials> credentials)
    : control_(std::move(control)), credentials_(std::move(credentials)) {}

DictationTraceClient DictationTraceClient::keyboard(std::shared_ptr<const control::ControlClient> control,
                                                    std::shared_ptr<const live::KeyboardRequestSigner> signer) {
  DictationTraceClient client(std::move(control), std::nullopt);
  client.keyboard_ = std::move(signer);
  return client;
}

asio::awaitable<TraceSubmitResult> DictationTraceClient::submit(std::vector<generated::DictationTrace> traces) {
  return send(std::move(traces), nullptr);
}

asio::awaitable<TraceSubmitResult> DictationTraceClient::submit_authorized(
    std::vector<generated::DictationTrace> traces, SendAuthorization authorization) {
  return send(std::move(traces), std::move(authorization));
}

asio::awaitable<StoredDeviceResult> DictationTraceClient::stored_device() {
  return upload_queue::stored_device(credentials_);
}

asio::awaitable<TraceSubmitResult> DictationTraceClient::send(std::vector<generated::DictationTrace> traces,
                                                              SendAuthorization authorization) const {
  constexpr ControlOperation kOperation = ControlOperation::submitDictationTraces;
  const std::size_t count = traces.size();
  auto request = generated::SubmitDictationTracesRequest::make(std::move(traces));
  if (!request) co_return std::unexpected(ClientError::local(error::LocalFailure::invalidInput));
  if (keyboard_ && !live::accepts_keyboard_proof(operations::endpoint(kOperation).keyboard_proof())) {
    co_return std::unexpected(ClientError::protocol_violation());
  }
  auto body = request_body::validated(*request);
  if (!body) co_return std::unexpected(body.error());
  const auto target = control::ControlClient::target(kOperation);
  if (!target) co_return std::unexpected(target.error());

  const control::ControlSigning signing =
      keyboard_ ? control::ControlSigning::keyboard_key(keyboard_) : control::ControlSigning::as_declared();
  auto performing = control_->perform_as(kOperation, *target, *body, control::never, std::move(authorization), signing);
  auto answer = co_await std::move(performing);
  if (!answer) {
    auto observing = upload_queue::observed(credentials_, std::move(answer.error()));
    co_return std::unexpected(co_await std::move(observing));
  }
  auto response = protocol::runtime::schema::decode_canonical<generated::SubmitDictationTracesResponse>(*answer);
  if (!response || response->outcomes().size() != count) co_return std::unexpected(ClientError::protocol_violation());
  co_return response->outcomes();
}

std::ostream& operator<<(std::ostream& out, const DictationTraceClient& client) {
  out << "DictationTraceClient { control: " << *client.control_ << ", credentials: ";
  if (client.credentials_) {
    out << "Some(" << *client.credentials_ << ")";
  } else {
    out << "None";
  }
  out << ", keyboard: ";
  if (client.keyboard_) return out << "Some(" << *client.keyboard_ << ") }";
  return out << "None }";
}

}  // namespace velunor::client::dictation_traces

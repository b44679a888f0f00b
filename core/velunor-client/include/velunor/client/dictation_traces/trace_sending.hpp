#pragma once

#include <boost/asio/awaitable.hpp>
#include <expected>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/reliability/event_sending.hpp"
#include "velunor/protocol/generated/dictation_traces.hpp"

namespace velunor::client::dictation_traces {

// Asked right before the upload goes out; the same gate as the reliability
// queue's.
using reliability::SendAuthorization;
// The identifier of the device enrolled on this machine, or none.
using reliability::StoredDeviceResult;

// One outcome per trace, in the order sent.
using DictationTraceOutcomes = std::vector<protocol::generated::DictationTraceOutcome>;
using TraceSubmitResult = std::expected<DictationTraceOutcomes, error::ClientError>;

// The dictation-trace queue's way to the server.
class DictationTraceSending {
 public:
  virtual ~DictationTraceSending() = default;

  virtual boost::asio::awaitable<TraceSubmitResult> submit(std::vector<protocol::generated::DictationTrace> traces) = 0;
  virtual boost::asio::awaitable<TraceSubmitResult> submit_authorized(
      std::vector<protocol::generated::DictationTrace> traces, SendAuthorization authorization) = 0;
  virtual boost::asio::awaitable<StoredDeviceResult> stored_device() = 0;
};

}  // namespace velunor::client::dictation_traces

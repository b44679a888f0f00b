#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/reliability_ids.hpp"

namespace velunor::client::http {

// The largest answer body the client accepts, in bytes.
inline constexpr std::size_t kBodyLimit = 1'048'576;

// The server's identifiers of one answer, kept for diagnostics.
struct ResponseCorrelation {
  std::optional<protocol::generated::TraceId> trace_id;
  std::optional<protocol::generated::EdgeRequestId> edge_request_id;

  // From the "traceresponse" header (only its version-00 form, with a trace
  // id and parent id that are not all zeros, gives a trace id) and the
  // "x-railway-request-id" header; a value that does not pass gives none.
  static ResponseCorrelation from_headers(std::optional<std::string_view> traceresponse,
                                          std::optional<std::string_view> edge_request_id);

  friend bool operator==(const ResponseCorrelation&, const ResponseCorrelation&) = default;
};

std::ostream& operator<<(std::ostream& out, const ResponseCorrelation& correlation);

// A cell that takes the first correlation put in it and keeps it; shared
// between a sender and the one who wants the identifiers even of an answer
// that was refused.
class CorrelationCell {
 public:
  // False when the cell was already filled (the value is dropped).
  bool fill(ResponseCorrelation correlation);
  std::optional<ResponseCorrelation> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<ResponseCorrelation> value_;
};

// The server's answer, whatever its status (which statuses are accepted is
// decided by the caller).
struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;  // at most kBodyLimit bytes
  ResponseCorrelation correlation;

  friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

// HttpResponse { status: 200, body: [REDACTED 12 bytes], correlation: ... }:
// the body may hold personal data.
std::ostream& operator<<(std::ostream& out, const HttpResponse& response);

}  // namespace velunor::client::http

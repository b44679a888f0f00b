#include "velunor/client/http/response.hpp"

#include <algorithm>
#include <array>
#include <ranges>

namespace velunor::client::http {
namespace {

bool lower_hex(std::string_view text, std::size_t length) {
  return text.size() == length &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool all_zeros(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == '0'; });
}

// "00-<32 hex>-<16 hex>-<2 hex>", lower case, neither id all zeros: the
// trace id's digits.
std::optional<std::string_view> version_00_trace(std::string_view value) {
  std::array<std::string_view, 4> parts;
  std::size_t count = 0;
  for (auto part : value | std::views::split('-')) {
    if (count == parts.size()) return std::nullopt;
    parts[count++] = std::string_view(part.begin(), part.end());
  }
  if (count != parts.size() || parts[0] != "00") return std::nullopt;
  if (!lower_hex(parts[1], 32) || !lower_hex(parts[2], 16) || !lower_hex(parts[3], 2)) {
    return std::nullopt;
  }
  if (all_zeros(parts[1]) || all_zeros(parts[2])) return std::nullopt;
  return parts[1];
}

}  // namespace

ResponseCorrelation ResponseCorrelation::from_headers(std::optional<std::string_view> traceresponse,
                                                      std::optional<std::string_view> edge_request_id) {
  using protocol::runtime::NativeText;
  ResponseCorrelation correlation;
  if (traceresponse) {
    if (const auto digits = version_00_trace(*traceresponse)) {
      if (auto id = protocol::generated::TraceId::make(NativeText::from_text(*digits))) {
        correlation.trace_id = std::move(*id);
      }
    }
  }
  if (edge_request_id) {
    if (auto id = protocol::generated::EdgeRequestId::make(NativeText::from_text(*edge_request_id))) {
      correlation.edge_request_id = std::move(*id);
    }
  }
  return correlation;
}

std::ostream& operator<<(std::ostream& out, const ResponseCorrelation& correlation) {
  out << "ResponseCorrelation { trace_id: ";
  if (correlation.trace_id) {
    out << "Some(" << correlation.trace_id->debug() << ")";
  } else {
    out << "None";
  }
  out << ", edge_request_id: ";
  if (correlation.edge_request_id) {
    out << "Some(" << correlation.edge_request_id->debug() << ")";
  } else {
    out << "None";
  }
  return out << " }";
}

bool CorrelationCell::fill(ResponseCorrelation correlation) {
  std::lock_guard lock(mutex_);
  if (value_) return false;
  value_ = std::move(correlation);
  return true;
}

std::optional<ResponseCorrelation> CorrelationCell::get() const {
  std::lock_guard lock(mutex_);
  return value_;
}

std::ostream& operator<<(std::ostream& out, const HttpResponse& response) {
  return out << "HttpResponse { status: " << response.status << ", body: [REDACTED " << response.body.size()
             << " bytes], correlation: " << response.correlation << " }";
}

}  // namespace velunor::client::http

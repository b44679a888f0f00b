#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/ffi/call_frame.hpp"

// What a test harness sees of one request a test core sends through its
// hook. Only the testing core library makes these; the product core never
// hooks a request.
namespace velunor::ffi::harness {

// A status and a body: what the hook answers, or what a forwarded request
// got back.
struct HttpAnswer {
  std::uint16_t status = 0;
  std::vector<std::uint8_t> body;
  friend bool operator==(const HttpAnswer&, const HttpAnswer&) = default;
};

// One signed request as the control client built it, read-only.
class HttpRequestObject {
 public:
  virtual ~HttpRequestObject() = default;
  virtual std::string method() = 0;
  virtual std::string path() = 0;
  virtual std::string target() = 0;
  virtual std::optional<std::string> header(std::string name) = 0;
  virtual std::vector<std::uint8_t> body() = 0;
  // The same request once more through the real transport.
  virtual AsyncWork<std::expected<HttpAnswer, client::error::ClientError>> forward() = 0;
};

}  // namespace velunor::ffi::harness

#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/testing/loopback_server.hpp"
#include "velunor/client/testing/server_traffic.hpp"
#include "velunor/client/testing/test_certificate_authority.hpp"

namespace velunor::client::testing {

// The script of one connection: the answer to its one request, and where
// to stall or drop it. The answer carries Content-Length of its body unless
// its headers give one (then sent as given, whatever the body's size) or a
// Transfer-Encoding (then a "chunked" body is sent in chunks, no length).
struct HttpReply {
  unsigned status = 200;
  std::vector<Header> headers;
  std::string body;
  std::optional<Point> stall_at;
  std::optional<Point> drop_at;

  static HttpReply with_status(unsigned status, std::string body = {});
  static HttpReply redirect(std::string location);          // 302 with Location
  static HttpReply body_of_size(std::size_t size);          // 200 with `size` bytes of "x"
  static HttpReply chunked_body_of_size(std::size_t size);  // the same, chunked, no length
  static HttpReply stalling_at(Point point);                // 200, empty body
  static HttpReply dropping_at(Point point);
};

// A server that answers plain HTTP requests through a responder, and keeps
// the requests it read.
class HttpResponding {
 public:
  // Answers a request read.
  using Responder = std::function<HttpReply(const RecordedRequest&)>;

  // From now on every request read is answered by `responder`, called on a
  // server thread with no lock held. Returns once no call of the responder
  // it replaces is running, so that its captures may die right after.
  virtual void respond_with(Responder responder) = 0;
  virtual std::vector<RecordedRequest> requests() const = 0;

  virtual ~HttpResponding() = default;

 protected:
  HttpResponding() = default;
  HttpResponding(const HttpResponding&) = delete;
  HttpResponding& operator=(const HttpResponding&) = delete;
};

// An HTTP/1.1 server (see LoopbackServer): plain HTTP, or HTTPS with the
// given certificate. Each accepted connection takes the next pushed script
// (200 with an empty body when none is queued), reads one request, answers
// it and closes.
class TestHttpServer : public LoopbackServer, public HttpResponding {
 public:
  explicit TestHttpServer(std::optional<TestCertificate> certificate = std::nullopt);
  ~TestHttpServer() override;

  // Queues the script of a later connection; scripts are taken in order.
  void push(HttpReply reply);
  // Queued scripts still decide what happens to a connection before its
  // request is read.
  void respond_with(Responder responder) override;

  // Waits until `count` requests were read; false after the safety timeout.
  bool wait_for_requests(std::size_t count);
  std::vector<RecordedRequest> requests() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::client::testing

#pragma once

// A control API on a loopback server (the HTTP server, or the WebSocket
// server's plain requests): it answers each request by its method, path and
// query, from routes the test sets, and the server records every request so
// that tests count them.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/async/changes.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace velunor::client::testing {

class ScriptedControlApi {
 public:
  using Handler = std::function<HttpReply(const RecordedRequest&)>;

  explicit ScriptedControlApi(HttpResponding& server) : server_(server) {
    server_.respond_with([this](const RecordedRequest& request) { return answer(request); });
  }
  // Returns once no answer of this object is running on the server thread.
  ~ScriptedControlApi() {
    server_.respond_with([](const RecordedRequest&) { return HttpReply::with_status(503); });
  }
  ScriptedControlApi(const ScriptedControlApi&) = delete;
  ScriptedControlApi& operator=(const ScriptedControlApi&) = delete;

  // Every later request of the route is answered by `handler`.
  void on(std::string_view method, std::string_view path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[key(method, path)] = Route{std::move(handler), {}};
  }
  // The route answers these in turn; the last one keeps answering.
  void answer_in_turn(std::string_view method, std::string_view path, std::vector<HttpReply> replies) {
    std::lock_guard lock(mutex_);
    routes_[key(method, path)] = Route{nullptr, std::deque<HttpReply>(replies.begin(), replies.end())};
  }

  // The requests read so far, all of them or those of one route.
  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  std::vector<RecordedRequest> requests(std::string_view method, std::string_view path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : server_.requests()) {
      if (request.method == method && path_of(request) == path) matching.push_back(std::move(request));
    }
    return matching;
  }
  std::size_t count(std::string_view method, std::string_view path) const { return requests(method, path).size(); }

  // Blocks until `done` holds, re-checked as each request arrives.
  template <class Predicate>
  void wait_until(Predicate done) const {
    arrived_.wait_until(std::move(done));
  }

  static std::string path_of(const RecordedRequest& request) {
    return request.target.substr(0, request.target.find('?'));
  }
  static std::string query_of(const RecordedRequest& request) {
    const auto at = request.target.find('?');
    return at == std::string::npos ? std::string() : request.target.substr(at + 1);
  }
  // The value of a query member, none when the query has no such member.
  static std::optional<std::string> query_value(const RecordedRequest& request, std::string_view name) {
    const std::string query = query_of(request);
    std::size_t at = 0;
    while (at <= query.size() && !query.empty()) {
      const auto end = std::min(query.find('&', at), query.size());
      const std::string_view pair(query.data() + at, end - at);
      const auto equals = pair.find('=');
      if (pair.substr(0, equals) == name) {
        return equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
      }
      at = end + 1;
    }
    return std::nullopt;
  }

  // An error answer with the given status and body.
  static HttpReply error(unsigned status, std::string body) { return HttpReply::with_status(status, std::move(body)); }

 private:
  struct Route {
    Handler handler;
    std::deque<HttpReply> replies;
  };

  static std::string key(std::string_view method, std::string_view path) {
    return std::string(method) + " " + std::string(path);
  }

  HttpReply answer(const RecordedRequest& request) {
    // The server records each request before it asks for the answer.
    arrived_.notify();
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      auto found = routes_.find(key(request.method, path_of(request)));
      if (found == routes_.end()) return HttpReply::with_status(404, R"({"_tag":"NotFound"})");
      Route& route = found->second;
      if (!route.handler) {
        HttpReply reply = route.replies.front();
        if (route.replies.size() > 1) route.replies.pop_front();
        return reply;
      }
      handler = route.handler;
    }
    return handler(request);
  }

  HttpResponding& server_;
  async::Changes arrived_;
  mutable std::mutex mutex_;
  std::map<std::string, Route> routes_;
};

}  // namespace velunor::client::testing

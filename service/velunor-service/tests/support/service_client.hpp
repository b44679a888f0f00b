#pragma once

// What a program needs to drive the service with the core's own client: a
// task run to its end on the core's runtime, a user whose token is given,
// and a text member of an answer.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::service::testing {

namespace asio = boost::asio;

// The task's result; held in an optional on the way, as a future needs a
// value it can make empty.
template <class T>
T run(async::CoreRuntime& runtime, asio::awaitable<T> task) {
  auto held = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
    co_return co_await std::move(inner);
  };
  return *asio::co_spawn(runtime.handle().executor(), held(std::move(task)), asio::use_future).get();
}

// A user whose access token is set by the test.
class TokenIdentity final : public client::signer::IdentityProvider {
 public:
  explicit TokenIdentity(std::string token) : token_(std::move(token)) {}
  asio::awaitable<std::expected<protocol::Secret, client::error::IdentityFailure>> access_token() override {
    co_return protocol::Secret(token_);
  }
  asio::awaitable<std::expected<protocol::Secret, client::error::IdentityFailure>> refreshed_access_token() override {
    co_return protocol::Secret(token_);
  }
  asio::awaitable<client::signer::IdentityState> state() override { co_return client::signer::IdentityState::signedIn; }
  asio::awaitable<std::expected<void, client::error::IdentityFailure>> sign_out() override {
    co_return std::expected<void, client::error::IdentityFailure>{};
  }

 private:
  std::string token_;
};

// The text of a JSON string member of the body; empty when there is none.
inline std::string text_member(const std::string& body, std::string_view key) {
  auto value = protocol::json::scanner::parse(body);
  const auto* member = value ? value->get(key) : nullptr;
  return member != nullptr ? member->text().value_or("") : "";
}

}  // namespace velunor::service::testing

#pragma once

// What the client benchmarks share: a user who stays signed in, and a way to
// run one task on a core runtime to its end.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>
#include <string>

#include "velunor/async/core_runtime.hpp"
#include "velunor/client/signer/identity_provider.hpp"

namespace velunor::client::bench {

class SignedIn final : public signer::IdentityProvider {
 public:
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() override {
    co_return protocol::Secret("bench.access.token");
  }
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() override {
    co_return protocol::Secret("bench.access.token");
  }
  boost::asio::awaitable<signer::IdentityState> state() override { co_return signer::IdentityState::signedIn; }
  boost::asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() override {
    co_return std::expected<void, error::IdentityFailure>{};
  }
};

template <class T>
T run(async::CoreRuntime& runtime, boost::asio::awaitable<T> task) {
  auto held = [](boost::asio::awaitable<T> inner) -> boost::asio::awaitable<std::optional<T>> {
    co_return co_await std::move(inner);
  };
  return *boost::asio::co_spawn(runtime.handle().executor(), held(std::move(task)), boost::asio::use_future).get();
}

}  // namespace velunor::client::bench

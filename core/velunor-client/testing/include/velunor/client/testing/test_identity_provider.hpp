#pragma once

#include <atomic>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "velunor/client/signer/identity_provider.hpp"

namespace velunor::client::testing {

// A user signed in until signed out; token, refreshed-token and sign-out
// calls are counted, and the sign-out can be made to fail.
class CountingIdentityProvider final : public signer::IdentityProvider {
 public:
  std::atomic<int> tokens{0};
  std::atomic<int> refreshed_tokens{0};
  std::atomic<int> sign_outs{0};
  std::atomic<bool> signed_in{true};
  static constexpr std::string_view kToken = "access-token-1";
  static constexpr std::string_view kRefreshedToken = "access-token-2";

  // Every later sign-out fails with this and leaves the user signed in.
  void fail_sign_out(error::IdentityFailure failure) {
    std::lock_guard lock(mutex_);
    sign_out_failure_ = failure;
  }

  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> access_token() override {
    ++tokens;
    co_return protocol::Secret(kToken);
  }
  boost::asio::awaitable<std::expected<protocol::Secret, error::IdentityFailure>> refreshed_access_token() override {
    ++refreshed_tokens;
    co_return protocol::Secret(kRefreshedToken);
  }
  boost::asio::awaitable<signer::IdentityState> state() override {
    co_return signed_in ? signer::IdentityState::signedIn : signer::IdentityState::signedOut;
  }
  boost::asio::awaitable<std::expected<void, error::IdentityFailure>> sign_out() override {
    ++sign_outs;
    std::optional<error::IdentityFailure> failure;
    {
      std::lock_guard lock(mutex_);
      failure = sign_out_failure_;
    }
    if (failure) co_return std::unexpected(*failure);
    signed_in = false;
    co_return std::expected<void, error::IdentityFailure>{};
  }

 private:
  std::mutex mutex_;
  std::optional<error::IdentityFailure> sign_out_failure_;
};

}  // namespace velunor::client::testing

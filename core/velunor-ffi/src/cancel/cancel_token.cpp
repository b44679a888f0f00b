#include "velunor/ffi/cancel/cancel_token.hpp"

namespace velunor::ffi::cancel {

std::shared_ptr<CancelToken> CancelToken::make() { return std::make_shared<CancelToken>(); }

void CancelToken::cancel() { cell_.send(true); }

bool CancelToken::is_cancelled() const { return cell_.borrow(); }

boost::asio::awaitable<void> CancelToken::cancelled() const {
  // Subscribing before the first look: a cancel after it is a new version
  // that changed() sees.
  auto receiver = cell_.subscribe();
  while (!receiver.borrow_and_update()) {
    auto changing = receiver.changed();
    // The sender lives as long as the token, which the waiter holds.
    if (!(co_await std::move(changing))) co_return;
  }
}

}  // namespace velunor::ffi::cancel

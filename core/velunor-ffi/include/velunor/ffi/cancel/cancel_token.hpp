#pragma once

#include <boost/asio/awaitable.hpp>

#include <memory>

#include "velunor/async/watch.hpp"

namespace velunor::ffi::cancel {

// What the shell hands to its long calls so that it can give up on them. It
// only goes from live to cancelled; a cancelled token stays cancelled. Any
// thread may cancel it or ask it while calls holding it run on the core.
class CancelToken {
 public:
  static std::shared_ptr<CancelToken> make();

  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  // Wakes every call waiting on the token, also when it was cancelled before.
  void cancel();
  bool is_cancelled() const;
  // Completes once the token is cancelled: at once when it is already. The
  // token must outlive the wait.
  boost::asio::awaitable<void> cancelled() const;

 private:
  async::watch::Sender<bool> cell_{false};
};

}  // namespace velunor::ffi::cancel

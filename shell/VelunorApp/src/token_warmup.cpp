#include "VelunorApp/token_warmup.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "VelunorPlatform/Threads/main_queue_executor.hpp"
#include "VelunorPorts/on_main.hpp"

namespace VelunorApp {

namespace asio = boost::asio;
using VelunorShellSupport::IdentityClient;
using VelunorShellSupport::IdentityState;

namespace {

// The read itself: the sign-in state, then, for a signed-in user who did
// not quit meanwhile, one token. Whatever the identity client answers or
// throws is dropped; the read always ends on the main thread.
asio::awaitable<void> readToken(asio::any_io_executor main, std::shared_ptr<IdentityClient> identity,
                                std::shared_ptr<const bool> cancelled) {
  try {
    const auto state = co_await identity->state();
    co_await asio::dispatch(main, asio::use_awaitable);
    if (state == IdentityState::signedIn && !*cancelled) {
      static_cast<void>(co_await identity->accessToken());
    }
  } catch (...) {
  }
  co_await asio::dispatch(main, asio::use_awaitable);
}

}  // namespace

bool TokenWarmup::warm(std::shared_ptr<IdentityClient> identity) {
  VelunorPorts::assertMain(*queue_);
  if (running_ || !identity) return false;
  auto read = std::make_shared<Read>();
  running_ = read;
  const auto main = VelunorPlatform::mainExecutor(*queue_);
  asio::co_spawn(main, readToken(main, std::move(identity), std::shared_ptr<const bool>(read, &read->cancelled)),
                 [weak = weak_from_this(), read](const std::exception_ptr&) {
                   if (const auto self = weak.lock()) self->ended(read);
                 });
  return true;
}

void TokenWarmup::cancel() {
  VelunorPorts::assertMain(*queue_);
  if (running_) running_->cancelled = true;
}

void TokenWarmup::ended(const std::shared_ptr<Read>& read) {
  if (running_ == read) running_.reset();
}

}  // namespace VelunorApp

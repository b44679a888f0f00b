#include "velunor/ffi/screens/setup/session_end.hpp"

#include <array>
#include <ostream>
#include <utility>

// GCC 12 pairs Asio's aligned coroutine-frame allocation with the frame's own
// operator delete when it inlines a long coroutine, and wrongly reports a
// mismatch; the frame is allocated and freed by the same Asio allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace velunor::ffi::screens::setup {

namespace {

namespace asio = boost::asio;
using client::error::ClientError;
using Done = std::expected<void, ClientError>;

asio::awaitable<Done> ended(CoreSessionEnd::Ending ending) {
  if (auto* sign_out = std::get_if<client::credentials::AccountSignOut>(&ending)) {
    auto signing_out = sign_out->sign_out();
    co_return co_await std::move(signing_out);
  }
  auto& provider = std::get<std::shared_ptr<client::signer::IdentityProvider>>(ending);
  auto signing_out = provider->sign_out();
  auto signed_out = co_await std::move(signing_out);
  if (!signed_out) co_return std::unexpected(ClientError::identity(signed_out.error()));
  co_return Done();
}

asio::awaitable<Done> ended_and_told(CoreSessionEnd::Ending ending, std::shared_ptr<const SessionEnds> ends) {
  auto ending_now = ended(std::move(ending));
  auto done = co_await std::move(ending_now);
  // Screens hear of a sign-out only once it has happened.
  if (done && ends) {
    constexpr std::array kinds{SessionEndKind::signedOut};
    ends->end(kinds);
  }
  co_return done;
}

}  // namespace

CoreSessionEnd::CoreSessionEnd(Ending ending, std::shared_ptr<const SessionEnds> ends)
    : ending_(std::move(ending)), ends_(std::move(ends)) {}

asio::awaitable<Done> CoreSessionEnd::sign_out() const { return ended_and_told(ending_, ends_); }

std::ostream& operator<<(std::ostream& out, const CoreSessionEnd&) { return out << "CoreSessionEnd"; }

}  // namespace velunor::ffi::screens::setup

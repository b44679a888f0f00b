#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <iosfwd>
#include <memory>
#include <variant>

#include "velunor/client/credentials/account_sign_out.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/features/setup/ports.hpp"
#include "velunor/ffi/screens/parts/session_ends.hpp"

namespace velunor::ffi::screens::setup {

// Ends the account session on this device from the setup flow and, once it
// has ended, tells every live screen. It reaches the core only through the
// session ends' weak slot, so it never keeps a core alive; a core that is
// gone is told nothing.
class CoreSessionEnd final : public features::setup::SessionEnd {
 public:
  // With a server client the whole sign-out; without one only the identity
  // provider's.
  using Ending = std::variant<client::credentials::AccountSignOut, std::shared_ptr<client::signer::IdentityProvider>>;

  CoreSessionEnd(Ending ending, std::shared_ptr<const SessionEnds> ends);

  boost::asio::awaitable<std::expected<void, client::error::ClientError>> sign_out() const override;

  friend std::ostream& operator<<(std::ostream& out, const CoreSessionEnd& end);

 private:
  Ending ending_;
  std::shared_ptr<const SessionEnds> ends_;
};

}  // namespace velunor::ffi::screens::setup

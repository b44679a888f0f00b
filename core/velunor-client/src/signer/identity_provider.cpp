#include "velunor/client/signer/identity_provider.hpp"

namespace velunor::client::signer {

std::string_view name(IdentityState state) noexcept {
  switch (state) {
    case IdentityState::signedIn:
      return "signedIn";
    case IdentityState::signedOut:
      return "signedOut";
  }
  return "unknown";
}

std::ostream& operator<<(std::ostream& out, IdentityState state) { return out << name(state); }

}  // namespace velunor::client::signer

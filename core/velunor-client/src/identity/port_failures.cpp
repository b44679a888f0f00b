#include "velunor/client/identity/key_signer.hpp"
#include "velunor/client/identity/secure_store.hpp"

namespace velunor::client::identity {

std::string_view name(KeyFailure failure) noexcept {
  switch (failure) {
    case KeyFailure::Unavailable:
      return "Unavailable";
    case KeyFailure::Locked:
      return "Locked";
    case KeyFailure::Unrecoverable:
      return "Unrecoverable";
    case KeyFailure::Failed:
      return "Failed";
  }
  return "Failed";
}

std::ostream& operator<<(std::ostream& out, KeyFailure failure) { return out << name(failure); }

std::string_view name(SecureStoreFailure failure) noexcept {
  switch (failure) {
    case SecureStoreFailure::Locked:
      return "Locked";
    case SecureStoreFailure::Ambiguous:
      return "Ambiguous";
    case SecureStoreFailure::Duplicate:
      return "Duplicate";
    case SecureStoreFailure::Missing:
      return "Missing";
    case SecureStoreFailure::TooLarge:
      return "TooLarge";
    case SecureStoreFailure::Storage:
      return "Storage";
  }
  return "Storage";
}

std::ostream& operator<<(std::ostream& out, SecureStoreFailure failure) { return out << name(failure); }

}  // namespace velunor::client::identity

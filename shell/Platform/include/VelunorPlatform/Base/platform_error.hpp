#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace VelunorPlatform {

// The error every facility of the platform answers: a domain, a code within
// it and, when the platform wrapped another error, that one.
class PlatformError {
 public:
  PlatformError(std::string domain, std::int64_t code);
  PlatformError(std::string domain, std::int64_t code, PlatformError underlying);

  const std::string& domain() const noexcept { return domain_; }
  std::int64_t code() const noexcept { return code_; }
  // The wrapped error, or null.
  const PlatformError* underlying() const noexcept { return underlying_.get(); }

  // "domain code", then " <- " and the underlying error's description.
  std::string description() const;

  friend bool operator==(const PlatformError& a, const PlatformError& b);

 private:
  std::string domain_;
  std::int64_t code_;
  std::shared_ptr<const PlatformError> underlying_;
};

// The error domains the facilities answer in.
namespace ErrorDomain {
inline constexpr std::string_view urlLoading = "VelunorPlatform.URLLoading";
inline constexpr std::string_view updates = "VelunorPlatform.Updates";
inline constexpr std::string_view webAuthentication = "VelunorPlatform.WebAuthentication";
inline constexpr std::string_view fontManager = "VelunorPlatform.FontManager";
}  // namespace ErrorDomain

}  // namespace VelunorPlatform

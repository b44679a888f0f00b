#include "VelunorPlatform/Base/platform_error.hpp"

#include <utility>

namespace VelunorPlatform {

PlatformError::PlatformError(std::string domain, std::int64_t code) : domain_(std::move(domain)), code_(code) {}

PlatformError::PlatformError(std::string domain, std::int64_t code, PlatformError underlying)
    : domain_(std::move(domain)),
      code_(code),
      underlying_(std::make_shared<const PlatformError>(std::move(underlying))) {}

std::string PlatformError::description() const {
  std::string text = domain_ + " " + std::to_string(code_);
  if (underlying_) text += " <- " + underlying_->description();
  return text;
}

bool operator==(const PlatformError& a, const PlatformError& b) {
  if (a.domain_ != b.domain_ || a.code_ != b.code_) return false;
  if (!a.underlying_ || !b.underlying_) return a.underlying_ == b.underlying_;
  return *a.underlying_ == *b.underlying_;
}

}  // namespace VelunorPlatform

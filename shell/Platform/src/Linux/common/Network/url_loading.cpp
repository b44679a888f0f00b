#include "VelunorPlatform/Linux/common/Network/url_loading.hpp"

namespace VelunorPlatform::Linux {

void URLLoading::setSharedCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                                std::optional<std::string> directory) {
  std::lock_guard lock(mutex_);
  cache_ = {memoryCapacity, diskCapacity, std::move(directory)};
}

void URLLoading::setCookieAcceptPolicy(CookieAcceptPolicy policy) {
  std::lock_guard lock(mutex_);
  cookies_ = policy;
}

URLLoading::SharedCache URLLoading::sharedCache() const {
  std::lock_guard lock(mutex_);
  return cache_;
}

CookieAcceptPolicy URLLoading::cookieAcceptPolicy() const {
  std::lock_guard lock(mutex_);
  return cookies_;
}

}  // namespace VelunorPlatform::Linux

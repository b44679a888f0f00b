#pragma once

#include <mutex>

#include "VelunorPlatform/Network/url_loading.hpp"

namespace VelunorPlatform::Linux {

// The process-wide URL loading settings. The Linux desktop has no shared
// loader of its own to hand them to: they are kept here for the loader of
// this process that reads them, and a capacity of zero keeps nothing.
class URLLoading final : public VelunorPlatform::URLLoading {
 public:
  struct SharedCache {
    std::uint64_t memoryCapacity = 0;
    std::uint64_t diskCapacity = 0;
    std::optional<std::string> directory;
    friend bool operator==(const SharedCache&, const SharedCache&) = default;
  };

  void setSharedCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                      std::optional<std::string> directory) override;
  void setCookieAcceptPolicy(CookieAcceptPolicy policy) override;

  SharedCache sharedCache() const;
  CookieAcceptPolicy cookieAcceptPolicy() const;

 private:
  mutable std::mutex mutex_;
  SharedCache cache_;
  CookieAcceptPolicy cookies_ = CookieAcceptPolicy::onlyFromMainDocumentDomain;
};

}  // namespace VelunorPlatform::Linux

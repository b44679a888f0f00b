#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace VelunorPlatform {

enum class CookieAcceptPolicy : std::uint8_t { always, never, onlyFromMainDocumentDomain };

// The process-wide settings of URL loading, which every request of the
// process follows.
class URLLoading {
 public:
  virtual ~URLLoading() = default;

  // Replaces the shared cache; a capacity of zero keeps nothing.
  virtual void setSharedCache(std::uint64_t memoryCapacity, std::uint64_t diskCapacity,
                              std::optional<std::string> directory) = 0;
  virtual void setCookieAcceptPolicy(CookieAcceptPolicy policy) = 0;
};

}  // namespace VelunorPlatform

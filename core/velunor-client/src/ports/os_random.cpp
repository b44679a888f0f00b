#include "velunor/client/ports/os_random.hpp"

#include <sys/random.h>

#include <cerrno>

namespace velunor::client::ports {

std::expected<void, int> OsRandom::fill(std::span<std::uint8_t> bytes) const noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace velunor::client::ports

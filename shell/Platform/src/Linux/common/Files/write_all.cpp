#include "common/Files/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace VelunorPlatform::Linux {

int writeAll(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const auto written = ::write(descriptor, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace VelunorPlatform::Linux

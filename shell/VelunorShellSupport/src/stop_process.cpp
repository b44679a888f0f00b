#include "VelunorShellSupport/stop_process.hpp"

#include <cstdio>
#include <cstdlib>

namespace VelunorShellSupport {

void stopProcess(std::string_view description) noexcept {
  std::fwrite(description.data(), 1, description.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace VelunorShellSupport

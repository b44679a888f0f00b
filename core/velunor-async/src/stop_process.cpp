#include "velunor/async/stop_process.hpp"

#include <cstdio>
#include <cstdlib>

namespace velunor::async {

void stop_process(std::string_view message) noexcept {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace velunor::async

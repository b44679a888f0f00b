#include "VelunorPorts/on_main.hpp"

#include <cstdio>
#include <cstdlib>

namespace VelunorPorts {

void assertMain(const VelunorPlatform::MainQueue& queue) noexcept {
  if (queue.isMain()) return;
  std::fputs("Velunor: main-thread work ran off the main thread\n", stderr);
  std::abort();
}

}  // namespace VelunorPorts

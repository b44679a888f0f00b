#include "velunor/service/identity/clock.hpp"

#include <chrono>

namespace velunor::service::identity {

Clock system_clock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
}

}  // namespace velunor::service::identity

#include "velunor/features/screen/host_task.hpp"

#include <boost/core/demangle.hpp>

#include <cstdint>
#include <random>
#include <string>

#include "velunor/async/stop_process.hpp"

namespace velunor::features::screen::detail {

bool coin() noexcept {
  // One generator per thread, seeded once from the system's entropy; a bit
  // per call is plenty for a fair choice.
  thread_local std::minstd_rand generator(std::random_device{}());
  return ((generator() >> 15) & 1u) != 0;
}

void screen_broke(const std::type_info& screen, std::string_view operation) noexcept {
  std::string message = "screen " + boost::core::demangle(screen.name()) + ": " + std::string(operation) + " threw";
  try {
    throw;
  } catch (const std::exception& error) {
    message += ": ";
    message += error.what();
  } catch (...) {
  }
  async::stop_process(message);
}

}  // namespace velunor::features::screen::detail

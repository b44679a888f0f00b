#include "velunor/async/test_wall_clock.hpp"

#include <ostream>

namespace velunor::async {

void TestWallClock::write_debug(std::ostream& out) const {
  out << "TestWallClock { milliseconds: " << epoch_milliseconds() << " }";
}

void FixedWallClock::write_debug(std::ostream& out) const {
  out << "FixedWallClock { milliseconds: " << milliseconds_ << " }";
}

}  // namespace velunor::async

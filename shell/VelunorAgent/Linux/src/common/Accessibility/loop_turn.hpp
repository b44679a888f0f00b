#pragma once

#include <cstdint>
#include <optional>

namespace VelunorAgent::Linux {

// The turn of the main thread's loop (the default GLib context's) that is
// running now, counted from the first time it is asked: the loop starts a
// turn before the work it runs next, GLib's or the main queue's. What
// this process learns of another application's tree by the bus's events is
// read only between turns, so within one turn an earlier answer to the same
// question is as much as this process could know. None when the asking
// thread does not hold the context (another thread, or a caller that runs
// no loop): every question then goes to the bus.
std::optional<std::uint64_t> loopTurn();

}  // namespace VelunorAgent::Linux

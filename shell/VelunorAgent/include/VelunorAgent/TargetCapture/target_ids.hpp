#pragma once

#include <functional>
#include <string>

namespace VelunorAgent {

// Where captured targets get their identifiers: each call answers a fresh
// lower-case UUID.
using TargetIdSource = std::function<std::string()>;

// Version 4 UUIDs from the system's random source.
TargetIdSource randomTargetIds();

}  // namespace VelunorAgent

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace VelunorAgent::Linux {

// The application identifier of the process with this id, as the
// workspace names running applications; none when unknown. Each paste
// keystroke asks it whether its target is a terminal.
using ApplicationOf = std::function<std::optional<std::string>(std::int32_t pid)>;

}  // namespace VelunorAgent::Linux

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace VelunorAgent::Linux {

// What a paste keystroke needs to know of the program it is sent to: its
// application identifier, as the workspace names running applications
// (none when unknown), and whether its focused widget is a terminal's
// screen. Each paste keystroke asks it whether its target is a terminal.
struct PasteProgram {
  PasteProgram() = default;
  PasteProgram(std::optional<std::string> id, bool terminal = false)  // NOLINT: a name alone is a program
      : bundleId(std::move(id)), terminalWidget(terminal) {}
  PasteProgram(std::string id) : bundleId(std::move(id)) {}  // NOLINT: as above
  std::optional<std::string> bundleId;
  bool terminalWidget = false;
};

using ApplicationOf = std::function<PasteProgram(std::int32_t pid)>;

}  // namespace VelunorAgent::Linux

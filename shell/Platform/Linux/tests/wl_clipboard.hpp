#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/testing/child_process.hpp"

namespace VelunorPlatform::Linux::tests {

// The distribution's clipboard tools of a Wayland session (wl-clipboard),
// as another program of the tests' desktop that copies and pastes, written
// apart from the pasteboard under test.

// wl-copy offering the bytes under the one type until another program
// copies (it then exits) or the process is ended.
std::expected<testing::ChildProcess, std::string> wlCopy(const std::string& type,
                                                         const std::vector<std::uint8_t>& bytes);
// What wl-paste lists the clipboard as offering; none when it fails (as it
// does when the clipboard is empty).
std::optional<std::vector<std::string>> wlPasteTypes();
// The bytes wl-paste reads under the type, as they came.
std::optional<std::vector<std::uint8_t>> wlPaste(const std::string& type);

}  // namespace VelunorPlatform::Linux::tests

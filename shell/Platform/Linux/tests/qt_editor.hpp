#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorPlatform/Linux/testing/child_process.hpp"

namespace VelunorPlatform::Linux::tests {

// FeatherPad, Debian's Qt 5 editor, open on a file on the session's X
// server, with Qt's accessibility always on (without it a Qt program joins
// the accessibility bus only when a screen reader runs): its text is given
// the keyboard over the bus, as assistive technology gives it, and is
// ready once the desktop's tree reports it focused with the file's
// `characters` (UTF-16 code units, as the tree counts them).
struct QtEditor {
  std::unique_ptr<testing::ChildProcess> process;
  VelunorAgent::AccessibilityTree::Element text;
};

std::expected<QtEditor, std::string> openQtEditor(VelunorAgent::Linux::AtspiAccessibilityTree& tree,
                                                  const std::filesystem::path& file, std::int64_t characters);

}  // namespace VelunorPlatform::Linux::tests

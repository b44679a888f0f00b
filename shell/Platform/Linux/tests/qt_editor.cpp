#include "qt_editor.hpp"

#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "accessible_lookup.hpp"
#include "desktop.hpp"

namespace VelunorPlatform::Linux::tests {

std::expected<QtEditor, std::string> openQtEditor(VelunorAgent::Linux::AtspiAccessibilityTree& tree,
                                                  const std::filesystem::path& file, std::int64_t characters) {
  auto environment = desktop().childEnvironment();
  environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  environment["QT_QPA_PLATFORM"] = "xcb";
  auto started = testing::ChildProcess::start(
      {"featherpad", {"/usr/bin/featherpad", file.string()}, environment, desktop().logFor("featherpad"), {}});
  if (!started) return std::unexpected(started.error());
  QtEditor editor{std::make_unique<testing::ChildProcess>(std::move(*started)), {}};
  const auto pid = editor.process->pid();
  AtspiAccessible* view = nullptr;
  if (!runUntil([&] {
        const auto application = tree.application(pid);
        if (!application) return false;
        view = findAccessible(VelunorAgent::Linux::atspiAccessible(application), ATSPI_ROLE_TEXT, "");
        return view != nullptr;
      }))
    return std::unexpected(editor.process->failure("never showed its text on the accessibility bus"));
  const bool asked = askFocus(view);
  g_object_unref(view);
  if (!asked) return std::unexpected("featherpad's text refused the keyboard's focus");
  // The file's text is there once it has loaded.
  if (!runUntil([&] {
        auto focused = tree.focusedApplication();
        if (!focused || tree.pid(*focused).value_or(0) != pid) return false;
        auto at = tree.focusedElement(*focused);
        if (!at) return false;
        editor.text = *at;
        return tree.characterCount(editor.text) == characters;
      }))
    return std::unexpected("featherpad's text was never reported focused with the file's text");
  return editor;
}

}  // namespace VelunorPlatform::Linux::tests

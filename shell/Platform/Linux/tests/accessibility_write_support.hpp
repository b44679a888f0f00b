#pragma once

// What the tests of the write over the accessibility bus share: the names
// of the tree, the writer and the test editor, the gate's permit for a
// write a test makes itself, a text's UTF-16 units and the capture of the
// focused field as a hold begins.

#include <glib-object.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_accessibility_tree.hpp"
#include "VelunorAgent/Linux/common/Accessibility/atspi_element.hpp"
#include "VelunorAgent/Linux/common/Execution/atspi_accessibility_writer.hpp"
#include "VelunorAgent/TargetCapture/system_target_capture.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"

namespace VelunorPlatform::Linux::tests {

using testing::EditorField;
using testing::EditorFieldState;
using testing::TestEditor;
using VelunorAgent::ElementReadFailure;
using VelunorAgent::ElementRole;
using VelunorAgent::ElementSubrole;
using VelunorAgent::ElementWriteFailure;
using VelunorAgent::UTF16Span;
using VelunorAgent::Linux::AtspiAccessibilityTree;
using VelunorAgent::Linux::AtspiAccessibilityWriter;
using Element = VelunorAgent::AccessibilityTree::Element;

// The same element, its calls made with the bus's own time-outs rather
// than the desktop tests' patience: for the tests of what a program that
// stops answering does.
inline Element withOwnTimeOuts(const Element& element) {
  auto* accessible = VelunorAgent::Linux::atspiAccessible(element);
  if (accessible == nullptr) return {};
  return VelunorAgent::Linux::atspiElement(static_cast<_AtspiAccessible*>(g_object_ref(accessible)),
                                           VelunorAgent::Linux::BusPatience{});
}

// The gate's permit for a write the test makes itself: trusted, and a
// target the detection clears.
inline VelunorAgent::MutationPermit permit() {
  struct Cleared final : VelunorAgent::SecureTargetDetection {
    VelunorAgent::TargetAdmission admit() override {
      return {VelunorAgent::TargetAdmission::refused{VelunorAgent::unreadableTargetRefusal()}};
    }
    VelunorCore::SecureVerdict recheck(const VelunorAgent::ClearedTarget&) override {
      return {VelunorCore::SecureVerdict::notSecure{}};
    }
  };
  const VelunorAgent::MutationGate gate(
      std::make_shared<VelunorAgent::CheckedAccessibilityPermission>([](bool) { return true; }),
      std::make_shared<Cleared>());
  return std::move(gate.permit(VelunorAgent::ClearedTarget{}).value());
}

// The text's UTF-16 units, as the accessibility bus counts them.
inline std::u16string units(std::string_view utf8) { return VelunorAgent::utf16Repairing(utf8); }

class AlwaysTrusted final : public VelunorAgent::AccessibilityPermission {
 public:
  VelunorAgent::AccessibilityTrust status() override { return VelunorAgent::AccessibilityTrust::trusted; }
  VelunorAgent::AccessibilityTrust requestTrust() override { return VelunorAgent::AccessibilityTrust::trusted; }
};

// The application's capture of the focused field over `tree`, as a hold
// begins: every process trusted, no application's policy refusing.
inline auto trustingCapture(const std::shared_ptr<AtspiAccessibilityTree>& tree, DesktopWorkspace& workspace,
                            VelunorPlatform::MainQueue& queue) {
  return VelunorAgent::SystemTargetCapture::make(
      {tree, [] { return std::optional<VelunorAgent::InputActivityRevision>(); }, workspace, queue},
      std::make_shared<AlwaysTrusted>(), std::make_shared<VelunorAgent::WorkspaceActivations>(workspace), nullptr,
      [](std::string_view, const std::set<VelunorAgent::ApplicationPolicyOperation>&) { return true; });
}

}  // namespace VelunorPlatform::Linux::tests

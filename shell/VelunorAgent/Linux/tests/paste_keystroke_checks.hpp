#pragma once

// What the tests of the paste keystrokes share: every target clear at the
// write's last check, and the keystroke's two forms seen arrive in the
// test editor.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Execution/Paste/keyboard_paste.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "hold_key_fakes.hpp"

namespace VelunorAgent::Linux::tests {

// What the tests write into is the editor they started.
class ClearTargets final : public SecureTargetDetection {
 public:
  TargetAdmission admit() override { return {}; }
  SecureVerdict recheck(const ClearedTarget&) override { return {SecureVerdict::notSecure{}}; }
};

// What the editor reported and no wait took, for a failure's message.
inline std::string reported(VelunorPlatform::Linux::testing::TestEditor& editor) {
  std::string lines;
  for (const auto& line : editor.takeReports()) lines += "[" + line + "] ";
  return lines;
}

// The paste keystroke into the editor's focused field, first for the
// editor itself (Control-V), then, its target named `terminal` by
// `application`, for a terminal (Control-Shift-V): each seen arrive by the
// editor.
inline void expectBothKeystrokes(KeyboardPaste& paste, VelunorPlatform::Linux::testing::TestEditor& editor,
                                 std::string& application, const std::string& terminal) {
  const MutationGate gate{std::make_shared<Trusted>(), std::make_shared<ClearTargets>()};
  ASSERT_TRUE(paste.send(editor.pid(), {}, std::move(gate.permit(ClearedTarget{}).value())).has_value());
  const auto pasted = editor.waitForReport("key v control");
  ASSERT_TRUE(pasted) << pasted.error() << "; it reported " << reported(editor);
  application = terminal;
  ASSERT_TRUE(paste.send(editor.pid(), {}, std::move(gate.permit(ClearedTarget{}).value())).has_value());
  const auto shifted = editor.waitForReport("key v control+shift");
  EXPECT_TRUE(shifted) << shifted.error() << "; it reported " << reported(editor);
}

}  // namespace VelunorAgent::Linux::tests

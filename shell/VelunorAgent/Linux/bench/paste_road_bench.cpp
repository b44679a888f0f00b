// The paste road into another application's field, from the moment the
// dictated text is known at the release to its verified write: the user's
// clipboard saved, the text put on it, the paste keystroke, the test
// editor's paste-only field showing the text (its own report), the user's
// clipboard put back. On X11 (XTest, the CLIPBOARD selection) in the
// program's X session, beside the same road on Wayland (a virtual keyboard
// and data control, with its wait for the focused program to take the
// keyboard's keymap) in a sway session started for it, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "VelunorAgent/Accessibility/accessibility_permission.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Execution/Paste/system_pasteboard.hpp"
#include "VelunorAgent/Linux/wayland/Execution/virtual_keyboard_paste.hpp"
#include "VelunorAgent/Linux/x11/Execution/xtest_keyboard_paste.hpp"
#include "VelunorPlatform/Linux/common/Application/windowing_system.hpp"
#include "VelunorPlatform/Linux/wayland/Compositor/wayland_connection.hpp"
#include "VelunorPlatform/Linux/wayland/Pasteboard/data_control_pasteboard.hpp"
#include "VelunorPlatform/Linux/x11/Pasteboard/x11_pasteboard.hpp"
#include "VelunorPlatform/Linux/testing/clipboard_answers.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "bench_desktop.hpp"
#include "run_awaitable.hpp"

namespace VelunorAgent::Linux::bench {
namespace {

using Clock = std::chrono::steady_clock;
using VelunorPlatform::Linux::testing::DesktopSession;
using VelunorPlatform::Linux::testing::EditorField;
using VelunorPlatform::Linux::testing::TestEditor;

constexpr std::string_view dictated = "please call me when you get home";

class Granted final : public AccessibilityPermission {
 public:
  AccessibilityTrust status() override { return AccessibilityTrust::trusted; }
  AccessibilityTrust requestTrust() override { return AccessibilityTrust::trusted; }
};

class ClearedField final : public SecureTargetDetection {
 public:
  TargetAdmission admit() override { return {}; }
  SecureVerdict recheck(const ClearedTarget&) override { return {SecureVerdict::notSecure{}}; }
};

// One windowing system's road: its clipboard, its keystroke and the editor
// with its paste-only field focused.
struct PasteSide {
  std::unique_ptr<VelunorPlatform::Pasteboard> board;
  std::unique_ptr<KeyboardPaste> keys;
  std::unique_ptr<TestEditor> editor;
  std::string failure;

  // The keystroke first: on sway it is the seat's only keyboard, which
  // lets the editor's window be activated.
  PasteSide(const DesktopSession& session, std::unique_ptr<VelunorPlatform::Pasteboard> pasteboard,
            std::unique_ptr<KeyboardPaste> keystroke)
      : board(std::move(pasteboard)), keys(std::move(keystroke)) {
    if (!board || !keys || keys->availability() != KeyboardPasteAvailability::available) {
      failure = "no clipboard or no paste keystroke";
      return;
    }
    auto launched = TestEditor::launch(session);
    if (!launched) {
      failure = launched.error();
      return;
    }
    editor = std::move(*launched);
    if (!editor->activate() || !editor->focus(EditorField::pasteOnly)) failure = "the editor did not take focus";
    // The user's own clipboard: words and a picture.
    VelunorPlatform::Linux::testing::clearAnswer(*board);
    auto item = board->makeItem();
    item->setData(pasteboardTextType, {'m', 'i', 'n', 'e'});
    item->setData("image/png", VelunorPlatform::PasteboardBytes(64 * 1024, 0x5a));
    if (failure.empty() && !VelunorPlatform::Linux::testing::writeAnswer(*board, {item}))
      failure = "the user's clipboard was not set";
  }
  ~PasteSide() {
    if (editor) editor->quit();
  }
};

void pasteVerifiedAndRestored(benchmark::State& state, PasteSide& side) {
  if (!side.failure.empty()) return state.SkipWithError(side.failure.c_str());
  SystemPasteboard board(*side.board);
  const MutationGate gate(std::make_shared<Granted>(), std::make_shared<ClearedField>());
  for (auto _ : state) {
    if (!side.editor->set(EditorField::pasteOnly, "")) return state.SkipWithError("the field was not emptied");
    auto permit = gate.permit(ClearedTarget{});
    if (!permit) return state.SkipWithError("the gate refused the paste");
    const auto start = Clock::now();
    auto saved = VelunorCore::testing::run(board.snapshot(fallbackPasteboardBudget));
    auto* snapshot = std::get_if<PasteboardSnapshot>(&saved);
    const bool pasted =
        snapshot != nullptr &&
        std::holds_alternative<PasteboardWrite::written>(writtenInPlace(board, std::string(dictated)).value) &&
        side.keys->send(side.editor->pid(), {}, std::move(*permit)).has_value() &&
        side.editor->waitForText(EditorField::pasteOnly, dictated).has_value() &&
        std::holds_alternative<PasteboardRestore::restored>(
            VelunorCore::testing::run(board.restore(std::move(*snapshot))).value);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!pasted) return state.SkipWithError("the paste did not land or the clipboard was not put back");
  }
}

std::string editorName(std::int32_t) { return "velunor-test-editor"; }

void X11PasteVerifiedAndRestored(benchmark::State& state) {
  PasteSide side(desktop(), VelunorPlatform::Linux::X11Pasteboard::connect(desktop().display()),
                 std::make_unique<XTestKeyboardPaste>(desktop().display(), editorName));
  pasteVerifiedAndRestored(state, side);
}
BENCHMARK(X11PasteVerifiedAndRestored)->UseManualTime()->Unit(benchmark::kMillisecond);

void WaylandPasteVerifiedAndRestored(benchmark::State& state) {
  auto session = DesktopSession::startWayland(DesktopSession::Compositor::sway);
  if (!session) return state.SkipWithError(session.error().c_str());
  const auto socket = VelunorPlatform::Linux::waylandSocket(VelunorPlatform::Linux::SessionVariables::ofThisProcess());
  if (!socket) return state.SkipWithError("the sway session has no socket");
  {
    // One connection for the clipboard and the keystroke, as the application has.
    const auto compositor = VelunorPlatform::Linux::WaylandConnection::connect(*socket);
    PasteSide side(**session, VelunorPlatform::Linux::DataControlPasteboard::connect(compositor),
                   std::make_unique<VirtualKeyboardPaste>(compositor, editorName));
    pasteVerifiedAndRestored(state, side);
  }
  (*session)->stop();
}
BENCHMARK(WaylandPasteVerifiedAndRestored)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace VelunorAgent::Linux::bench

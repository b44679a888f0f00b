// The accessibility road into another application: the capture of the
// focused field as a hold begins, and one write of a 100-character text at
// its caret read back to verify that the field holds it. Over the
// accessibility bus against the test editor (GTK 4) of the session, beside
// the same agent code over the simulated desktop's tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Simulated/System/simulated_desktop_backends.hpp"
#include "VelunorAgent/Admission/secure_target_detection.hpp"
#include "VelunorAgent/Execution/Checks/mutation_gate.hpp"
#include "VelunorAgent/Linux/common/Microphone/pulse_server.hpp"
#include "VelunorAgent/Linux/x11/System/x11_desktop_backends.hpp"
#include "VelunorAgent/Simulated/System/simulated_key_backends.hpp"
#include "VelunorAgent/System/desktop_backends.hpp"
#include "VelunorAgent/TargetCapture/accessibility_target_capture.hpp"
#include "VelunorAgent/Workspace/application_activations.hpp"
#include "VelunorAgent/Workspace/running_applications.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"
#include "VelunorPlatform/Linux/common/Workspace/desktop_workspace.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "VelunorPlatform/Simulated/world.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Linux/testing/main_context_wait.hpp"
#include "bench_desktop.hpp"

namespace VelunorAgent::Linux::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Element = AccessibilityTree::Element;
using VelunorPlatform::Linux::testing::EditorField;
using VelunorPlatform::Linux::testing::TestEditor;

// What the field holds before each write: the caret at its end.
constexpr std::string_view before = "Hello world";
constexpr std::int64_t beforeLength = 11;
// A dictated sentence of 100 characters.
constexpr std::string_view dictated =
    "the quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly past the gate";
static_assert(dictated.size() == 100);

// The last check before a write clears the benchmark's own target: what
// is measured is the write and its readback.
class ClearedDetection final : public SecureTargetDetection {
 public:
  TargetAdmission admit() override { return {TargetAdmission::refused{unreadableTargetRefusal()}}; }
  SecureVerdict recheck(const ClearedTarget&) override { return {SecureVerdict::notSecure{}}; }
};

// One desktop's side: its backends, the capture the agent builds over
// them, how the field is put back before a write, and the field's element.
struct AccessibilitySide {
  DesktopBackends backends;
  std::shared_ptr<FocusedTargetCapture> capture;
  std::function<bool()> reset;
  Element field;
};

// The capture as the system builds it over the desktop's backends, with no
// preferences and a policy that allows everything.
std::shared_ptr<FocusedTargetCapture> captureOver(const DesktopBackends& backends,
                                                  VelunorPlatform::Workspace& workspace,
                                                  VelunorPlatform::MainQueue& queue) {
  AccessibilityTargetCapture::Parts parts;
  parts.trust = backends.trust;
  parts.tree = backends.tree;
  parts.apps = std::make_shared<WorkspaceRunningApplications>(workspace, queue);
  parts.activations = std::make_shared<WorkspaceActivations>(workspace);
  parts.ownPid = workspace.ownProcessIdentifier();
  parts.inputActivity = backends.inputActivity;
  parts.preferClipboardInsertion = [] { return false; };
  parts.allowOpaquePaste = [] { return false; };
  parts.applicationPolicy = [](std::string_view, const std::set<ApplicationPolicyOperation>&) { return true; };
  parts.ids = randomTargetIds();
  parts.queue = &queue;
  return std::make_shared<AccessibilityTargetCapture>(std::move(parts));
}

void captureFocusedTarget(benchmark::State& state, AccessibilitySide& side) {
  for (auto _ : state) {
    auto captured = side.capture->capture();
    if (!captured) {
      const auto why = "the focused field was not captured: " + std::string(VelunorCore::caseName(captured.error()));
      state.SkipWithError(why.c_str());
      return;
    }
    benchmark::DoNotOptimize(captured);
  }
}

// Each iteration: the field put back (not timed), then the write at the
// caret and the readback of the written text and of the caret after it.
void writeAndVerify(benchmark::State& state, AccessibilitySide& side) {
  const MutationGate gate(side.backends.trust, std::make_shared<ClearedDetection>());
  const auto expected = utf16Repairing(dictated);
  const auto written = static_cast<std::int64_t>(expected.size());
  const UTF16Span span{beforeLength, beforeLength + written};
  for (auto _ : state) {
    if (!side.reset()) {
      state.SkipWithError("the field was not put back");
      return;
    }
    auto permit = gate.permit(ClearedTarget{});
    if (!permit) {
      state.SkipWithError("the gate refused the write");
      return;
    }
    const auto start = Clock::now();
    const auto wrote =
        side.backends.writer->replaceSelectedText(side.field, std::string(dictated), {}, std::move(*permit));
    const bool verified = wrote && side.backends.tree->text(side.field, span) == expected &&
                          side.backends.tree->selectedUTF16Range(side.field) == UTF16Span{span.end, span.end};
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    if (!verified) {
      state.SkipWithError("the write did not read back");
      return;
    }
  }
}

// The session's test editor with its text view focused, as the tree has
// been told; null when it could not be set up.
struct EditorDesktop {
  VelunorPlatform::MainQueue queue;
  PulseServer sound{queue};
  VelunorPlatform::Linux::DesktopWorkspace workspace;
  std::unique_ptr<TestEditor> editor;
  std::optional<AccessibilitySide> side;
  std::string failure;

  EditorDesktop() {
    // This thread is the queue's main thread from here on.
    queue.poll();
    auto backends = X11DesktopBackends::make({"", sound, workspace});
    auto launched = TestEditor::launch(desktop());
    if (!backends || !launched) {
      failure = !backends ? backends.error() : launched.error();
      return;
    }
    editor = std::move(*launched);
    if (!editor->activate() || !editor->set(EditorField::text, before) || !editor->focus(EditorField::text)) {
      failure = "the editor did not take focus";
      return;
    }
    auto& tree = *backends->tree;
    Element field;
    const bool focused = VelunorPlatform::Linux::testing::runMainContextUntil([&] {
      auto application = tree.focusedApplication();
      if (!application || tree.pid(*application).value_or(0) != editor->pid()) return false;
      auto element = tree.focusedElement(*application);
      if (!element || tree.role(*element) != ElementRole::textArea) return false;
      field = *element;
      return true;
    });
    if (!focused) {
      failure = "the text view was never reported focused";
      return;
    }
    auto capture = captureOver(*backends, workspace, queue);
    auto* shown = editor.get();
    side.emplace(AccessibilitySide{std::move(*backends), std::move(capture),
                                   [shown] {
                                     return shown->set(EditorField::text, before) &&
                                            shown->select(EditorField::text, beforeLength, beforeLength);
                                   },
                                   field});
  }
  ~EditorDesktop() {
    if (editor) editor->quit();
  }
};

// The simulated desktop with an editor in front and its field focused.
struct SimulatedDesktop {
  VelunorPlatform::MainQueue queue;
  VelunorPlatform::Simulated::World world{queue};
  VelunorPlatform::Simulated::Application& application =
      world.addApplication({"com.example.editor", "Editor", 501, {}});
  VelunorPlatform::Simulated::Element& body =
      application.window("Document").addTextField("body", utf16Repairing(before));
  std::optional<AccessibilitySide> side;

  SimulatedDesktop() {
    queue.poll();
    world.user().focus(application);
    world.user().click(body);
    queue.poll();
    auto backends = VelunorAgent::Simulated::desktopBackends(world);
    const auto field = backends.tree->focusedElement(backends.tree->application(application.pid()));
    auto capture = captureOver(backends, world.workspace(), queue);
    side.emplace(AccessibilitySide{std::move(backends), std::move(capture),
                                   [this] {
                                     world.user().edit(body, utf16Repairing(before));
                                     queue.poll();
                                     return true;
                                   },
                                   field.value_or(Element{})});
  }
};

void AtspiCaptureFocusedTarget(benchmark::State& state) {
  EditorDesktop editor;
  if (!editor.side) return state.SkipWithError(editor.failure.c_str());
  captureFocusedTarget(state, *editor.side);
}
BENCHMARK(AtspiCaptureFocusedTarget)->Unit(benchmark::kMillisecond);

void SimulatedCaptureFocusedTarget(benchmark::State& state) {
  SimulatedDesktop simulated;
  captureFocusedTarget(state, *simulated.side);
}
BENCHMARK(SimulatedCaptureFocusedTarget)->Unit(benchmark::kMicrosecond);

void AtspiWriteHundredCharactersVerified(benchmark::State& state) {
  EditorDesktop editor;
  if (!editor.side) return state.SkipWithError(editor.failure.c_str());
  writeAndVerify(state, *editor.side);
}
BENCHMARK(AtspiWriteHundredCharactersVerified)->UseManualTime()->Unit(benchmark::kMillisecond);

void SimulatedWriteHundredCharactersVerified(benchmark::State& state) {
  SimulatedDesktop simulated;
  writeAndVerify(state, *simulated.side);
}
BENCHMARK(SimulatedWriteHundredCharactersVerified)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace VelunorAgent::Linux::bench

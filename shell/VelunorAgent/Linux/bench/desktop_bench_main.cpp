// The Linux desktop backends' benchmarks, each beside its peer in the same
// run, in a desktop session of their own (an X server, the buses with the
// accessibility registry, the sound server): started before the first
// benchmark, ended after the last.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <cstdio>
#include <memory>

#include "VelunorAgent/Linux/Accessibility/atspi_trust.hpp"
#include "VelunorPlatform/Linux/testing/test_editor.hpp"
#include "bench_desktop.hpp"

namespace VelunorAgent::Linux::bench {

namespace {
std::unique_ptr<VelunorPlatform::Linux::testing::DesktopSession> session;
}  // namespace

VelunorPlatform::Linux::testing::DesktopSession& desktop() { return *session; }

bool runGlibUntil(const std::function<bool()>& condition) {
  bool over = false;
  const guint limit = g_timeout_add_seconds(
      static_cast<guint>(VelunorPlatform::Linux::testing::TestEditor::answerLimit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &over);
  while (!condition() && !over) g_main_context_iteration(nullptr, TRUE);
  if (!over) g_source_remove(limit);
  return condition();
}

}  // namespace VelunorAgent::Linux::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto started = VelunorPlatform::Linux::testing::DesktopSession::start();
  if (!started) {
    std::fprintf(stderr, "desktop session: %s\n", started.error().c_str());
    return 1;
  }
  VelunorAgent::Linux::bench::session = std::move(*started);
  // The toolkits' accessibility on, as a user who granted it has it.
  if (!VelunorAgent::Linux::isAccessibilityTrusted(true)) {
    std::fputs("desktop session: the accessibility bus does not answer\n", stderr);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  VelunorAgent::Linux::bench::session.reset();
  return 0;
}

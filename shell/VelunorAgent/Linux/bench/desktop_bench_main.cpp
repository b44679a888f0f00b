// The Linux desktop backends' benchmarks, each beside its peer in the same
// run, in a desktop session of their own (an X server, the buses with the
// accessibility registry, the sound server): started before the first
// benchmark, ended after the last.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "VelunorAgent/Linux/common/Accessibility/atspi_trust.hpp"
#include "bench_desktop.hpp"

namespace VelunorAgent::Linux::bench {

namespace {
std::unique_ptr<VelunorPlatform::Linux::testing::DesktopSession> session;
}  // namespace

VelunorPlatform::Linux::testing::DesktopSession& desktop() { return *session; }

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

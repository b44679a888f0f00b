// One update of the listening bar at a new level: the bar's view tree built
// again, reconciled with the one on screen and applied. Beside it, the
// baseline builds as many plain structs as that tree has elements, so the
// figure reads as a cost per element of the view layer.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPresentation/bar_views.hpp"

namespace {

using namespace VelunorCore;

BarState listening() {
  return BarState{
      BarFrame{BarFrame::listening{{BarPartial{"so the plan for today is", " to"}, "fin", "fn", "Listening"}}},
      std::nullopt, std::nullopt, BarEdge::bottom};
}

std::size_t elements(const VelunorPlatform::Views::Element& element) {
  std::size_t count = 1;
  for (const auto& child : element.children) count += elements(child);
  return count;
}

// A node of the size the view layer's elements carry the most of: a name,
// a text and its children.
struct Plain {
  std::string identity;
  std::string text;
  std::vector<Plain> children;
};

struct Bar {
  VelunorPlatform::MainQueue queue{0};
  VelunorPlatform::Simulated::ManualHostClock clock;
  VelunorPlatform::Views::HostingView<VelunorPresentation::BarView> host{
      queue, clock, "bar", VelunorPresentation::BarView{listening(), 0, [](const BarIntent&) {}}};
};

void listeningUpdate(benchmark::State& state) {
  Bar bar;
  float level = 0;
  for (auto _ : state) {
    level = level >= 1 ? 0 : level + 0.01F;
    bar.host.setRootView({listening(), level, [](const BarIntent&) {}});
    benchmark::DoNotOptimize(bar.host.content().root());
  }
  state.counters["elements"] = static_cast<double>(elements(bar.host.content().root()));
}
BENCHMARK(listeningUpdate);

void plainStructs(benchmark::State& state) {
  const Bar bar;
  const auto count = elements(bar.host.content().root());
  for (auto _ : state) {
    Plain root{"bar", "", {}};
    root.children.reserve(count);
    for (std::size_t index = 1; index < count; ++index) root.children.push_back({"bar.node", "Listening", {}});
    benchmark::DoNotOptimize(root);
  }
  state.counters["elements"] = static_cast<double>(count);
}
BENCHMARK(plainStructs);

}  // namespace

// The layout of the settings pane's whole window (the general pane with
// every row it can show, in the main window's detail column), which runs on
// every state update. Beside it, one measuring pass of the same tree with
// nothing placed, so the figure reads as what placing adds.

#include <benchmark/benchmark.h>

#include <memory>

#include "VelunorPlatform/Simulated/manual_host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Measure/ideal_size.hpp"
#include "VelunorPlatform/Views/Measure/layout.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "VelunorPresentation/settings_pane_view.hpp"
#include "VelunorPresentation/settings_store.hpp"
#include "settings_sections.hpp"

namespace {

namespace Views = VelunorPlatform::Views;
using namespace VelunorPresentation;
using namespace VelunorPresentation::Testing;

constexpr Views::Size window{619, 500};

std::size_t elements(const Views::Element& element) {
  std::size_t count = 1;
  for (const auto& child : element.children) count += elements(child);
  if (element.background) count += elements(*element.background);
  if (element.overlay) count += elements(*element.overlay);
  return count;
}

struct Settings {
  Settings() {
    auto state = everyPane(SettingsPane::general);
    state.general.locale = localeChoice();
    state.general.localeMessage = "Velunor can't change the language right now.";
    state.general.localeAction =
        settingsControl("settings.general.locale.tryAgain", "Try again", {SettingsIntent::localeTryAgain{}});
    state.general.updates = updatesToggle();
    screen = std::make_shared<HeldSettings>(std::move(state));
    section = SettingsSection::make(queue, screen, nullptr, nullptr);
    content = std::make_unique<Views::ViewWindow>(queue, clock, "settings", [this] {
      return SettingsPaneView{section, "Settings", nullptr}.body();
    });
    // What the section publishes arrives on the main queue.
    while (queue.poll() > 0) {
    }
  }

  VelunorPlatform::MainQueue queue{0};
  VelunorPlatform::Simulated::ManualHostClock clock;
  std::shared_ptr<HeldSettings> screen;
  std::shared_ptr<SettingsSection> section;
  std::unique_ptr<Views::ViewWindow> content;
  const Views::TextMetrics& metrics = Views::pageTextMetrics();
};

void settingsLayout(benchmark::State& state) {
  const Settings settings;
  for (auto _ : state) {
    auto laid = Views::layOut(settings.content->root(), window, settings.metrics);
    benchmark::DoNotOptimize(laid);
  }
  state.counters["elements"] = static_cast<double>(elements(settings.content->root()));
}
BENCHMARK(settingsLayout)->Unit(benchmark::kMicrosecond);

void settingsMeasureOnly(benchmark::State& state) {
  const Settings settings;
  for (auto _ : state) {
    auto size = Views::idealSize(settings.content->root(), settings.metrics, {window.width, window.height});
    benchmark::DoNotOptimize(size);
  }
  state.counters["elements"] = static_cast<double>(elements(settings.content->root()));
}
BENCHMARK(settingsMeasureOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

#include "VelunorPresentation/level_meter_bars.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "kit_drawing.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;

float LevelMeterBars::drawn(float level) { return std::isfinite(level) ? std::clamp(level, 0.0F, 1.0F) : 0.0F; }

double LevelMeterBars::barHeight(int bar) const {
  if (!live) return floor;
  const auto share = profile[static_cast<std::size_t>(bar) % profile.size()];
  return floor + (height - floor) * share * drawn(level);
}

Views::Node LevelMeterBars::body() const {
  // The core words the level shown, as the core sent it.
  const auto speech = VelunorCore::microphoneMeterSpeech(live ? level : 0.0F);
  std::vector<Views::Node> bars;
  for (int bar = 0; bar < count; ++bar) {
    bars.push_back(Drawing::filled(Views::roundedRectangle(2, Views::CornerStyle::continuous),
                                   live ? Views::Foreground{tint} : Views::Foreground{SetupStyle::waveIdle})
                       .frame(2.5, barHeight(bar)));
  }
  return Views::hstack(std::move(bars), Views::Alignment::center, 2.5)
      .frame(std::nullopt, height)
      .accessibilityChildren(Views::AccessibilityChildren::ignore)
      .accessibilityLabel(speech.label)
      .accessibilityValue(speech.value);
}

}  // namespace VelunorPresentation

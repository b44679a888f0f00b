#pragma once

#include <array>

#include "VelunorPlatform/Views/Nodes/node.hpp"

namespace VelunorPresentation {

// The microphone level as a row of bars, each its own share of the level;
// while metering is not live every bar rests at the floor in the idle
// colour. The meter is one accessibility element, spoken as the core words
// the level it shows.
struct LevelMeterBars {
  float level = 0;
  bool live = false;
  int count = 10;
  double height = 22;
  VelunorPlatform::Views::Color tint;

  // Each bar's share of the level, in bar order; bar i uses entry i modulo 12.
  static constexpr std::array<float, 12> profile{0.55F, 0.8F,  1.0F,  0.7F, 0.9F, 0.6F,
                                                 0.95F, 0.75F, 0.85F, 0.5F, 0.7F, 0.9F};
  static constexpr double floor = 4;

  // The level as the bars draw it: within 0...1, and 0 for a level that is
  // not finite (a meter can show no infinite loudness), so that no bar
  // outgrows the meter or shrinks below the floor.
  static float drawn(float level);
  // The height of bar i.
  double barHeight(int bar) const;
  VelunorPlatform::Views::Node body() const;
};

}  // namespace VelunorPresentation

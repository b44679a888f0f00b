#pragma once

namespace VelunorPlatform {

// A rectangle in screen points, the origin at its lower left corner and y
// growing upwards, as the window server places windows.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const noexcept { return x; }
  double maxX() const noexcept { return x + width; }
  double midX() const noexcept { return x + width * 0.5; }
  double minY() const noexcept { return y; }
  double maxY() const noexcept { return y + height; }
  double midY() const noexcept { return y + height * 0.5; }
  bool contains(double px, double py) const noexcept { return px >= x && px < maxX() && py >= y && py < maxY(); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace VelunorPlatform

#include "VelunorPlatform/Windows/view.hpp"

#include <algorithm>
#include <utility>

namespace VelunorPlatform {

void View::setFrame(Rect frame) {
  const bool resized = frame.width != frame_.width || frame.height != frame_.height;
  frame_ = frame;
  if (resized) updateTrackingAreas();
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
  if (area) areas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
  areas_.erase(std::remove(areas_.begin(), areas_.end(), area), areas_.end());
}

}  // namespace VelunorPlatform

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VelunorPlatform/Windows/rect.hpp"

namespace VelunorPlatform {

class View;
class Window;

// A mouse event as a view receives it: where the pointer is, in screen points.
struct MouseEvent {
  double x = 0;
  double y = 0;
};

// A region of a view that reports the pointer's entering and leaving to its
// owner. The owner is held weakly: an area never keeps its view alive.
struct TrackingArea {
  Rect rect;
  std::uint64_t options = 0;
  std::weak_ptr<View> owner;
};

// A view of one of this process's windows: its frame in the window's content
// and the tracking areas installed on it. Main thread.
class View : public std::enable_shared_from_this<View> {
 public:
  explicit View(Rect frame = {}) : frame_(frame) {}
  virtual ~View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  const Rect& frame() const noexcept { return frame_; }
  // A new frame updates the tracking areas when the size changed.
  void setFrame(Rect frame);
  // The part of the view that can be seen: its whole bounds, in view points.
  Rect visibleRect() const noexcept { return {0, 0, frame_.width, frame_.height}; }
  Window* window() const noexcept { return window_; }

  void addTrackingArea(std::shared_ptr<TrackingArea> area);
  void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
  const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const noexcept { return areas_; }

  // Called when the view's geometry or window changed; a view that tracks
  // the pointer installs its areas again here.
  virtual void updateTrackingAreas() {}
  virtual void mouseEntered(const MouseEvent&) {}
  virtual void mouseExited(const MouseEvent&) {}
  // Whether a click that activates the window also acts on the view.
  virtual bool acceptsFirstMouse(const MouseEvent*) const { return false; }

 private:
  friend class Window;

  Rect frame_;
  Window* window_ = nullptr;
  std::vector<std::shared_ptr<TrackingArea>> areas_;
};

}  // namespace VelunorPlatform

#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Threads/host_clock.hpp"
#include "VelunorPlatform/Threads/main_queue.hpp"
#include "VelunorPlatform/Views/Layout/text_metrics.hpp"
#include "VelunorPlatform/Views/Hosting/hosting_view.hpp"
#include "VelunorPlatform/Windows/window.hpp"
#include "VelunorPlatform/Windows/windows.hpp"
#include "VelunorPresentation/microphone_level_store.hpp"
#include "VelunorPresentation/screen_stores.hpp"

namespace VelunorPlatform {
class AccessibilityAnnouncer;
}

namespace VelunorPresentation {

// What the bar draws on and measures with. The announcer and the metrics
// may be absent: then nothing is announced and texts are measured by the
// view layer's fixed advances.
struct BarSurroundings {
  VelunorPlatform::MainQueue& main;
  VelunorPlatform::HostClock& clock;
  VelunorPlatform::Windows& windows;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  const VelunorPlatform::Views::TextMetrics* metrics = nullptr;
};

// The floating panel the bar lives in: above ordinary and floating windows,
// on every space and over full-screen windows, never active, never main, and
// shown and hidden without the window server's animation.
class VelunorBarPanel final : public VelunorPlatform::Panel {
 public:
  static constexpr double width = 568;
  static constexpr double height = 112;
  // The bar's views sit this far inside every panel edge.
  static constexpr double inset = 24;
  // The bar's content keeps this far from the edge of the visible frame.
  static constexpr double edgeGap = 22;

  explicit VelunorBarPanel(VelunorPlatform::Windows& windows);

  // The panel's size for a state: a template offer grows the panel to its
  // fitting height, every other state has the fixed height.
  static VelunorPlatform::Views::Size size(const VelunorCore::BarState& state, const BarSurroundings& surroundings);
  // The panel height for a template whose content fits in `fitting` points.
  static double templateHeight(double fitting);

  bool canBeActive() const override { return false; }
  bool canBecomeMain() const override { return false; }
};

// The panel's root view: the bar against the panel edge that faces the
// screen edge it sits at.
struct BarPanelContent {
  std::shared_ptr<BarStore> store;
  std::shared_ptr<MicrophoneLevelStore> level;
  double height = VelunorBarPanel::height;
  VelunorPlatform::AccessibilityAnnouncer* announcer = nullptr;
  VelunorPlatform::Views::Node body() const;
};

// The panel's content view: it reports the pointer entering and leaving the
// whole panel, margins included, and lets a click act at once although the
// panel is never key.
class BarHostingView final : public VelunorPlatform::Views::HostingView<BarPanelContent> {
 public:
  using HostingView::HostingView;

  std::function<void(bool inside)> onHover;
  // The area installed last.
  std::shared_ptr<VelunorPlatform::TrackingArea> tracking;

  void updateTrackingAreas() override;
  void mouseEntered(const VelunorPlatform::MouseEvent&) override;
  void mouseExited(const VelunorPlatform::MouseEvent&) override;
  bool acceptsFirstMouse(const VelunorPlatform::MouseEvent*) const override { return true; }
};

// The dictation bar: the bar screen's store shown in its panel, placed at
// the top or bottom edge of the screen for each state the store takes, and
// off screen while the frame is hidden. Main thread.
class VelunorBar : public std::enable_shared_from_this<VelunorBar> {
  struct Private {};

 public:
  using VisibleFrame = std::function<std::optional<VelunorPlatform::Rect>()>;

  // `visibleFrame` answers where the bar may go; by default the visible
  // frame of the first screen, the one with the menu bar.
  static std::shared_ptr<VelunorBar> make(BarSurroundings surroundings, std::shared_ptr<BarStore> store,
                                          std::shared_ptr<MicrophoneLevelStore> level, VisibleFrame visibleFrame = {});
  VelunorBar(Private, BarSurroundings surroundings, std::shared_ptr<BarStore> store,
             std::shared_ptr<MicrophoneLevelStore> level, VisibleFrame visibleFrame);
  VelunorBar(const VelunorBar&) = delete;
  VelunorBar& operator=(const VelunorBar&) = delete;

  static VisibleFrame mainScreen(VelunorPlatform::Windows& windows);

  // Sizes and positions the panel for the state; without a screen the
  // panel keeps its frame.
  void place(const VelunorCore::BarState& state);
  // Tells the bar screen; a visible panel is placed again at once for the
  // current state, before the core's new state arrives.
  void preferencesChanged();

  VelunorBarPanel& panel() noexcept { return panel_; }
  BarHostingView& host() noexcept { return *host_; }
  const std::shared_ptr<BarStore>& store() const noexcept { return store_; }

 private:
  void show(const VelunorCore::BarState& state);

  BarSurroundings surroundings_;
  std::shared_ptr<BarStore> store_;
  std::shared_ptr<MicrophoneLevelStore> level_;
  VelunorBarPanel panel_;
  std::shared_ptr<BarHostingView> host_;
  VisibleFrame visibleFrame_;
};

}  // namespace VelunorPresentation

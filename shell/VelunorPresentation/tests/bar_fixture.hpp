#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelunorCore/generated/bar_and_menu.hpp"
#include "VelunorPlatform/Simulated/recording_announcer.hpp"
#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPresentation/velunor_bar_panel.hpp"
#include "held_screen.hpp"
#include "views_fixture.hpp"

// A bar over a screen the test holds, on the simulated window server with
// one screen whose visible frame is (0, 0, 1440, 875).
namespace VelunorPresentation::Testing {

using namespace VelunorCore;

inline BarState barState(BarFrame frame, BarEdge edge = BarEdge::top,
                         std::optional<BarRecovery> recovery = std::nullopt,
                         std::optional<std::string> announcement = std::nullopt) {
  return BarState{std::move(frame), std::move(recovery), std::move(announcement), edge};
}
inline BarState hiddenState(BarEdge edge = BarEdge::top) { return barState(BarFrame{BarFrame::hidden{}}, edge); }
inline BarState dormantState(BarEdge edge = BarEdge::top) {
  return barState(BarFrame{BarFrame::dormant{"Hold fn to dictate"}}, edge);
}
inline BarRecovery recovery() {
  return BarRecovery{"Your last words were kept.", BarControl{"Copy", BarIntent{BarIntent::copyText{}}},
                     BarControl{"Dismiss", BarIntent{BarIntent::dismissRecovery{}}}};
}

class BarFixture : protected VelunorPlatform::Views::Testing::ViewsFixture {
 protected:
  using Held = VelunorScreenSupport::Testing::HeldScreen<BarState, BarIntent>;

  // The bar made over a screen that shows `first`.
  void start(BarState first, VelunorBar::VisibleFrame visibleFrame = {}) {
    screen_ = std::make_shared<Held>(std::move(first));
    store_ = BarStore::make(
        queue_, [screen = screen_] { return screen->state(); },
        [screen = screen_](const BarIntent& intent) { screen->send(intent); },
        [this](const std::shared_ptr<VelunorCore::ScreenObserver>& relay) { screen_->observe(relay); });
    bar_ = VelunorBar::make(surroundings(), store_, level_, std::move(visibleFrame));
    queue_.poll();
  }
  BarSurroundings surroundings() { return {queue_, clock_, windows_, &announcer_, nullptr}; }
  // The core publishes a new state.
  void publish(BarState state) {
    screen_->hold(std::move(state), ++revision_);
    screen_->tell(revision_);
    while (queue_.poll() > 0) {
    }
  }
  std::vector<BarIntent> sent() { return screen_->sent(); }

  VelunorPlatform::Simulated::WindowServer windows_{
      std::vector<VelunorPlatform::Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}}};
  VelunorPlatform::Simulated::RecordingAnnouncer announcer_;
  std::shared_ptr<MicrophoneLevelStore> level_ = MicrophoneLevelStore::make(queue_);
  std::shared_ptr<Held> screen_;
  std::shared_ptr<BarStore> store_;
  std::shared_ptr<VelunorBar> bar_;
  std::uint64_t revision_ = 0;
};

}  // namespace VelunorPresentation::Testing

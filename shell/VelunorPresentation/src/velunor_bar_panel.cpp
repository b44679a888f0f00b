#include "VelunorPresentation/velunor_bar_panel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "VelunorDesignTokens/velunor_tokens.hpp"
#include "VelunorPresentation/bar_views.hpp"

namespace VelunorPresentation {

namespace Views = VelunorPlatform::Views;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using VelunorCore::BarEdge;
using VelunorCore::BarFrame;
using VelunorCore::BarIntent;
using VelunorCore::BarState;
using VelunorPlatform::Rect;

namespace {

const Views::TextMetrics& metricsOf(const BarSurroundings& surroundings) {
  static const Views::FixedAdvanceTextMetrics fixed;
  return surroundings.metrics ? *surroundings.metrics : fixed;
}

}  // namespace

VelunorBarPanel::VelunorBarPanel(VelunorPlatform::Windows& windows)
    : Panel(windows, {{0, 0, width, height},
                      VelunorPlatform::WindowStyle::nonactivatingPanel,
                      VelunorPlatform::WindowBacking::buffered,
                      true}) {
  floatingPanel = true;
  activeOnlyWhenNeeded = true;
  hidesWhenInactive = false;
  level = VelunorPlatform::WindowLevel::status;
  collectionBehavior = VelunorPlatform::WindowCollection::canJoinAllSpaces |
                       VelunorPlatform::WindowCollection::stationary | VelunorPlatform::WindowCollection::ignoresCycle |
                       VelunorPlatform::WindowCollection::fullScreenAuxiliary;
  opaque = false;
  const auto clear = VelunorDesignTokens::resolveLight(Tokens::Native::clear);
  backgroundColor = {clear.red, clear.green, clear.blue, clear.alpha};
  hasShadow = false;
  draggableByBackground = false;
  releasedWhenClosed = false;
  skipsTaskbar = true;
  animationBehavior = VelunorPlatform::WindowAnimation::none;
}

double VelunorBarPanel::templateHeight(double fitting) { return std::max(std::ceil(fitting + 2 * inset), height); }

Views::Size VelunorBarPanel::size(const BarState& state, const BarSurroundings& surroundings) {
  const auto* offer = std::get_if<BarFrame::template_>(&state.frame.value);
  if (state.recovery || !offer) return {width, height};
  // A throwaway view of the same content the panel will show, measured
  // with nothing proposed.
  const Views::HostingView<BarContent> measured(surroundings.main, surroundings.clock, "bar.measure",
                                                BarContent{state.frame, 0, [](const BarIntent&) {}});
  return {width, templateHeight(measured.fittingSize(metricsOf(surroundings)).height)};
}

Views::Node BarPanelContent::body() const {
  const auto& state = store->state();
  std::vector<Views::Node> column;
  if (state.edge == BarEdge::bottom) column.push_back(Views::spacer(0));
  column.push_back(BarView{state, level->level(),
                           [weak = std::weak_ptr<BarStore>(store)](const BarIntent& intent) {
                             if (const auto kept = weak.lock()) kept->send(intent);
                           },
                           announcer}
                       .body());
  if (state.edge == BarEdge::top) column.push_back(Views::spacer(0));
  return Views::vstack(std::move(column), Views::Alignment::center, 0)
      .padding(VelunorBarPanel::inset)
      .frame(VelunorBarPanel::width, height);
}

void BarHostingView::updateTrackingAreas() {
  HostingView::updateTrackingAreas();
  if (tracking) removeTrackingArea(tracking);
  tracking = std::make_shared<VelunorPlatform::TrackingArea>(VelunorPlatform::TrackingArea{
      {},
      VelunorPlatform::TrackingOptions::mouseEnteredAndExited | VelunorPlatform::TrackingOptions::activeAlways |
          VelunorPlatform::TrackingOptions::inVisibleRect,
      weak_from_this()});
  addTrackingArea(tracking);
}

void BarHostingView::mouseEntered(const VelunorPlatform::MouseEvent&) {
  if (onHover) onHover(true);
}

void BarHostingView::mouseExited(const VelunorPlatform::MouseEvent&) {
  if (onHover) onHover(false);
}

std::shared_ptr<VelunorBar> VelunorBar::make(BarSurroundings surroundings, std::shared_ptr<BarStore> store,
                                             std::shared_ptr<MicrophoneLevelStore> level, VisibleFrame visibleFrame) {
  if (!visibleFrame) visibleFrame = mainScreen(surroundings.windows);
  auto bar = std::make_shared<VelunorBar>(Private{}, surroundings, std::move(store), std::move(level),
                                          std::move(visibleFrame));
  bar->store_->onChange = [weak = bar->weak_from_this()](const BarState& state) {
    if (const auto kept = weak.lock()) kept->show(state);
  };
  bar->show(bar->store_->state());
  return bar;
}

VelunorBar::VelunorBar(Private, BarSurroundings surroundings, std::shared_ptr<BarStore> store,
                       std::shared_ptr<MicrophoneLevelStore> level, VisibleFrame visibleFrame)
    : surroundings_(surroundings),
      store_(std::move(store)),
      level_(std::move(level)),
      panel_(surroundings.windows),
      host_(std::make_shared<BarHostingView>(
          surroundings.main, surroundings.clock, "bar",
          BarPanelContent{store_, level_, VelunorBarPanel::height, surroundings.announcer})),
      visibleFrame_(std::move(visibleFrame)) {
  host_->setFrame({0, 0, VelunorBarPanel::width, VelunorBarPanel::height});
  panel_.setContentView(host_);
  host_->onHover = [weak = std::weak_ptr<BarStore>(store_)](bool inside) {
    if (const auto kept = weak.lock()) kept->send(BarIntent{BarIntent::hover{inside}});
  };
}

VelunorBar::VisibleFrame VelunorBar::mainScreen(VelunorPlatform::Windows& windows) {
  return [&windows]() -> std::optional<Rect> {
    const auto screens = windows.screens();
    if (screens.empty()) return std::nullopt;
    return screens.front().visibleFrame;
  };
}

void VelunorBar::show(const BarState& state) {
  if (std::holds_alternative<BarFrame::hidden>(state.frame.value)) {
    panel_.hide();
    return;
  }
  place(state);
  // Shown in front whether the application is active or not, never key.
  if (!panel_.isVisible()) panel_.showWithoutActivating();
}

void VelunorBar::place(const BarState& state) {
  const auto visible = visibleFrame_();
  if (!visible) return;
  const auto [w, h] = VelunorBarPanel::size(state, surroundings_);
  // Only a new height replaces the root; other states keep the same one.
  if (host_->rootView().height != h) host_->setRootView({store_, level_, h, surroundings_.announcer});
  const double y = state.edge == BarEdge::top ? visible->maxY() - VelunorBarPanel::edgeGap + VelunorBarPanel::inset - h
                                              : visible->minY() + VelunorBarPanel::edgeGap - VelunorBarPanel::inset;
  // Halves round away from zero.
  const double x = std::round(visible->midX() - w * 0.5);
  panel_.setFrame({x, y, w, h}, false, false);
}

void VelunorBar::preferencesChanged() {
  store_->send(BarIntent{BarIntent::preferencesChanged{}});
  if (panel_.isVisible()) place(store_->state());
}

}  // namespace VelunorPresentation

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "VelunorPlatform/Simulated/window_server.hpp"
#include "VelunorPlatform/Windows/view.hpp"
#include "VelunorPlatform/Windows/window.hpp"

namespace VelunorPlatform::Simulated {
namespace {

using Kind = WindowEvent::Kind;

// A view that tracks its whole visible rectangle and counts what it hears.
struct CountingView : View {
  void updateTrackingAreas() override {
    View::updateTrackingAreas();
    if (area) removeTrackingArea(area);
    area = std::make_shared<TrackingArea>(TrackingArea{
        {},
        TrackingOptions::mouseEnteredAndExited | TrackingOptions::activeAlways | TrackingOptions::inVisibleRect,
        weak_from_this()});
    addTrackingArea(area);
    ++updates;
  }
  void mouseEntered(const MouseEvent&) override { heard.push_back(true); }
  void mouseExited(const MouseEvent&) override { heard.push_back(false); }
  bool acceptsFirstMouse(const MouseEvent*) const override { return firstMouse; }

  std::shared_ptr<TrackingArea> area;
  std::vector<bool> heard;
  int updates = 0;
  bool firstMouse = false;
};

struct Keyless : Panel {
  using Panel::Panel;
  bool canBeActive() const override { return false; }
};

std::vector<Kind> kinds(const WindowServer& server) {
  std::vector<Kind> seen;
  for (const auto& event : server.events()) seen.push_back(event.kind);
  return seen;
}

TEST(Windows, TheWindowServerOrdersByLevelThenByLastShown) {
  WindowServer server;
  Window low(server, {{0, 0, 100, 100}});
  Window other(server, {{0, 0, 100, 100}});
  Panel high(server, {{0, 0, 50, 50}, WindowStyle::nonactivatingPanel});
  high.level = WindowLevel::status;
  high.showWithoutActivating();
  low.showWithoutActivating();
  other.showWithoutActivating();
  EXPECT_EQ(server.onScreen(), (std::vector<const Window*>{&high, &other, &low}));
  low.showWithoutActivating();
  EXPECT_EQ(server.onScreen(), (std::vector<const Window*>{&high, &low, &other}));
  other.hide();
  EXPECT_EQ(server.onScreen(), (std::vector<const Window*>{&high, &low}));
  // A title bar sits above the content; a borderless panel is all content.
  EXPECT_EQ(low.frame(), (Rect{0, 0, 100, 128}));
  EXPECT_EQ(low.contentRect(), (Rect{0, 0, 100, 100}));
  EXPECT_EQ(high.frame(), high.contentRect());
}

TEST(Windows, OrderingInNeverMakesAWindowKeyAndAKeylessWindowRefusesTheKeyboard) {
  WindowServer server;
  Keyless panel(server, {{0, 0, 50, 50}, WindowStyle::nonactivatingPanel});
  Window window(server, {{0, 0, 100, 100}});
  panel.showWithoutActivating();
  EXPECT_EQ(server.activeWindow(), nullptr);
  EXPECT_FALSE(panel.makeActive());
  EXPECT_FALSE(panel.isActiveWindow());
  window.present();
  EXPECT_EQ(server.activeWindow(), &window);
  // Hiding the active window leaves the process without one.
  window.hide();
  EXPECT_EQ(server.activeWindow(), nullptr);
  EXPECT_FALSE(window.isActiveWindow());
  EXPECT_EQ(kinds(server), (std::vector<Kind>{Kind::shown, Kind::shown, Kind::becameKey, Kind::hidden}));
}

// A test waits for a window to show or go by what the server is told:
// each event is told once it is recorded and the windows on screen show it.
TEST(Windows, EachEventIsToldOnceTheServerShowsIt) {
  WindowServer server;
  Window window(server, {{0, 0, 100, 100}});
  std::vector<std::pair<Kind, std::size_t>> told;  // the last event, the windows on screen
  server.setEventObserver([&] { told.emplace_back(server.events().back().kind, server.onScreen().size()); });
  window.present();
  window.hide();
  window.present();
  window.close();
  EXPECT_EQ(told, (std::vector<std::pair<Kind, std::size_t>>{{Kind::shown, 1},
                                                             {Kind::becameKey, 1},
                                                             {Kind::hidden, 0},
                                                             {Kind::shown, 1},
                                                             {Kind::becameKey, 1},
                                                             {Kind::hidden, 0},
                                                             {Kind::closed, 0}}));
  EXPECT_EQ(told.size(), server.events().size());
}

TEST(Windows, TheDelegateHearsKeyChangesAndTheClose) {
  struct Told : WindowDelegate {
    void windowDidBecomeKey(Window&) override { heard.push_back("key"); }
    void windowDidResignKey(Window&) override { heard.push_back("resign"); }
    void windowWillClose(Window& window) override { heard.push_back(window.isVisible() ? "close visible" : "close"); }
    std::vector<std::string> heard;
  };
  WindowServer server;
  Window first(server, {{0, 0, 100, 100}});
  Window second(server, {{0, 0, 100, 100}});
  const auto told = std::make_shared<Told>();
  first.delegate = told;
  first.present();
  second.present();
  first.present();
  first.close();
  EXPECT_EQ(told->heard, (std::vector<std::string>{"key", "resign", "key", "close visible", "resign"}));
  EXPECT_TRUE(first.isClosed());
  EXPECT_EQ(server.onScreen(), (std::vector<const Window*>{&second}));
  // A closed window cannot be shown again.
  first.showWithoutActivating();
  EXPECT_FALSE(first.isVisible());
}

TEST(Windows, AWindowKeptWhenClosedIsShownAgainAndClosedAgainByItsNextOrdering) {
  struct Told : WindowDelegate {
    void windowWillClose(Window&) override { ++closes; }
    int closes = 0;
  };
  WindowServer server;
  Window window(server, {{0, 0, 100, 100}});
  window.releasedWhenClosed = false;
  const auto told = std::make_shared<Told>();
  window.delegate = told;
  window.present();
  window.close();
  EXPECT_TRUE(window.isClosed());
  EXPECT_EQ(server.activeWindow(), nullptr);
  window.present();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isClosed());
  EXPECT_EQ(server.activeWindow(), &window);
  window.close();
  EXPECT_EQ(told->closes, 2) << "a window shown again is closed again";
  EXPECT_TRUE(server.onScreen().empty());
}

TEST(Windows, TheContentSizeAndTheCentreFollowTheTitleBarAndTheFirstScreensVisibleFrame) {
  WindowServer server(
      std::vector<Screen>{{{0, 0, 1440, 900}, {0, 25, 1440, 850}}, {{1440, 0, 800, 600}, {1440, 0, 800, 600}}});
  Window standard(server, {{0, 0, 10, 10}});
  Window underTitle(server, {{0, 0, 10, 10}, WindowStyle::titled | WindowStyle::fullSizeContentView});
  for (auto* window : {&standard, &underTitle}) {
    window->setContentSize(600, 400);
    window->center();
    EXPECT_EQ(window->contentRect().width, 600);
    EXPECT_EQ(window->contentRect().height, 400);
    EXPECT_EQ(window->frame().midX(), 720);
    EXPECT_EQ(window->frame().midY(), 450);
  }
  EXPECT_EQ(standard.frame().height, 428) << "the title bar sits above the content";
  EXPECT_EQ(underTitle.frame(), underTitle.contentRect()) << "the content runs under the title bar";
  WindowServer screenless;
  Window stays(screenless, {{5, 6, 10, 10}});
  stays.center();
  EXPECT_EQ(stays.frame().x, 5);
}

TEST(Windows, AFrameChangeIsRecordedWithItsRedrawAndAnimationAndSizesTheContentView) {
  WindowServer server;
  Panel panel(server, {{0, 0, 50, 50}, WindowStyle::nonactivatingPanel});
  const auto view = std::make_shared<CountingView>();
  panel.setContentView(view);
  EXPECT_EQ(view->window(), &panel);
  EXPECT_EQ(view->updates, 1);
  panel.setFrame({10, 20, 50, 50}, false);
  EXPECT_EQ(view->updates, 1) << "a move alone keeps the areas";
  panel.setFrame({10, 20, 80, 60}, true, true);
  EXPECT_EQ(view->updates, 2);
  EXPECT_EQ(view->frame(), (Rect{0, 0, 80, 60}));
  ASSERT_EQ(server.events().size(), 2U);
  EXPECT_EQ(server.events()[0], (WindowEvent{Kind::framed, &panel, {10, 20, 50, 50}, false, false}));
  EXPECT_EQ(server.events()[1], (WindowEvent{Kind::framed, &panel, {10, 20, 80, 60}, true, true}));
}

TEST(Windows, APointerCrossingIsHeardOnceEachWayEvenWhenTheAreasAreInstalledAgain) {
  WindowServer server;
  Panel panel(server, {{100, 100, 200, 50}, WindowStyle::nonactivatingPanel});
  const auto view = std::make_shared<CountingView>();
  panel.setContentView(view);
  // Not on screen: nothing is tracked.
  server.movePointer(150, 120);
  EXPECT_TRUE(view->heard.empty());
  panel.showWithoutActivating();
  EXPECT_EQ(view->heard, std::vector<bool>{true}) << "a window shown under the pointer is entered";
  server.movePointer(299, 149);
  panel.setFrame({100, 100, 210, 60}, false);  // new areas, pointer still inside
  server.movePointer(300, 120);
  EXPECT_EQ(view->heard, std::vector<bool>{true});
  server.movePointer(320, 120);
  server.movePointer(400, 400);
  EXPECT_EQ(view->heard, (std::vector<bool>{true, false}));
  server.movePointer(100, 100);
  panel.hide();
  EXPECT_EQ(view->heard, (std::vector<bool>{true, false, true, false}));
}

TEST(Windows, AClickOnAWindowThatIsNotKeyActsOnlyOnAViewThatAcceptsTheFirstMouse) {
  WindowServer server;
  Keyless panel(server, {{0, 0, 100, 100}, WindowStyle::nonactivatingPanel});
  const auto view = std::make_shared<CountingView>();
  panel.setContentView(view);
  panel.showWithoutActivating();
  EXPECT_FALSE(server.click(50, 50));
  view->firstMouse = true;
  EXPECT_TRUE(server.click(50, 50));
  EXPECT_FALSE(server.click(150, 50)) << "outside every window";
}

TEST(Windows, ADestroyedWindowLeavesTheServerAndItsView) {
  WindowServer server;
  const auto view = std::make_shared<CountingView>();
  {
    Window window(server, {{0, 0, 100, 100}});
    window.setContentView(view);
    window.present();
  }
  EXPECT_TRUE(server.onScreen().empty());
  EXPECT_EQ(server.activeWindow(), nullptr);
  EXPECT_TRUE(server.events().empty());
  EXPECT_EQ(view->window(), nullptr);
  server.movePointer(50, 50);
  EXPECT_TRUE(view->heard.empty());
}

TEST(Windows, TheScreensAreListedInTheSystemsOrder) {
  WindowServer server(std::vector<Screen>{{{0, 0, 1440, 900}, {0, 0, 1440, 875}}});
  server.setScreens({{{0, 0, 1440, 900}, {0, 25, 1440, 850}}, {{1440, 0, 800, 600}, {1440, 0, 800, 600}}});
  ASSERT_EQ(server.screens().size(), 2U);
  EXPECT_EQ(server.screens().front().visibleFrame, (Rect{0, 25, 1440, 850}));
  server.setScreens({});
  EXPECT_TRUE(server.screens().empty());
}

}  // namespace
}  // namespace VelunorPlatform::Simulated

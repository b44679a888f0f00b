#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "VelunorPlatform/Views/Nodes/node.hpp"
#include "VelunorPlatform/Views/Probe/probe.hpp"
#include "VelunorPlatform/Views/Runtime/window.hpp"
#include "gtk_host_fixture.hpp"
#include "x_window_pictures.hpp"

namespace VelunorPlatform::Linux::tests {
namespace {

namespace Views = VelunorPlatform::Views;
using Views::Gtk::HostedWindowSetup;
using Views::Gtk::ViewHost;

constexpr std::uint32_t swatchRed = 0xFF0000;

// A window with a counter a button raises, a red swatch and a name field
// whose view keeps the name in capitals: what is typed shows as the view
// echoes it.
struct CounterWindow {
  int presses = 0;
  std::string name;

  Views::Node body() {
    using namespace Views;
    return dynamic([this](BuildContext& context) {
             auto count = context.state<int>("count", 0);
             auto typed = context.state<std::string>("name", "");
             return vstack(
                 {text("Presses: " + std::to_string(count.get())).accessibilityIdentifier("count"),
                  shape(roundedRectangle(6), ShapePaint{ShapePaint::Mode::fill, Foreground{Color{1, 0, 0, 1}}, {}})
                      .frame(80, 40)
                      .accessibilityIdentifier("swatch"),
                  button("Press me",
                         [this, count] {
                           ++presses;
                           count.set(count.get() + 1);
                         })
                      .frame(120, 28)
                      .accessibilityIdentifier("press"),
                  textField("Name", typed.get(),
                            [this, typed](const std::string& edit) {
                              name = edit;
                              std::ranges::transform(name, name.begin(),
                                                     [](unsigned char c) { return std::toupper(c); });
                              typed.set(name);
                            })
                      .frame(200, 26)
                      .accessibilityIdentifier("name")},
                 Alignment::center, 12);
           })
        .flexibleFrame({.maxWidth = INFINITY, .maxHeight = INFINITY});
  }
};

class GtkViewHostTest : public GtkHostFixture {
 protected:
  CounterWindow model_;
  Views::ViewWindow window_{queue_, clock_, "counter", [this] { return model_.body(); }};

  std::string identityOf(const std::string& identifier) {
    return Views::Probe(queue_, window_).find(identifier).identity;
  }
};

Rect centreOf(const Rect& frame) { return {frame.x + frame.width / 2, frame.y + frame.height / 2, 0, 0}; }

// The window is on the X server at its size and title, drawn: the swatch is
// red where the layout put it and the rest is not one blank colour.
TEST_F(GtkViewHostTest, ShowsTheWindowAtItsSizeDrawnWhereTheLayoutPutEachElement) {
  window_.render();
  ViewHost host(window_,
                HostedWindowSetup{.title = "Counter", .content = {360, 240}, .minimum = Views::Size{300, 200}});
  ASSERT_TRUE(showDrawn(host));
  const XWindowFacts facts = windowFacts(host.xWindow());
  EXPECT_TRUE(facts.viewable);
  EXPECT_EQ(facts.title, "Counter");
  EXPECT_EQ(facts.width, 360);
  EXPECT_EQ(facts.height, 240);

  const XPicture picture = screenshot(host.xWindow(), screenshotPath("counter"));
  ASSERT_EQ(picture.width, 360);
  EXPECT_GT(picture.colours(), 3u) << "the window is blank";
  const auto swatch = host.frameOf("swatch");
  ASSERT_TRUE(swatch);
  const Rect centre = centreOf(*swatch);
  EXPECT_EQ(picture.at(static_cast<int>(centre.x), static_cast<int>(centre.y)), swatchRed);
  // Outside the swatch's frame it is not red.
  EXPECT_NE(picture.at(static_cast<int>(swatch->x) - 3, static_cast<int>(centre.y)), swatchRed);
  EXPECT_EQ(host.shownText(window_.root().identity), std::nullopt) << "a frame shows no widget of its own";
}

// A click through XTest presses the button; the update that follows changes
// the label in place, making no widget; the window lays out again at the
// size the user gives it.
TEST_F(GtkViewHostTest, ARealClickPressesTheButtonAndTheUpdateChangesWidgetsInPlace) {
  window_.render();
  ViewHost host(window_, HostedWindowSetup{.title = "Counter", .content = {360, 240}});
  ASSERT_TRUE(showDrawn(host));
  const std::string count = identityOf("count");
  EXPECT_EQ(host.shownText(count), "Presses: 0");
  const std::size_t made = host.widgetsMade();
  const auto press = host.frameOf("press");
  ASSERT_TRUE(press);
  for (int expected = 1; expected <= 2; ++expected) {
    const Rect centre = centreOf(*press);
    clickAt(host.xWindow(), centre.x, centre.y);
    ASSERT_TRUE(runUntil([&] { return host.shownText(count) == "Presses: " + std::to_string(expected); }))
        << "click " << expected;
  }
  EXPECT_EQ(model_.presses, 2);
  EXPECT_EQ(host.widgetsMade(), made) << "an update of values made widgets";
  ASSERT_TRUE(nextDrawing(host));
  screenshot(host.xWindow(), screenshotPath("counter-pressed"));
}

// Typing through XTest into the field shows the view's echo (capitals), and
// the field keeps the focus across the updates.
TEST_F(GtkViewHostTest, TypedKeysShowTheViewsEchoAndTheFieldKeepsItsFocusAcrossUpdates) {
  window_.render();
  ViewHost host(window_, HostedWindowSetup{.title = "Counter", .content = {360, 240}});
  ASSERT_TRUE(showDrawn(host));
  const auto field = host.frameOf("name");
  ASSERT_TRUE(field);
  focusWindow(host.xWindow());
  const Rect centre = centreOf(*field);
  clickAt(host.xWindow(), centre.x, centre.y);
  const std::string name = identityOf("name");
  ASSERT_TRUE(runUntil([&] { return host.hasFocus(name); })) << "the click did not focus the field";
  const std::size_t made = host.widgetsMade();
  typeKeys("ada");
  ASSERT_TRUE(runUntil([&] { return host.shownText(name) == "ADA"; })) << host.shownText(name).value_or("none");
  EXPECT_EQ(model_.name, "ADA");
  EXPECT_TRUE(host.hasFocus(name));
  EXPECT_EQ(host.widgetsMade(), made);
  typeKeys("m");
  ASSERT_TRUE(runUntil([&] { return host.shownText(name) == "ADAM"; })) << "the caret stayed at the end";
  ASSERT_TRUE(nextDrawing(host));
  const XPicture picture = screenshot(host.xWindow(), screenshotPath("counter-typed"));
  EXPECT_GT(picture.colours(), 3u);
}

}  // namespace
}  // namespace VelunorPlatform::Linux::tests

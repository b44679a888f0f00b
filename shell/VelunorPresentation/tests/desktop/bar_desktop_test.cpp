#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelunorDesignTokens/metric_tokens.hpp"
#include "VelunorPlatform/Symbols/drawn_symbols.hpp"
#include "VelunorPlatform/Views/Gtk/gtk_windows.hpp"
#include "VelunorPlatform/Views/Gtk/view_host.hpp"
#include "VelunorPresentation/bar_views.hpp"
#include "VelunorPresentation/velunor_bar_panel.hpp"
#include "bar_fixture.hpp"
#include "gtk_host_fixture.hpp"
#include "shown_windows.hpp"

namespace VelunorPresentation::bar_desktop_test {
namespace {

namespace Linux = VelunorPlatform::Linux;
namespace Tokens = VelunorDesignTokens::VelunorTokens;
using namespace VelunorCore;

// The dictation bar over a screen the test holds, shown by GTK through the
// desktop's window server, timed by the real clock so that it animates.
struct BarOnTheDesktop {
  using Held = VelunorScreenSupport::Testing::HeldScreen<BarState, BarIntent>;

  BarOnTheDesktop() {
    Linux::tests::useTheSessionsWindows();
    windows_ = std::make_unique<VelunorPlatform::Views::Gtk::GtkWindows>(&symbols_);
  }
  ~BarOnTheDesktop() {
    bar_.reset();
    store_.reset();
    while (queue_.poll() > 0) {
    }
  }

  void start(BarState first) {
    screen_ = std::make_shared<Held>(std::move(first));
    store_ = BarStore::make(
        queue_, [screen = screen_] { return screen->state(); },
        [screen = screen_](const BarIntent& intent) { screen->send(intent); },
        [this](const std::shared_ptr<VelunorCore::ScreenObserver>& relay) { screen_->observe(relay); });
    bar_ = VelunorBar::make({queue_, clock_, *windows_, nullptr, nullptr}, store_, level_);
    queue_.poll();
  }
  bool runUntil(const std::function<bool()>& condition) {
    return Linux::tests::runLoopUntil(queue_, loop_, condition, waitAfterDrawing);
  }
  // Whether the waits ask their conditions only once the toolkit has drawn
  // what it had to: a condition that takes pictures of the screen, asked
  // before the toolkit's drawing at each wake, holds that drawing off on a
  // busy machine (the bar framed anew by another window manager, a new look
  // after a move, drawn seconds late or never within the wait).
  bool waitAfterDrawing = false;
  // The bar's one window once it is mapped and drawn; none when it never
  // was.
  VelunorPlatform::Views::Gtk::ViewHost* shownHost() {
    const auto hosted = windows_->hostedWindows();
    if (hosted.size() != 1) return nullptr;
    VelunorPlatform::Views::Gtk::ViewHost* host = windows_->hostOf(*hosted.front());
    if (host == nullptr || !runUntil([&] { return host->isMapped() && host->xWindow() != 0 && host->drawCount() > 0; }))
      return nullptr;
    return host;
  }

  VelunorPlatform::MainQueue queue_;
  Linux::MainLoop loop_{queue_};
  VelunorPlatform::RealTimeHostClock clock_;
  VelunorPlatform::DrawnSymbols symbols_;
  std::unique_ptr<VelunorPlatform::Views::Gtk::GtkWindows> windows_;
  std::shared_ptr<MicrophoneLevelStore> level_ = MicrophoneLevelStore::make(queue_);
  std::shared_ptr<Held> screen_;
  std::shared_ptr<BarStore> store_;
  std::shared_ptr<VelunorBar> bar_;
};

// A screenshot of the whole screen around a bar's capsule, its box given in
// the bar window's points (a pixel of its edge either way is the capsule's):
// the black pixels anywhere on the screen outside it, and where the window's
// own pixels beside it are not the white window beneath (the first hundred).
struct AroundTheCapsule {
  std::size_t blackPixels = 0;
  std::string notWhite;
  bool capsuleShown = false;
  bool clean() const { return blackPixels == 0 && notWhite.empty() && capsuleShown; }
};
AroundTheCapsule aroundTheCapsule(const Linux::tests::XPicture& screen, const Linux::tests::XWindowFacts& place,
                                  const VelunorPlatform::Rect& capsule) {
  const int left = static_cast<int>(std::floor(capsule.x)), top = static_cast<int>(std::floor(capsule.y));
  const int right = static_cast<int>(std::ceil(capsule.x + capsule.width));
  const int bottom = static_cast<int>(std::ceil(capsule.y + capsule.height));
  AroundTheCapsule out;
  std::size_t listed = 0;
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      const bool inCapsule =
          x >= place.x + left - 1 && x <= place.x + right && y >= place.y + top - 1 && y <= place.y + bottom;
      if (!inCapsule && screen.at(x, y) == 0) ++out.blackPixels;
    }
  }
  for (int y = 0; y < place.height; ++y) {
    for (int x = 0; x < place.width; ++x) {
      const bool beside = x < left - 1 || x > right || y < top - 1 || y > bottom;
      const bool onScreen =
          place.x + x >= 0 && place.x + x < screen.width && place.y + y >= 0 && place.y + y < screen.height;
      if (!beside || !onScreen || screen.at(place.x + x, place.y + y) == 0xFFFFFF || listed >= 100) continue;
      out.notWhite += " " + std::to_string(x) + "," + std::to_string(y);
      ++listed;
    }
  }
  // Its middle row is drawn from near one end to near the other: nothing
  // cut it to a smaller outline.
  const int middleY = place.y + (top + bottom) / 2;
  out.capsuleShown = std::ranges::all_of(std::array{0.1, 0.5, 0.9}, [&](double across) {
    const int x = place.x + static_cast<int>(std::lround(capsule.x + capsule.width * across));
    return x >= 0 && x < screen.width && middleY >= 0 && middleY < screen.height && screen.at(x, middleY) != 0xFFFFFFu;
  });
  return out;
}

// Whether every rectangle of a window's shape lies in the capsule's box (a
// pixel of its edge either way).
bool withinTheCapsule(const std::vector<std::array<int, 4>>& shape, const VelunorPlatform::Rect& capsule) {
  return std::ranges::all_of(shape, [&](const auto& r) {
    return r[0] >= std::floor(capsule.x) - 1 && r[1] >= std::floor(capsule.y) - 1 &&
           r[0] + r[2] <= std::ceil(capsule.x + capsule.width) + 1 &&
           r[1] + r[3] <= std::ceil(capsule.y + capsule.height) + 1;
  });
}

// The bar at rest, and with a notice, wider and taller.
BarFrame atRest() { return BarFrame{BarFrame::dormant{"Hold fn to dictate"}}; }
BarFrame lostConnectionNotice() {
  return BarFrame{BarFrame::notice{{"bar.notice.lost", "Lost the connection to the dictation service",
                                    "Nothing was inserted, and what you said is kept for you to copy.",
                                    BarNoticeSymbol::warning, BarNoticeTone::lost, std::nullopt, std::nullopt}}};
}

// Whether a capsule fills its window: the window is its box rounded out
// to whole pixels.
bool fillsTheWindow(const Linux::tests::XWindowFacts& window, const VelunorPlatform::Rect& capsule) {
  return capsule.x >= 0 && capsule.x < 1 && capsule.y >= 0 && capsule.y < 1 && capsule.maxX() <= window.width &&
         window.width - capsule.maxX() < 1 && capsule.maxY() <= window.height && window.height - capsule.maxY() < 1;
}

// While the dictation writes, the bar is on the X server at the bottom of
// the work area, centred, at its size, above the other windows without ever
// taking the keyboard; its thinking dots animate: two pictures 100 ms apart
// differ within a box no larger than the dots' row; the pointer over it is
// told to the bar's screen.
TEST(BarOnTheDesktop, DuringADictationTheBarShowsAtItsPlaceAboveAndAnimatesItsDots) {
  BarOnTheDesktop desk;
  desk.start(Testing::barState(BarFrame{BarFrame::writing{{"Writing into Notes", BarKeyHint{"esc", "to cancel"}}}},
                               BarEdge::bottom));
  const auto hosted = desk.windows_->hostedWindows();
  ASSERT_EQ(hosted.size(), 1u);
  VelunorPlatform::Views::Gtk::ViewHost* host = desk.windows_->hostOf(*hosted.front());
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(desk.runUntil([&] { return host->isMapped() && host->xWindow() != 0 && host->drawCount() > 0; }));

  const auto facts = Linux::tests::windowFacts(host->xWindow());
  const std::vector<long> area = Linux::tests::workArea();
  const auto capsule = host->frameOf("bar.writing");
  ASSERT_TRUE(capsule.has_value());
  // The window is no larger than what it draws, none of the panel's clear
  // margins.
  EXPECT_TRUE(fillsTheWindow(facts, *capsule))
      << facts.width << "x" << facts.height << ", the capsule at " << capsule->x << "," << capsule->y << " "
      << capsule->width << "x" << capsule->height;
  const double capsuleX = facts.x + capsule->x, capsuleBottom = facts.y + capsule->maxY();
  EXPECT_LE(std::abs(2 * capsuleX + capsule->width - static_cast<double>(2 * area[0] + area[2])), 1.0)
      << "centred on the work area";
  // The bar's views keep the gap from the work area's bottom edge.
  EXPECT_LE(
      std::abs(capsuleBottom - static_cast<double>(area[1] + area[3] - static_cast<long>(VelunorBarPanel::edgeGap))),
      1.0);
  EXPECT_FALSE(facts.takesFocus);
  EXPECT_TRUE(facts.keptAbove);
  // A panel, which no task bar lists.
  EXPECT_FALSE(facts.listedByTaskbars);
  EXPECT_EQ(facts.type, "_NET_WM_WINDOW_TYPE_DOCK");

  const auto first = Linux::tests::screenshot(host->xWindow(), Linux::tests::screenshotPath("bar-writing-1"));
  EXPECT_GT(first.colours(), 3u);
  const auto taken = desk.clock_.hostNanoseconds();
  ASSERT_TRUE(desk.runUntil([&] { return desk.clock_.hostNanoseconds() - taken >= 100'000'000; }));
  const std::size_t drawn = host->drawCount();
  ASSERT_TRUE(desk.runUntil([&] { return host->drawCount() > drawn; }));
  const auto second = Linux::tests::screenshot(host->xWindow(), Linux::tests::screenshotPath("bar-writing-2"));
  const std::vector<int> changed = Linux::tests::differingBox(first, second);
  ASSERT_GT(changed[2], 0) << "the dots did not move";
  const double dotsWidth = BarThinkingDots::count * Tokens::Bar::thinkDot + (BarThinkingDots::count - 1) * 4;
  EXPECT_LE(changed[2], static_cast<int>(std::ceil(dotsWidth)) + 2) << "more than the dots changed";
  EXPECT_LE(changed[3], static_cast<int>(std::ceil(Tokens::Bar::thinkDot)) + 2) << "more than the dots changed";

  // The pointer moved over the bar is the bar screen's hover.
  const std::size_t sent = desk.screen_->sent().size();
  Linux::tests::clickAt(host->xWindow(), capsule->x + capsule->width / 2, capsule->y + capsule->height / 2);
  ASSERT_TRUE(desk.runUntil([&] {
    const auto intents = desk.screen_->sent();
    return intents.size() > sent && std::ranges::any_of(intents, [](const BarIntent& intent) {
             return std::holds_alternative<BarIntent::hover>(intent.value);
           });
  }));
}

// The colours a picture shows inside a box of window pixels.
std::size_t coloursIn(const Linux::tests::XPicture& picture, int x, int y, int width, int height) {
  std::set<std::uint32_t> seen;
  for (int row = std::max(0, y); row < std::min(picture.height, y + height); ++row) {
    for (int column = std::max(0, x); column < std::min(picture.width, x + width); ++column)
      seen.insert(picture.at(column, row));
  }
  return seen.size();
}

// The bar's looks at rest, while listening and with a notice, pictured from the
// window server: every word of its texts shows, the notice's headline and detail
// read as two sentences, and the glyph that leads the capsule is drawn in
// its slot.
TEST(BarOnTheDesktop, ItsLooksShowTheirWordsAndTheirLeadingGlyph) {
  struct Look {
    std::string name;
    BarFrame frame;
    std::string identifier;
    std::vector<std::string> texts;
  };
  const std::vector<Look> looks{
      {"dormant", BarFrame{BarFrame::dormant{"Hold fn to dictate"}}, "bar.dormant", {}},
      {"listening",
       BarFrame{BarFrame::listening{{BarPartial{"Meet me at", "the station"}, "around", "fn", "Listening"}}},
       "bar.listening",
       {"Meet me at"}},
      {"notice",
       BarFrame{BarFrame::notice{{"bar.notice.accessibility", "Velunor can't type until Accessibility is on",
                                  "Nothing was inserted", BarNoticeSymbol::warning, BarNoticeTone::neutral,
                                  std::nullopt, std::nullopt}}},
       "bar.notice.accessibility",
       {"Velunor can't type until Accessibility is on.", "Nothing was inserted"}},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    BarOnTheDesktop desk;
    desk.level_->observer()->level(0.7F);
    desk.start(Testing::barState(look.frame, BarEdge::bottom));
    const auto hosted = desk.windows_->hostedWindows();
    ASSERT_EQ(hosted.size(), 1u);
    VelunorPlatform::Views::Gtk::ViewHost* host = desk.windows_->hostOf(*hosted.front());
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(
        desk.runUntil([&] { return host->isMapped() && Linux::tests::onScreen(*host) && host->drawCount() > 0; }));
    const auto picture =
        Linux::tests::shownPicture(*host, hosted.front()->title, Linux::tests::screenshotPath("bar-" + look.name));
    std::string shown;
    for (const std::string& text : host->shownTexts()) shown += text + " ";
    for (const std::string& text : look.texts)
      EXPECT_NE(shown.find(text), std::string::npos) << text << " in: " << shown;
    const auto capsule = host->frameOf(look.identifier);
    ASSERT_TRUE(capsule.has_value()) << look.identifier;
    const int lead = static_cast<int>(std::lround(capsule->x + 14));
    const int middle = static_cast<int>(std::lround(capsule->y + capsule->height / 2));
    EXPECT_GT(coloursIn(picture, lead, middle - 11, 22, 22), 2u) << "the leading glyph's slot is empty";
    // The level meter's bars, the dots and the texts are drawn where the
    // layout put them, inside their pill and capsule.
    for (const auto& wrong : host->misplaced()) {
      ADD_FAILURE() << wrong.part << " laid at " << wrong.laid.x << "," << wrong.laid.y << " " << wrong.laid.width
                    << "x" << wrong.laid.height << ", drawn at " << wrong.drawn.x << "," << wrong.drawn.y << " "
                    << wrong.drawn.width << "x" << wrong.drawn.height;
    }
  }
}

// With the words of a dictation kept to copy, the bar's two buttons are on
// the accessibility bus as a screen reader reads them: each once, by its
// title.
TEST(BarOnTheDesktop, ItsRecoveryButtonsAreReadByTheirTitles) {
  BarOnTheDesktop desk;
  desk.start(Testing::barState(
      BarFrame{BarFrame::notice{{"bar.notice.unconfirmed", "Velunor couldn't confirm the text went in",
                                 "Check the app before you go on", BarNoticeSymbol::warning, BarNoticeTone::neutral,
                                 std::nullopt, std::nullopt}}},
      BarEdge::bottom,
      BarRecovery{"Velunor couldn't confirm the text went in. Check the app before you go on",
                  BarControl{"Copy text", BarIntent{BarIntent::copyText{}}},
                  BarControl{"Dismiss", BarIntent{BarIntent::dismissRecovery{}}}}));
  const auto hosted = desk.windows_->hostedWindows();
  ASSERT_EQ(hosted.size(), 1u);
  VelunorPlatform::Views::Gtk::ViewHost* host = desk.windows_->hostOf(*hosted.front());
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(desk.runUntil([&] { return host->isMapped() && host->drawCount() > 0; }));
  const auto tree = Linux::tests::ownAccessibleTree(desk.queue_, desk.loop_, hosted.front()->title);
  ASSERT_FALSE(tree.empty()) << "the bar's window was never read on the bus";
  std::vector<std::string> buttons;
  std::string read;
  for (const auto& line : tree) {
    read += line.role + " \"" + line.name + "\"; ";
    if (line.role == "push button" || line.role == "button") buttons.push_back(line.name);
  }
  EXPECT_EQ(buttons, (std::vector<std::string>{"Copy text", "Dismiss"})) << read;
}

// The bar's window is its capsule's box, none of the panel's clear
// margins: at rest, while listening and with a notice, the pointer reaches
// it only over the capsule it draws (its input shape leaves out its
// rounded corners' outside, a press beside it goes to the window beneath,
// one on the capsule does not), with or without a compositing manager,
// under a window manager that frames the windows it manages, as every
// desktop has one. Without a compositor the X server shows only the
// capsule, the clear corners of the window would be black; with one the
// whole window is shown and blended. The screen is pictured as the X
// server shows it: the root window's pixels.
TEST(BarOnTheDesktop, ItTakesThePointerOnlyWhereItDrawsAndIsShownAsItDrawsWithOrWithoutACompositor) {
  auto windowManager = Linux::tests::WindowManager::start();
  ASSERT_TRUE(windowManager) << windowManager.error();
  struct Look {
    std::string name;
    BarFrame frame;
    std::string identifier;
  };
  const std::vector<Look> looks{
      {"dormant", BarFrame{BarFrame::dormant{"Hold fn to dictate"}}, "bar.dormant"},
      {"listening",
       BarFrame{BarFrame::listening{{BarPartial{"Meet me at", "the station"}, "around", "fn", "Listening"}}},
       "bar.listening"},
      {"notice",
       BarFrame{BarFrame::notice{{"bar.notice.accessibility", "Velunor can't type until Accessibility is on",
                                  "Nothing was inserted", BarNoticeSymbol::warning, BarNoticeTone::neutral,
                                  std::nullopt, std::nullopt}}},
       "bar.notice.accessibility"},
      {"notice with a button",
       BarFrame{BarFrame::notice{
           {"bar.notice.mic", "Microphone access is off", "Allow it in Settings.", BarNoticeSymbol::warning,
            BarNoticeTone::neutral,
            VelunorCore::BarControl{"Open Settings",
                                    VelunorCore::BarIntent{VelunorCore::BarIntent::openMicrophoneSettings{}}},
            std::nullopt}}},
       "bar.notice.mic"},
      {"notice on two lines",
       BarFrame{BarFrame::notice{{"bar.notice.lost", "Lost the connection to the dictation service while you spoke",
                                  "Nothing was inserted, and what you said is kept for you to copy.",
                                  BarNoticeSymbol::warning, BarNoticeTone::lost, std::nullopt, std::nullopt}}},
       "bar.notice.lost"},
      {"notice with a retry",
       BarFrame{BarFrame::notice{{"bar.notice.quiet", "We heard nothing", std::nullopt, BarNoticeSymbol::warning,
                                  BarNoticeTone::neutral, std::nullopt,
                                  VelunorCore::BarRetry{"Hold again", "fn", "Hold fn to try again"}}}},
       "bar.notice.quiet"},
      {"refusal",
       BarFrame{BarFrame::refusal{
           {"Dictation is off in this app", "Passwords",
            VelunorCore::BarControl{"Settings", VelunorCore::BarIntent{VelunorCore::BarIntent::appSettings{}}}}}},
       "bar.refusal"},
      {"clipboard", BarFrame{BarFrame::clipboard{{"Your words are on the clipboard", "Paste with Ctrl V"}}},
       "bar.clipboard"},
      {"template",
       BarFrame{BarFrame::template_{
           {"Template applied",
            {"Email to a colleague", "Greeting and sign-off added",
             "A longer detail line that wraps over the width of the bar"},
            VelunorCore::BarTemplateLead::inserted,
            {VelunorCore::BarControl{"Undo", VelunorCore::BarIntent{VelunorCore::BarIntent::switchTemplate{}}}}}}},
       "bar.template"},
      {"notice after a template",
       BarFrame{BarFrame::notice{{"bar.notice.lost", "Lost the connection", "Nothing was inserted.",
                                  BarNoticeSymbol::warning, BarNoticeTone::lost, std::nullopt, std::nullopt}}},
       "bar.notice.lost"},
  };
  for (const bool composited : {false, true}) {
    for (std::size_t index = 0; index < looks.size(); ++index) {
      const Look& look = looks[index];
      SCOPED_TRACE(look.name + (composited ? " with a compositor" : " without a compositor"));
      // A compositing manager of each look's own, started before its
      // windows as a desktop's is: xcompmgr that has seen many windows come
      // and go on a busy machine may paint none of the next ones (the
      // whole screen its grey background), which is xcompmgr's fault and
      // no look of the bar's. (A compositor that starts and ends while one
      // bar shows: ShowsOnlyItsCapsuleAsACompositorStartsAndEndsWhileItShows.)
      std::unique_ptr<Linux::tests::CompositingManager> manager;
      if (composited) {
        auto started = Linux::tests::CompositingManager::start();
        ASSERT_TRUE(started) << started.error();
        manager = std::move(*started);
      }
      Linux::tests::PressRecorder beneath;
      BarOnTheDesktop desk;
      // Each look but the first comes after the one before it in the same
      // window, as a dictation's looks follow each other.
      desk.start(Testing::barState(looks[index == 0 ? 0 : index - 1].frame, BarEdge::bottom));
      const auto hosted = desk.windows_->hostedWindows();
      ASSERT_EQ(hosted.size(), 1u);
      VelunorPlatform::Views::Gtk::ViewHost* host = desk.windows_->hostOf(*hosted.front());
      ASSERT_NE(host, nullptr);
      ASSERT_TRUE(desk.runUntil([&] { return host->isMapped() && host->xWindow() != 0 && host->drawCount() > 0; }));
      if (index > 0) {
        const std::size_t drawn = host->drawCount();
        desk.screen_->hold(Testing::barState(look.frame, BarEdge::bottom), 1);
        desk.screen_->tell(1);
        // Drawn at the window's new size: a paint at the last size, before
        // the X server told the new one, leaves the last look's input
        // region on the window until the next.
        ASSERT_TRUE(desk.runUntil([&] {
          const auto drawnLook = host->frameOf(look.identifier);
          if (!drawnLook || host->drawCount() <= drawn) return false;
          const auto input = Linux::tests::windowShape(host->xWindow(), Linux::tests::ShapeKind::input);
          return Linux::tests::inShape(input, static_cast<int>(drawnLook->x + drawnLook->width / 2),
                                       static_cast<int>(drawnLook->y + drawnLook->height / 2));
        })) << "the new look was never drawn at its window's size";
      }
      const auto capsule = host->frameOf(look.identifier);
      ASSERT_TRUE(capsule.has_value()) << look.identifier;
      const auto facts = Linux::tests::windowFacts(host->xWindow());

      // What takes the pointer: the capsule's box at most (a pixel of its
      // edge either way), its middle, not its rounded corners' outside.
      const auto input = Linux::tests::windowShape(host->xWindow(), Linux::tests::ShapeKind::input);
      const int left = static_cast<int>(std::floor(capsule->x)), top = static_cast<int>(std::floor(capsule->y));
      const int right = static_cast<int>(std::ceil(capsule->x + capsule->width));
      const int bottom = static_cast<int>(std::ceil(capsule->y + capsule->height));
      ASSERT_FALSE(input.empty());
      for (const auto& r : input) {
        EXPECT_GE(r[0], left - 1);
        EXPECT_GE(r[1], top - 1);
        EXPECT_LE(r[0] + r[2], right + 1);
        EXPECT_LE(r[1] + r[3], bottom + 1);
      }
      const int middleX = (left + right) / 2, middleY = (top + bottom) / 2;
      EXPECT_TRUE(Linux::tests::inShape(input, middleX, middleY));
      EXPECT_FALSE(Linux::tests::inShape(input, left, top)) << "the capsule's corner is round";

      // What is shown: the same capsule without a compositor, the whole
      // window with one.
      const auto bounding = Linux::tests::windowShape(host->xWindow(), Linux::tests::ShapeKind::bounding);
      if (composited) {
        EXPECT_TRUE(Linux::tests::inShape(bounding, 0, 0));
        EXPECT_TRUE(Linux::tests::inShape(bounding, facts.width - 1, facts.height - 1));
      } else {
        EXPECT_FALSE(Linux::tests::inShape(bounding, 0, 0));
        EXPECT_FALSE(Linux::tests::inShape(bounding, left, top));
        EXPECT_TRUE(Linux::tests::inShape(bounding, middleX, middleY));
        // Nothing shown outside the capsule's box on any side: a strip of
        // the clear window above or below it would be black.
        for (const auto& r : bounding) {
          EXPECT_GE(r[0], left - 1) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
          EXPECT_GE(r[1], top - 1) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
          EXPECT_LE(r[0] + r[2], right + 1) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
          EXPECT_LE(r[1] + r[3], bottom + 1) << r[0] << "," << r[1] << " " << r[2] << "x" << r[3];
        }
      }

      // What the screen shows: the window beneath (white) all around the
      // capsule, in the window's clear margins and between the capsule and
      // the window's edges; the capsule drawn over it.
      // A compositing manager paints the window's new look on the screen in
      // its own time after the window drew it: the picture is taken again
      // each time the screen is painted, until it shows the look or the
      // wait's limit passes.
      {
        Linux::tests::XPicture screen;
        AroundTheCapsule around;
        // The window's place and the capsule's frame are read with each
        // picture: a window that grew for the new look is moved to keep its
        // edge, and laid out again at its new size, after it first drew.
        auto place = facts;
        auto shownCapsule = *capsule;
        const auto shows = [&] {
          screen = Linux::tests::screenshot(Linux::tests::rootWindow(),
                                            Linux::tests::screenshotPath("bar-over-white-" + std::to_string(index) +
                                                                         (composited ? "-composited" : "")));
          place = Linux::tests::windowFacts(host->xWindow());
          if (const auto now = host->frameOf(look.identifier)) shownCapsule = *now;
          around = aroundTheCapsule(screen, place, shownCapsule);
          // A compositing manager that took the white window in after it
          // was painted paints the screen's bare background where it
          // repaints around the bar (where the last look's window was):
          // the white window draws itself again, and the screen is pictured
          // again as the compositor paints it.
          if (composited && !around.clean()) beneath.drawAgain();
          return around.clean();
        };
        const Linux::tests::ScreenPaints paints;
        desk.runUntil(shows);
        std::cout << "[ screen   ] " << look.name << (composited ? ", composited" : ", not composited") << ": "
                  << around.blackPixels << " black pixels outside the capsule\n";
        EXPECT_EQ(around.blackPixels, 0u);
        EXPECT_TRUE(around.notWhite.empty())
            << "not the window beneath at" << around.notWhite << " (the window at " << place.x << "," << place.y << ", "
            << place.width << "x" << place.height << ", the capsule " << shownCapsule.x << "," << shownCapsule.y << " "
            << shownCapsule.width << "x" << shownCapsule.height << ")";
        EXPECT_TRUE(around.capsuleShown);
      }

      // Presses just above the capsule, on the capsule and just beside
      // it: the window beneath gets the two that miss the capsule, and,
      // since the X server delivers them in order, has had the one on the
      // capsule too if it ever will. The window manager takes a new window
      // in, places a window that changed for its look, and copies the
      // window's input shape to its frame, each in its own time: the
      // presses wait until it has taken the window in and both the window
      // and its frame take the pointer on the capsule and not outside its
      // rounded corner, and go where the window and its capsule are then.
      const Linux::tests::FrameInput framed(host->xWindow());
      const auto takesAsDrawn = [&](const std::vector<std::array<int, 4>>& taken, const VelunorPlatform::Rect& drawn) {
        const int x = static_cast<int>(std::lround(drawn.x + drawn.width / 2));
        const int y = static_cast<int>(std::lround(drawn.y + drawn.height / 2));
        return Linux::tests::inShape(taken, x, y) &&
               !Linux::tests::inShape(taken, static_cast<int>(std::floor(drawn.x)),
                                      static_cast<int>(std::floor(drawn.y)));
      };
      EXPECT_TRUE(desk.runUntil([&] {
        const auto drawn = host->frameOf(look.identifier);
        if (!framed.managed() || !drawn) return false;
        return takesAsDrawn(Linux::tests::windowShape(host->xWindow(), Linux::tests::ShapeKind::input), *drawn) &&
               takesAsDrawn(framed.shape(), *drawn);
      })) << "the window manager never took the window in, or its frame never took the pointer as the window does";
      const auto shown = host->frameOf(look.identifier);
      ASSERT_TRUE(shown.has_value()) << look.identifier;
      const auto at = Linux::tests::windowFacts(host->xWindow());
      const double shownX = shown->x + shown->width / 2, shownY = shown->y + shown->height / 2;
      const double cornerX = std::floor(shown->x), cornerY = std::floor(shown->y);
      Linux::tests::clickAt(host->xWindow(), shownX, cornerY - 4);
      Linux::tests::clickAt(host->xWindow(), shownX, shownY);
      Linux::tests::clickAt(host->xWindow(), cornerX - 4, shown->maxY() - 4);
      const int above = at.y + static_cast<int>(cornerY) - 4;
      const int beside = at.y + static_cast<int>(std::lround(shown->maxY() - 4));
      ASSERT_TRUE(desk.runUntil([&] {
        return std::ranges::any_of(beneath.presses(), [&](const auto& press) { return press[1] == beside; });
      })) << "a press beside the bar did not reach the window beneath";
      // The window manager may hand a press it passes on to the window
      // beneath twice: what counts is where they were.
      std::string presses;
      for (const auto& press : beneath.presses())
        presses += " " + std::to_string(press[0]) + "," + std::to_string(press[1]);
      const int capsuleX = at.x + static_cast<int>(std::lround(shownX));
      const int capsuleY = at.y + static_cast<int>(std::lround(shownY));
      EXPECT_FALSE(std::ranges::any_of(
          beneath.presses(),
          [&](const auto& press) { return std::abs(press[0] - capsuleX) <= 1 && std::abs(press[1] - capsuleY) <= 1; }))
          << "the press on the capsule went through it: presses at" << presses;
      EXPECT_TRUE(std::ranges::all_of(beneath.presses(),
                                      [&](const auto& press) { return press[1] == above || press[1] == beside; }))
          << "presses at" << presses << " where only beside the capsule was pressed";
      EXPECT_EQ(beneath.presses().front()[1], above);
    }
  }
}

// What the screen shows of one bar at a step of a session's life, over a
// white window: the capsule and the white window all around it, the
// window shaped to the capsule where nothing blends it and left whole for
// a compositor to blend. The screen is pictured twice: as the X server
// shows it (one read of the root window's image), and as a person's
// screenshot tool takes it (`xwd -root`, which reads a window of another
// visual than the screen's, as the bar's with its alpha channel, from the
// window's own pixels over its whole box: any clear pixel of the window is
// black there). The window draws and is shaped anew in its own time after
// a change, and a compositor paints the screen in its own: the pictures
// are taken again each time the screen is painted, until both show the
// capsule alone or the wait's limit passes.
void expectShownAlone(BarOnTheDesktop& desk, VelunorPlatform::Views::Gtk::ViewHost& host, const std::string& identifier,
                      bool composited, const std::string& picture, const std::string& step) {
  Linux::tests::XPicture screen;
  AroundTheCapsule around, taken;
  bool toolTook = false;
  auto place = Linux::tests::windowFacts(host.xWindow());
  VelunorPlatform::Rect capsule;
  std::vector<std::array<int, 4>> bounding;
  const auto shapedAsItShouldBe = [&] {
    return composited ? Linux::tests::inShape(bounding, 0, 0) &&
                            Linux::tests::inShape(bounding, place.width - 1, place.height - 1)
                      : withinTheCapsule(bounding, capsule);
  };
  const auto shows = [&] {
    const auto frame = host.frameOf(identifier);
    if (!frame) return false;
    capsule = *frame;
    screen = Linux::tests::screenshot(Linux::tests::rootWindow(), Linux::tests::screenshotPath(picture));
    place = Linux::tests::windowFacts(host.xWindow());
    bounding = Linux::tests::windowShape(host.xWindow(), Linux::tests::ShapeKind::bounding);
    around = aroundTheCapsule(screen, place, capsule);
    const auto tool = Linux::tests::toolScreenshot(Linux::tests::screenshotPath(picture + "-xwd"));
    toolTook = tool.width > 0;
    taken = toolTook ? aroundTheCapsule(tool, place, capsule) : AroundTheCapsule{};
    return around.clean() && taken.clean() && shapedAsItShouldBe();
  };
  const Linux::tests::ScreenPaints paints;
  desk.runUntil(shows);
  std::cout << "[ screen   ] " << step << ": " << around.blackPixels
            << " black pixels outside the capsule in the root read, " << taken.blackPixels << " in xwd's (the window "
            << place.width << "x" << place.height << ")\n";
  EXPECT_EQ(around.blackPixels, 0u);
  EXPECT_TRUE(around.notWhite.empty()) << "not the window beneath at" << around.notWhite;
  EXPECT_TRUE(around.capsuleShown);
  EXPECT_TRUE(toolTook) << "xwd -root took no picture (x11-apps has it)";
  EXPECT_EQ(taken.blackPixels, 0u) << "in the screenshot xwd took";
  EXPECT_TRUE(taken.notWhite.empty()) << "in the screenshot xwd took, not the window beneath at" << taken.notWhite;
  EXPECT_TRUE(taken.capsuleShown) << "in the screenshot xwd took";
  std::string shape;
  for (const auto& r : bounding)
    shape += " " + std::to_string(r[0]) + "," + std::to_string(r[1]) + " " + std::to_string(r[2]) + "x" +
             std::to_string(r[3]);
  EXPECT_TRUE(shapedAsItShouldBe()) << "its shape:" << shape.substr(0, 200);
}

// One bar lives through a session's changes as a person's does: a
// compositing manager that starts or ends while the bar shows at rest or
// with a notice, under a window manager that frames it, over a white
// window. After each change the screen, pictured as a person's screenshot
// tool takes it, shows the capsule and the white window all around it; the
// window is shaped to the capsule where nothing blends it, and left whole
// for a compositor to blend.
TEST(BarOnTheDesktop, ShowsOnlyItsCapsuleAsACompositorStartsAndEndsWhileItShows) {
  auto windowManager = Linux::tests::WindowManager::start();
  ASSERT_TRUE(windowManager) << windowManager.error();
  const BarFrame rest = atRest();
  const BarFrame notice = lostConnectionNotice();
  struct Step {
    std::string name;
    bool notice;
    bool composited;
  };
  // The bar starts at rest with a compositor running.
  const std::vector<Step> steps{
      {"at rest, a compositor running", false, true},      {"at rest, the compositor ended", false, false},
      {"at rest, a compositor started", false, true},      {"a notice, with the compositor", true, true},
      {"a notice, the compositor ended", true, false},     {"a notice, a compositor started", true, true},
      {"at rest again, with the compositor", false, true}, {"at rest again, the compositor ended", false, false},
  };
  Linux::tests::PressRecorder beneath;
  auto started = Linux::tests::CompositingManager::start();
  ASSERT_TRUE(started) << started.error();
  std::unique_ptr<Linux::tests::CompositingManager> manager = std::move(*started);
  BarOnTheDesktop desk;
  desk.start(Testing::barState(rest, BarEdge::bottom));
  VelunorPlatform::Views::Gtk::ViewHost* host = desk.shownHost();
  ASSERT_NE(host, nullptr) << "the bar was never shown";
  bool showingNotice = false;
  std::uint64_t revision = 0;
  for (std::size_t index = 0; index < steps.size(); ++index) {
    const Step& step = steps[index];
    SCOPED_TRACE(step.name);
    if (step.notice != showingNotice) {
      const std::size_t drawn = host->drawCount();
      desk.screen_->hold(Testing::barState(step.notice ? notice : rest, BarEdge::bottom), ++revision);
      desk.screen_->tell(revision);
      const std::string identifier = step.notice ? "bar.notice.lost" : "bar.dormant";
      ASSERT_TRUE(desk.runUntil([&] { return host->frameOf(identifier).has_value() && host->drawCount() > drawn; }));
      showingNotice = step.notice;
    }
    if (step.composited && !manager) {
      auto again = Linux::tests::CompositingManager::start();
      ASSERT_TRUE(again) << again.error();
      manager = std::move(*again);
    } else if (!step.composited && manager) {
      manager.reset();
    }
    expectShownAlone(desk, *host, step.notice ? "bar.notice.lost" : "bar.dormant", step.composited,
                     "bar-through-changes-" + std::to_string(index), step.name);
  }
}

// The bar under the window managers people run, each as Debian ships it,
// started before velunor or started in the running one's place while the
// bar shows (`--replace`, as a session restarts its window manager), with
// and without a compositing manager (xcompmgr started and ended while the
// bar shows, xfwm4's own turned on and off as it is started again): at
// rest and with a notice the screen, pictured as a person's screenshot
// tool takes it, shows the capsule alone over the white window.
TEST(BarOnTheDesktop, ShowsOnlyItsCapsuleUnderEachWindowManagerStartedBeforeOrAfterIt) {
  using Kind = Linux::tests::WindowManager::Kind;
  enum class Change { none, replaceWindowManager, startCompositor, endCompositor };
  struct Step {
    std::string name;
    Change change;
    Kind kind;
    bool composited;
  };
  struct Session {
    Kind first;
    std::vector<Step> steps;
  };
  const std::vector<Session> sessions{
      {Kind::openbox,
       {{"openbox started before", Change::none, Kind::openbox, false},
        {"openbox replaced", Change::replaceWindowManager, Kind::openbox, false},
        {"xcompmgr started after", Change::startCompositor, Kind::openbox, true},
        {"xcompmgr ended", Change::endCompositor, Kind::openbox, false}}},
      {Kind::xfwm4,
       {{"xfwm4 started before, its compositor off", Change::none, Kind::xfwm4, false},
        {"xfwm4 replaced, its compositor on", Change::replaceWindowManager, Kind::xfwm4Compositing, true},
        {"xfwm4 replaced, its compositor off", Change::replaceWindowManager, Kind::xfwm4, false},
        {"xfwm4 replaced, its compositor on again", Change::replaceWindowManager, Kind::xfwm4Compositing, true}}},
  };
  const BarFrame rest = atRest();
  const BarFrame notice = lostConnectionNotice();
  for (const Session& session : sessions) {
    auto windowManager = Linux::tests::WindowManager::start(session.first);
    ASSERT_TRUE(windowManager) << windowManager.error();
    Linux::tests::PressRecorder beneath;
    BarOnTheDesktop desk;
    desk.waitAfterDrawing = true;
    desk.start(Testing::barState(rest, BarEdge::bottom));
    VelunorPlatform::Views::Gtk::ViewHost* host = desk.shownHost();
    ASSERT_NE(host, nullptr) << "the bar was never shown";
    const Linux::tests::FrameInput framed(host->xWindow());
    ASSERT_TRUE(desk.runUntil([&] { return framed.managed() && framed.frame() != host->xWindow(); }))
        << "the window manager never framed the bar";
    std::unique_ptr<Linux::tests::CompositingManager> compositor;
    bool showingNotice = false;
    std::uint64_t revision = 0;
    for (std::size_t index = 0; index < session.steps.size(); ++index) {
      const Step& step = session.steps[index];
      SCOPED_TRACE(step.name);
      if (step.change == Change::replaceWindowManager) {
        // The window manager that goes gives the bar back to the root
        // window, and the new one frames it anew.
        const std::uint64_t before = framed.frame();
        auto replaced = (*windowManager)->replaceWith(step.kind);
        ASSERT_TRUE(replaced) << replaced.error();
        ASSERT_TRUE(desk.runUntil([&] {
          const std::uint64_t now = framed.frame();
          return now != before && now != host->xWindow() && framed.managed();
        })) << "the new window manager never framed the bar";
      } else if (step.change == Change::startCompositor) {
        auto started = Linux::tests::CompositingManager::start();
        ASSERT_TRUE(started) << started.error();
        compositor = std::move(*started);
      } else if (step.change == Change::endCompositor) {
        compositor.reset();
      }
      for (const bool withNotice : {showingNotice, !showingNotice}) {
        if (withNotice != showingNotice) {
          const std::size_t drawn = host->drawCount();
          desk.screen_->hold(Testing::barState(withNotice ? notice : rest, BarEdge::bottom), ++revision);
          desk.screen_->tell(revision);
          const std::string identifier = withNotice ? "bar.notice.lost" : "bar.dormant";
          ASSERT_TRUE(
              desk.runUntil([&] { return host->frameOf(identifier).has_value() && host->drawCount() > drawn; }));
          showingNotice = withNotice;
        }
        const std::string look = withNotice ? "with a notice" : "at rest";
        expectShownAlone(desk, *host, withNotice ? "bar.notice.lost" : "bar.dormant", step.composited,
                         std::string("bar-under-") + (session.first == Kind::openbox ? "openbox-" : "xfwm4-") +
                             std::to_string(index) + (withNotice ? "-notice" : "-rest"),
                         step.name + ", " + look);
      }
    }
  }
}

// At the top or the bottom edge of the screen, at rest and with a notice,
// under a window manager: the bar's window is its capsule's box, centred
// on the work area, the gap from the work area's edge kept (the panel's
// own box reaches past the screen's edge there, where a window manager may
// push a window back), and the screen, pictured as the X server shows it
// and as xwd takes it, shows the capsule alone over the white window.
TEST(BarOnTheDesktop, AtEitherEdgeItsWindowIsItsCapsuleWithTheEdgeGapKept) {
  auto windowManager = Linux::tests::WindowManager::start();
  ASSERT_TRUE(windowManager) << windowManager.error();
  Linux::tests::PressRecorder beneath;
  const BarFrame rest = atRest();
  const BarFrame notice = lostConnectionNotice();
  for (const BarEdge edge : {BarEdge::top, BarEdge::bottom}) {
    for (const bool withNotice : {false, true}) {
      const std::string step = std::string(edge == BarEdge::top ? "at the top" : "at the bottom") +
                               (withNotice ? ", with a notice" : ", at rest");
      SCOPED_TRACE(step);
      BarOnTheDesktop desk;
      const std::string identifier = withNotice ? "bar.notice.lost" : "bar.dormant";
      desk.start(Testing::barState(withNotice ? notice : rest, edge));
      VelunorPlatform::Views::Gtk::ViewHost* host = desk.shownHost();
      ASSERT_NE(host, nullptr) << "the bar was never shown";
      const Linux::tests::FrameInput framed(host->xWindow());
      ASSERT_TRUE(desk.runUntil([&] { return framed.managed(); })) << "the window manager never took the bar in";
      const std::vector<long> area = Linux::tests::workArea();
      const double gap = VelunorBarPanel::edgeGap;
      // Where the window manager put the window, as the X server tells it.
      const auto placed = [&] {
        const auto capsule = host->frameOf(identifier);
        if (!capsule) return false;
        const auto facts = Linux::tests::windowFacts(host->xWindow());
        const double top = facts.y + capsule->y, bottom = facts.y + capsule->maxY();
        const double kept =
            edge == BarEdge::top ? top - static_cast<double>(area[1]) : static_cast<double>(area[1] + area[3]) - bottom;
        return fillsTheWindow(facts, *capsule) &&
               std::abs(2 * (facts.x + capsule->x) + capsule->width - static_cast<double>(2 * area[0] + area[2])) <=
                   1 &&
               std::abs(kept - gap) <= 1;
      };
      const bool there = desk.runUntil(placed);
      const auto capsule = host->frameOf(identifier);
      const auto facts = Linux::tests::windowFacts(host->xWindow());
      ASSERT_TRUE(capsule.has_value());
      EXPECT_TRUE(there) << "the window at " << facts.x << "," << facts.y << " " << facts.width << "x" << facts.height
                         << ", its capsule at " << capsule->x << "," << capsule->y << " " << capsule->width << "x"
                         << capsule->height << ", the work area " << area[0] << "," << area[1] << " " << area[2] << "x"
                         << area[3];
      expectShownAlone(
          desk, *host, identifier, false,
          std::string("bar-at-") + (edge == BarEdge::top ? "top" : "bottom") + (withNotice ? "-notice" : "-rest"),
          step);
    }
  }
}

// How many pixels of a picture of the screen show the bar where neither
// its last look nor its new one puts it: neither the white window beneath,
// nor what the screen showed with the last look alone, nor what it shows
// with the new one alone. A screen showing nothing of the bar, or the last
// look where it was, has none; the last look at the window's new corner
// has them. The three pictures are of one size.
std::size_t misplacedPixels(const Linux::tests::XPicture& shown, const Linux::tests::XPicture& before,
                            const Linux::tests::XPicture& after) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < shown.pixels.size(); ++at) {
    const std::uint32_t pixel = shown.pixels[at];
    if (pixel != 0xFFFFFFu && pixel != before.pixels[at] && pixel != after.pixels[at]) ++count;
  }
  return count;
}

// The rows of a picture from `top` down.
Linux::tests::XPicture rowsFrom(const Linux::tests::XPicture& picture, int top) {
  Linux::tests::XPicture out;
  out.width = picture.width;
  out.height = std::max(0, picture.height - top);
  out.pixels.assign(picture.pixels.begin() + static_cast<std::ptrdiff_t>(top) * picture.width, picture.pixels.end());
  return out;
}

// As the bar changes to a look of another size, its window is moved and
// sized for it, and the look drawn anew: the screen may show the last
// look where it was, or nothing of the bar, until the new look is drawn at
// its place, but never a look away from its place (the last look at the
// window's new corner would jump there and back). The screen is pictured
// as the X server shows it at each move or resize of the bar's window or
// its frame, each drawing on the screen, and after each of the bar's
// paints, until it shows the new look alone; under a window manager, with
// a compositing manager. Without one the X server shows the last look at
// the window's new corner, and parts of the looks between, until the new
// one is drawn at the window's last size (the window manager moves its
// frame with the window's pixels, and a window hidden by its shape loses
// what it draws): there the pictures are counted and told, and the new
// look shows alone in the end with nothing above it.
TEST(BarOnTheDesktop, AsItsLookChangesSizeItsCapsuleNeverShowsAwayFromItsPlace) {
  auto windowManager = Linux::tests::WindowManager::start();
  ASSERT_TRUE(windowManager) << windowManager.error();
  const BarFrame rest = atRest();
  const BarFrame notice = lostConnectionNotice();
  struct Change {
    std::string name;
    BarFrame from;
    std::string fromIdentifier;
    BarFrame to;
    std::string toIdentifier;
    bool composited;
  };
  const std::vector<Change> changes{
      {"from rest to a notice", rest, "bar.dormant", notice, "bar.notice.lost", true},
      {"from a notice to rest", notice, "bar.notice.lost", rest, "bar.dormant", true},
      {"from a notice to rest", notice, "bar.notice.lost", rest, "bar.dormant", false},
  };
  for (const Change& change : changes) {
    const bool composited = change.composited;
    const std::string step = change.name + (composited ? ", composited" : ", not composited");
    SCOPED_TRACE(step);
    std::unique_ptr<Linux::tests::CompositingManager> manager;
    if (composited) {
      auto started = Linux::tests::CompositingManager::start();
      ASSERT_TRUE(started) << started.error();
      manager = std::move(*started);
    }
    Linux::tests::PressRecorder beneath;
    BarOnTheDesktop desk;
    desk.waitAfterDrawing = true;
    desk.start(Testing::barState(change.from, BarEdge::bottom));
    VelunorPlatform::Views::Gtk::ViewHost* host = desk.shownHost();
    ASSERT_NE(host, nullptr) << "the bar was never shown";
    const Linux::tests::FrameInput framed(host->xWindow());
    ASSERT_TRUE(desk.runUntil([&] { return framed.managed(); })) << "the window manager never took the bar in";

    // The screen with the last look alone, at its place.
    Linux::tests::XPicture screen;
    const auto showsAlone = [&](const std::string& identifier) {
      const auto capsule = host->frameOf(identifier);
      if (!capsule) return false;
      screen = Linux::tests::pictureOf(Linux::tests::rootWindow());
      const auto around = aroundTheCapsule(screen, Linux::tests::windowFacts(host->xWindow()), *capsule);
      if (composited && !around.clean()) beneath.drawAgain();
      return around.clean();
    };
    std::optional<Linux::tests::ScreenPaints> paints(std::in_place);
    ASSERT_TRUE(desk.runUntil([&] { return showsAlone(change.fromIdentifier); })) << "the last look never showed";
    paints.reset();
    // Above the bar, with room for a taller look, the screen is white.
    const int top = std::max(0, Linux::tests::windowFacts(host->xWindow()).y - 100);
    const auto before = rowsFrom(screen, top);

    // Each picture is kept from there down; above, its pixels that are
    // not white are counted.
    std::vector<Linux::tests::XPicture> taken;
    std::size_t outside = 0;
    const auto take = [&] {
      const auto whole = Linux::tests::pictureOf(Linux::tests::rootWindow());
      for (int y = 0; y < top && y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) outside += whole.at(x, y) != 0xFFFFFFu ? 1 : 0;
      }
      taken.push_back(rowsFrom(whole, top));
    };
    {
      const Linux::tests::ScreenChanges changed(host->xWindow(), take);
      host->setDrawnHandler(take);
      desk.screen_->hold(Testing::barState(change.to, BarEdge::bottom), 1);
      desk.screen_->tell(1);
      EXPECT_TRUE(desk.runUntil([&] { return showsAlone(change.toIdentifier); })) << "the new look never showed";
      host->setDrawnHandler({});
    }
    const auto after = rowsFrom(screen, top);
    std::size_t worst = 0, misplaced = 0;
    for (std::size_t index = 0; index < taken.size(); ++index) {
      const std::size_t count = misplacedPixels(taken[index], before, after);
      if (count > misplaced) {
        misplaced = count;
        worst = index;
      }
    }
    std::cout << "[ screen   ] " << step << ": " << taken.size() << " pictures, at most " << misplaced
              << " pixels of the bar away from its place, " << outside << " above it\n";
    if (misplaced > 0)
      Linux::tests::savePicture(
          taken[worst], Linux::tests::screenshotPath("bar-misplaced-" + std::to_string(&change - changes.data()) +
                                                     (composited ? "-composited" : "")));
    if (composited) EXPECT_EQ(misplaced, 0u) << "picture " << worst << " of " << taken.size();
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(taken.size(), 0u);
  }
}

}  // namespace
}  // namespace VelunorPresentation::bar_desktop_test

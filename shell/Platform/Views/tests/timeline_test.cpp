#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "VelunorPlatform/Views/Render/html_renderer.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

using namespace std::chrono_literals;

constexpr AnimationSchedule thirtyAFrame{std::chrono::nanoseconds(1'000'000'000 / 30)};

class TimelineTest : public ::testing::Test, protected Testing::ViewsFixture {
 protected:
  // A timeline that counts its builds and keeps the dates it was built for.
  Node counted(AnimationSchedule schedule = thirtyAFrame) {
    return timeline(schedule, [this](double date) {
      dates.push_back(date);
      return text("built " + std::to_string(dates.size())).accessibilityIdentifier("drawn");
    });
  }
  void advance(std::chrono::nanoseconds step) {
    clock_.advance(step);
    probe_->settle();
  }

  std::vector<double> dates;
};

TEST_F(TimelineTest, AShownTimelineIsBuiltOnEveryFrameAndWaitsForNothingOnceItIsGone) {
  Observable<bool> shown{true};
  open([&] { return shown.get() ? vstack({text("still"), counted()}) : text("none"); });
  ASSERT_EQ(dates.size(), 1u);
  const auto renders = window_->renderCount();
  for (std::size_t frame = 1; frame <= 10; ++frame) {
    advance(50ms);
    ASSERT_EQ(dates.size(), 1 + frame) << "frame " << frame;
    EXPECT_NEAR(dates.back() - dates[frame - 1], 0.05, 1e-6);
  }
  EXPECT_EQ(probe_->text("drawn"), "built 11");
  EXPECT_EQ(window_->renderCount(), renders) << "a frame builds the timeline alone, not the window";

  shown.set(false);
  probe_->settle();
  EXPECT_EQ(clock_.pendingSleeps(), 0u) << "nothing is scheduled once no timeline is shown";
  const auto built = dates.size();
  advance(1s);
  EXPECT_EQ(dates.size(), built);
}

TEST_F(TimelineTest, ATimelineIsBuiltAtMostOncePerIntervalAndNotAtAllWhilePaused) {
  struct Case {
    const char* name;
    AnimationSchedule schedule;
    std::vector<std::chrono::nanoseconds> steps;
    std::size_t builds;  // including the first
  };
  const std::vector<Case> cases{
      {"steps shorter than the interval wait for it",
       thirtyAFrame,
       {10ms, 10ms, 10ms, 10ms, 10ms, 10ms, 10ms, 10ms},
       3},
      {"one long step is one frame", thirtyAFrame, {1s}, 2},
      {"a slower schedule", {100ms}, {50ms, 50ms, 50ms, 50ms}, 3},
      {"paused", {33ms, true}, {50ms, 50ms, 1s}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dates.clear();
    open([&] { return counted(c.schedule); });
    for (const auto step : c.steps) advance(step);
    EXPECT_EQ(dates.size(), c.builds);
    if (c.schedule.paused) {
      EXPECT_EQ(clock_.pendingSleeps(), 0u);
    }
    window_.reset();
    probe_->settle();
    EXPECT_EQ(clock_.pendingSleeps(), 0u) << "a closed window waits for nothing";
  }
}

TEST_F(TimelineTest, TheDateIsTheWallClocksSecondsSinceTheReferenceDate) {
  // A host clock counting from boot and a wall clock at 2001-01-01T00:00:00.600Z.
  Simulated::ManualHostClock clock(5'000'000'000, 978'307'200'600);
  ViewWindow window(queue_, clock, "dated", [this] { return counted(); });
  const auto settle = [this] {
    while (queue_.poll() > 0) {
    }
  };
  settle();
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_DOUBLE_EQ(dates.back(), 0.6);
  ASSERT_EQ(clock.pendingSleeps(), 1u);
  clock.advance(250ms);
  settle();
  EXPECT_DOUBLE_EQ(dates.back(), 0.85);
}

TEST_F(TimelineTest, AFrameLeavesWhatItDidNotBuildAsItWas) {
  int appeared = 0;
  std::vector<std::string> gone;
  open([&] {
    return vstack({dynamic([](BuildContext& context) {
                     auto count = context.state<int>("count", 0);
                     return button("count " + std::to_string(count.get()), [count] { count.set(count.get() + 1); })
                         .accessibilityIdentifier("counter");
                   }).onDisappear([&] { gone.push_back("counter"); }),
                   timeline(thirtyAFrame, [&](double date) {
                     // Every other frame shows a passing note.
                     const bool odd = std::llround(date * 20) % 2 != 0;
                     return vstack(
                         {text("kept").onAppear([&] { ++appeared; }),
                          odd ? text("note").id("note").onDisappear([&] { gone.push_back("note"); }) : spacer()});
                   }).background(text("behind").onDisappear([&] { gone.push_back("behind"); }))});
  });
  probe_->press("counter");
  for (int frame = 0; frame < 4; ++frame) advance(50ms);
  EXPECT_EQ(probe_->text("counter"), "count 1") << "the state outside the timeline stays";
  EXPECT_EQ(appeared, 1) << "what stays on the timeline appeared once";
  EXPECT_EQ(gone, (std::vector<std::string>{"note", "note"})) << "only the timeline's own note came and went";
}

TEST_F(TimelineTest, ASpinnerTurnsOnTheWindowsFrames) {
  open([] { return spinner(); });
  const auto turn = [this] {
    static const std::regex rotation("rotate\\(([0-9.]+) 8 8\\)");
    std::smatch found;
    const std::string page = renderPage(*window_, PageOptions{});
    return std::regex_search(page, found, rotation) ? std::stod(found[1]) : -1.0;
  };
  const double first = turn();
  EXPECT_EQ(clock_.pendingSleeps(), 1u);
  clock_.advance(50ms);
  EXPECT_DOUBLE_EQ(turn(), first) << "drawn as of the last frame until the next one is drawn";
  probe_->settle();
  EXPECT_NEAR(turn(), first + 18, 1e-6);
}

}  // namespace
}  // namespace VelunorPlatform::Views

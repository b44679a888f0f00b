#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Views/State/observable.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

class ChangeTest : public ::testing::Test, protected Testing::ViewsFixture {};

TEST_F(ChangeTest, HandlersFireOncePerChangeAndOnFirstAppearanceOnlyWhenAsked) {
  Observable<int> value{1};
  std::vector<std::string> calls;
  Probe& probe = open([&] {
    const int now = value.get();
    return text("x")
        .onChange<int>(now,
                       [&](const int& a, const int& b) {
                         calls.push_back("plain " + std::to_string(a) + ">" + std::to_string(b));
                       })
        .onChange<int>(
            now,
            [&](const int& a, const int& b) {
              calls.push_back("initial " + std::to_string(a) + ">" + std::to_string(b));
            },
            true);
  });
  EXPECT_EQ(calls, std::vector<std::string>{"initial 1>1"});
  calls.clear();

  value.set(1);       // equal: nothing
  window_->render();  // a render with the same value: nothing
  EXPECT_TRUE(calls.empty());

  value.set(2);
  probe.settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"plain 1>2", "initial 1>2"}));
}

TEST_F(ChangeTest, AppearRunsOnceAndDisappearWhenTheNodeLeaves) {
  Observable<bool> shown{true};
  std::vector<std::string> calls;
  Probe& probe = open([&] {
    std::vector<Node> nodes{text("always")};
    if (shown.get()) {
      nodes.push_back(text("sometimes").id("sometimes").onAppear([&] { calls.push_back("appear"); }).onDisappear([&] {
        calls.push_back("disappear");
      }));
    }
    return vstack(std::move(nodes));
  });
  window_->render();
  shown.set(false);
  probe.settle();
  shown.set(true);
  probe.settle();
  EXPECT_EQ(calls, (std::vector<std::string>{"appear", "disappear", "appear"}));
}

TEST(ObservationTest, EqualWritesNotifyNoOneAndTheTrackerFiresOnce) {
  Observable<int> a{1};
  Observable<int> b{2};
  int fired = 0;
  auto handle = trackOnce([&] { (void)(a.get() + b.get()); }, [&] { ++fired; });
  a.set(1);
  EXPECT_EQ(fired, 0);
  a.set(5);
  b.set(6);
  a.set(7);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(a.peek(), 7);
}

TEST_F(ChangeTest, AWindowRendersOnceForTwoChangesInATurnAndNotForAnEqualWrite) {
  Observable<int> a{1};
  Observable<int> b{2};
  Observable<int> unread{3};
  Probe& probe = open([&] { return text(std::to_string(a.get() + b.get())); });
  const std::size_t before = window_->renderCount();
  a.set(1);
  unread.set(4);
  probe.settle();
  EXPECT_EQ(window_->renderCount(), before);
  a.set(10);
  b.set(20);
  probe.settle();
  EXPECT_EQ(window_->renderCount(), before + 1);
  EXPECT_EQ(window_->root().node.runs.front().text, "30");
}

}  // namespace
}  // namespace VelunorPlatform::Views

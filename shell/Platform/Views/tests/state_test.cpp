#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Views/State/observable.hpp"
#include "views_fixture.hpp"

namespace VelunorPlatform::Views {
namespace {

class StateTest : public ::testing::Test, protected Testing::ViewsFixture {
 protected:
  // A row keeping a counter of its own, pressed through its button.
  Node row(const std::string& key) {
    return dynamic([key](BuildContext& context) {
             auto count = context.state<int>("count", 0);
             return hstack(
                 {text(key + " " + std::to_string(count.get())).accessibilityIdentifier("label " + key),
                  button("+", [count] { count.set(count.get() + 1); }).accessibilityIdentifier("add " + key)});
           })
        .id(key)
        .onDisappear([this, key] { gone.push_back(key); });
  }

  Node rows() {
    std::vector<Node> nodes;
    for (const std::string& key : keys.get()) nodes.push_back(row(key));
    return vstack(std::move(nodes));
  }

  Observable<std::vector<std::string>> keys{std::vector<std::string>{"a", "b", "c"}};
  std::vector<std::string> gone;
};

TEST_F(StateTest, StateFollowsItsKeyAndLeavesWithIt) {
  Probe& probe = open([this] { return rows(); });
  probe.press("add b");
  probe.press("add b");
  probe.press("add c");
  EXPECT_EQ(probe.text("label b"), "b 2");

  keys.set({"c", "b", "a"});  // reordered: each row keeps its own count
  probe.settle();
  EXPECT_EQ(probe.text("label b"), "b 2");
  EXPECT_EQ(probe.text("label c"), "c 1");
  EXPECT_EQ(probe.text("label a"), "a 0");

  keys.set({"c", "a"});  // b leaves: its handler runs, its state goes
  probe.settle();
  EXPECT_EQ(gone, std::vector<std::string>{"b"});
  keys.set({"c", "a", "b"});
  probe.settle();
  EXPECT_EQ(probe.text("label b"), "b 0");
}

TEST_F(StateTest, AChangedIdStartsAfresh) {
  Observable<std::string> item{"first"};
  Probe& probe = open([&] {
    return dynamic([](BuildContext& context) {
             auto count = context.state<int>("count", 0);
             return button(std::to_string(count.get()), [count] { count.set(count.get() + 1); })
                 .accessibilityIdentifier("counter");
           })
        .id(item.get());
  });
  probe.press("counter");
  EXPECT_EQ(probe.text("counter"), "1");
  window_->render();
  EXPECT_EQ(probe.text("counter"), "1");
  item.set("second");
  probe.settle();
  EXPECT_EQ(probe.text("counter"), "0");
}

TEST_F(StateTest, CollidingKeysShowBothWithStateApart) {
  Probe& probe = open([] {
    std::vector<Node> nodes;
    for (const std::string identifier : {"first", "second"}) {
      nodes.push_back(dynamic([identifier](BuildContext& context) {
                        auto count = context.state<int>("count", 0);
                        return button(std::to_string(count.get()), [count] { count.set(count.get() + 1); })
                            .accessibilityIdentifier(identifier);
                      }).id("same text"));
    }
    return vstack(std::move(nodes));
  });
  probe.press("second");
  EXPECT_EQ(probe.text("first"), "0");
  EXPECT_EQ(probe.text("second"), "1");
  EXPECT_NE(probe.find("first").identity, probe.find("second").identity);
}

}  // namespace
}  // namespace VelunorPlatform::Views

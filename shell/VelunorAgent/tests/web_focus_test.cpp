#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "agent_desktop.hpp"

namespace VelunorAgent::web_focus_test {

using namespace std::chrono_literals;
using VelunorPlatform::AccessibilityElement;
using VelunorPlatform::AccessibilityValue;
using VelunorPlatform::Simulated::Element;
using Failure = ElementReadFailure;

// A browser in front whose focused window holds the tree each test builds.
class WebFocusTest : public testing::AgentDesktop {
 protected:
  WebFocusTest()
      : browser_(world_.addApplication({"com.example.browser", "Browser", 601, {}})), page_(browser_.window("Page")) {
    world_.user().focusWindow(page_);
    queue_.poll();
  }

  // The elements of the tree under the window that the walk asked anything.
  std::size_t visited() const { return asked(page_); }
  static std::size_t asked(const Element& element) {
    std::size_t count = element.messagesAnswered() > 0 ? 1 : 0;
    for (const auto& child : element.children()) count += asked(*child);
    return count;
  }
  ElementRead<void> prepare() { return tree_.prepareWebFocus(tree_.application(browser_.pid())); }

  VelunorPlatform::Simulated::Application& browser_;
  Element& page_;
};

TEST_F(WebFocusTest, VisitsAtMostFortyEightElementsAndDescendsOnlyWhereTheBudgetAllows) {
  const struct {
    const char* shape;
    int groups;
    int fieldsEach;
    std::size_t visits;
  } rows[] = {
      // The window's 100 children are more than the walk may queue.
      {"100 fields in the window", 0, 100, 1},
      // Window, ten groups, and the fields of the three groups that fit.
      {"10 groups of 10 fields", 10, 10, 41},
      {"47 groups of 2 fields", 47, 2, 48},
  };
  for (const auto& row : rows) {
    auto& window = browser_.window(row.shape);
    if (row.groups == 0) {
      for (int i = 0; i < row.fieldsEach; ++i) window.addTextField("f" + std::to_string(i));
    }
    for (int g = 0; g < row.groups; ++g) {
      auto& group = window.add("AXGroup");
      for (int i = 0; i < row.fieldsEach; ++i) group.addTextField("f" + std::to_string(i));
    }
    world_.user().focusWindow(window);
    EXPECT_TRUE(tree_.prepareWebFocus(tree_.application(browser_.pid())).has_value()) << row.shape;
    EXPECT_EQ(asked(window), row.visits) << row.shape;
  }
}

TEST_F(WebFocusTest, SkipsVisitedElementsAndDoesNotDescendIntoTextOrPastDepthSeven) {
  auto& twice = page_.add("AXGroup");
  auto& web = page_.add("AXWebArea");
  web.addTextField("inside");
  std::vector<Element*> chain{&page_.add("AXGroup")};
  for (int depth = 2; depth <= 9; ++depth) chain.push_back(&chain.back()->add("AXGroup"));

  // The window lists the first group twice.
  auto children = world_.accessibility().copyAttributeValues(
      tree_.focusedWindow(tree_.application(browser_.pid())).value(), "AXChildren", 0, 10);
  ASSERT_TRUE(children.has_value());
  ASSERT_EQ(children->size(), 3u);
  page_.attribute("AXChildren", AccessibilityValue{AccessibilityValue::Array{(*children)[0], (*children)[0],
                                                                             (*children)[1], (*children)[2]}});
  const auto pageBefore = page_.messagesAnswered();

  ASSERT_TRUE(prepare().has_value());
  EXPECT_EQ(page_.messagesAnswered() - pageBefore, 3u);  // role, count, children
  EXPECT_EQ(twice.messagesAnswered(), 2u);               // role and count, once
  EXPECT_EQ(web.messagesAnswered(), 1u);                 // role only
  EXPECT_EQ(web.children().front()->messagesAnswered(), 0u);
  // The chain starts at depth 1: its group at depth 8 is visited, never
  // asked for children, so the one at depth 9 is never reached.
  EXPECT_EQ(chain[6]->messagesAnswered(), 3u);
  EXPECT_EQ(chain[7]->messagesAnswered(), 1u);
  EXPECT_EQ(chain[8]->messagesAnswered(), 0u);
}

TEST_F(WebFocusTest, WakesALazyTreeSoThatItsFocusedFieldReads) {
  auto& lazy = world_.addApplication({"com.example.lazy", "Lazy", 602, {}}).buildsTreeLazily();
  auto& window = lazy.window("Page");
  auto& field = window.add("AXGroup").addTextField("search");
  world_.user().click(field);
  queue_.poll();
  const auto application = tree_.application(lazy.pid());
  EXPECT_EQ(tree_.focusedElement(application), std::unexpected(Failure::noValue));
  ASSERT_TRUE(tree_.prepareWebFocus(application).has_value());
  const auto focused = tree_.focusedElement(application);
  ASSERT_TRUE(focused.has_value());
  EXPECT_EQ(tree_.hasIdentifier("search", *focused), true);
}

TEST_F(WebFocusTest, ASlowApplicationSpendsTheBudgetAndGetsItsTimeoutBack) {
  for (int g = 0; g < 10; ++g) {
    auto& group = page_.add("AXGroup");
    for (int i = 0; i < 4; ++i) group.add("AXGroup").add("AXGroup");
  }
  const struct {
    std::chrono::nanoseconds latency;
    std::chrono::nanoseconds spent;
  } rows[] = {
      // Every message answers within its share: the whole budget goes.
      {20ms, 250ms},
      // The first message waits out its share and fails.
      {30ms, 25ms},
  };
  for (const auto& row : rows) {
    browser_.latency(row.latency);
    const auto application = tree_.application(browser_.pid());
    const auto start = now();
    EXPECT_EQ(tree_.prepareWebFocus(application), std::unexpected(Failure::cannotComplete));
    const auto spent = now() - start;
    EXPECT_GE(spent, row.spent - 1ms);
    EXPECT_LE(spent, row.spent + 1ms);
    EXPECT_FLOAT_EQ(application.reference()->messagingTimeout(), 0.25f);
  }
}

TEST_F(WebFocusTest, EndsWithTheFailureOfItsFirstReads) {
  // No focused window: the walk reads the application's role, then fails.
  world_.user().destroy(page_);
  EXPECT_EQ(prepare(), std::unexpected(Failure::noValue));
  world_.setTrusted(false);
  EXPECT_EQ(prepare(), std::unexpected(Failure::apiDisabled));
}

}  // namespace VelunorAgent::web_focus_test

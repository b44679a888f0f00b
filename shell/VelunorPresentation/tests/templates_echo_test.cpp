#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/templates_echo.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::templates_echo_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;

// What the user and the core do to one field, in order.
struct Step {
  enum class Kind { type, publish, focus, blur, disable, enable, hide, show } kind;
  std::string text;
};
Step type(std::string text) { return {Step::Kind::type, std::move(text)}; }
Step publish(std::string text) { return {Step::Kind::publish, std::move(text)}; }
const Step focus{Step::Kind::focus, {}};
const Step blur{Step::Kind::blur, {}};
const Step disable{Step::Kind::disable, {}};
const Step enable{Step::Kind::enable, {}};
const Step hide{Step::Kind::hide, {}};
const Step show{Step::Kind::show, {}};

// One echo field over a core value the test publishes, on a window that can
// take it off the screen and bring it back.
class EchoFields : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& openField(std::string first) {
    core_.set(std::move(first));
    return open([this]() -> Views::Node {
      if (!onScreen_.get()) return Views::vstack({});
      return Views::vstack({TemplatesEchoField{
          core_.get(), "Name", "Template name", enabled_.get(), "echo.field", [this](const std::string& text) {
            sent_.push_back(text);
          }}.body()});
    });
  }
  void run(const Step& step) {
    switch (step.kind) {
      case Step::Kind::type:
        probe_->type("echo.field", step.text);
        break;
      case Step::Kind::publish:
        core_.set(step.text);
        break;
      case Step::Kind::focus:
        ASSERT_TRUE(probe_->focus("echo.field"));
        break;
      case Step::Kind::blur:
        probe_->blur();
        break;
      case Step::Kind::disable:
        enabled_.set(false);
        break;
      case Step::Kind::enable:
        enabled_.set(true);
        break;
      case Step::Kind::hide:
        onScreen_.set(false);
        break;
      case Step::Kind::show:
        onScreen_.set(true);
        break;
    }
    probe_->settle();
  }

  Views::Observable<std::string> core_;
  Views::Observable<bool> enabled_{true};
  Views::Observable<bool> onScreen_{true};
  std::vector<std::string> sent_;
};

TEST_F(EchoFields, TheFieldShowsWhatWasTypedUntilTheCoreCatchesUpAndSendsEachDistinctEditOnce) {
  struct Case {
    const char* name;
    std::string core;
    std::vector<Step> steps;
    std::string shown;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases{
      {"one letter typed is sent once; the same text again sends nothing", "a", {type("ab"), type("ab")}, "ab", {"ab"}},
      {"an edit equal to the core's value sends nothing", "a", {type("a")}, "a", {}},
      {"with focus, a lagging state leaves the typed text", "a", {focus, type("abc"), publish("ab")}, "abc", {"abc"}},
      {"with focus, even a caught-up state keeps the echo",
       "a",
       {focus, type("ab"), publish("ab"), publish("zz")},
       "ab",
       {"ab"}},
      {"blur with the state equal drops the echo",
       "a",
       {focus, type("ab"), publish("ab"), blur, publish("zz")},
       "zz",
       {"ab"}},
      {"blur before the state is equal keeps the echo until the answer",
       "a",
       {focus, type("ab"), blur, publish("ab"), publish("zz")},
       "zz",
       {"ab"}},
      {"a core keeping another value leaves the typed text",
       "a",
       {focus, type("ab"), blur, publish("aB"), publish("b")},
       "ab",
       {"ab"}},
      {"disabling drops the echo and refuses edits",
       "a",
       {focus, type("ab"), disable, type("abc"), enable},
       "a",
       {"ab"}},
      {"leaving the screen drops the echo", "a", {type("ab"), hide, show}, "a", {"ab"}},
      {"emptying the field sends the empty text", "ab", {type("")}, "", {""}},
      {"spaces are kept and texts compared as they are", "ab", {type(" ab "), type(" AB ")}, " AB ", {" ab ", " AB "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sent_.clear();
    enabled_.set(true);
    onScreen_.set(true);
    auto& probe = openField(c.core);
    for (const auto& step : c.steps) run(step);
    EXPECT_EQ(probe.text("echo.field"), c.shown);
    EXPECT_EQ(sent_, c.sent);
  }
}

TEST_F(EchoFields, TheFieldIsReadAsItsLabelIsDisabledWithTheEchoAndTakesNoReturn) {
  auto& probe = openField("Weekly");
  const auto node = accessibilityNode(window_->root(), "echo.field");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->label, "Template name");
  EXPECT_EQ(probe.find("echo.field").node.prompt, "Name");
  ASSERT_TRUE(probe.focus("echo.field"));
  EXPECT_FALSE(probe.key({"return"})) << "Return has no action of its own";
  EXPECT_TRUE(sent_.empty());
  run(disable);
  EXPECT_FALSE(probe.find("echo.field").environment.enabled);
  EXPECT_FALSE(probe.type("echo.field", "Weekly plan"));
  EXPECT_TRUE(sent_.empty());
}

}  // namespace
}  // namespace VelunorPresentation::templates_echo_test

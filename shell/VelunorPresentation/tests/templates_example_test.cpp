#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPresentation/templates_example_views.hpp"
#include "kit_probe.hpp"
#include "templates_screens.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::templates_example_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using Views::NodeKind;
using T = TemplatesIntent;

TemplateExample example() { return templateExample(); }

class TemplatesExample : public ::testing::Test, protected Views::Testing::ViewsFixture {
 protected:
  Views::Probe& show(TemplateExample shown) {
    shown_ = std::move(shown);
    return open([this] {
      return TemplateExampleView{shown_, [this](const std::string& text) { changed_.push_back(text); },
                                 [this](const T& intent) { sent_.push_back(intent); }}
          .body();
    });
  }
  const std::vector<Views::Element>& parts() const { return window_->root().children; }

  TemplateExample shown_;
  std::vector<std::string> changed_;
  std::vector<T> sent_;
};

TEST_F(TemplatesExample, ThePageHoldsTheLimitAndTheReadingOnlyWhenTheCoreSaysSo) {
  struct Case {
    const char* name;
    std::optional<std::string> limit;
    bool reading;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases{
      {"neither",
       std::nullopt,
       false,
       {"Start from an example", "Paste a letter you wrote; we'll read its shape.", "Read it", "Back"}},
      {"a limit under the field",
       "Examples stop at 4,000 characters.",
       false,
       {"Start from an example", "Paste a letter you wrote; we'll read its shape.",
        "Examples stop at 4,000 characters.", "Read it", "Back"}},
      {"both, the limit first",
       "Examples stop at 4,000 characters.",
       true,
       {"Start from an example", "Paste a letter you wrote; we'll read its shape.",
        "Examples stop at 4,000 characters.", "Reading your example", "Read it", "Back"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shown = example();
    shown.limit = c.limit;
    shown.reading = c.reading;
    auto& probe = show(shown);
    EXPECT_EQ(parts().size(), 4U + (c.limit ? 1 : 0) + (c.reading ? 1 : 0));
    EXPECT_EQ(drawnTexts(window_->root()), c.texts);
    if (c.limit) {
      EXPECT_EQ(parts().at(3).node.modifiers.padding->top, 8);
    }
    const auto spinners =
        findAll(window_->root(), [](const Views::Element& e) { return e.node.kind == NodeKind::spinner; });
    ASSERT_EQ(spinners.size(), c.reading ? 1U : 0U);
    if (c.reading) {
      EXPECT_TRUE(spinners[0]->node.modifiers.accessibilityHidden) << "the label is read, not the spinner";
    }
    EXPECT_EQ(parts().back().node.modifiers.padding->top, 14);
    EXPECT_TRUE(probe.press("templates.example.read"));
    EXPECT_TRUE(probe.press("templates.example.back"));
    EXPECT_EQ(sent_, (std::vector<T>{{T::readExample{}}, {T::back{}}}));
    sent_.clear();
  }
}

TEST_F(TemplatesExample, TheFieldReportsEachEditWholeOnlyWhileEnabled) {
  struct Case {
    const char* name;
    bool enabled;
    std::vector<std::string> reported;
  };
  for (const auto& c : std::vector<Case>{{"enabled", true, {"Dear Sam,x"}}, {"disabled", false, {}}}) {
    SCOPED_TRACE(c.name);
    changed_.clear();
    auto shown = example();
    shown.fieldEnabled = c.enabled;
    auto& probe = show(shown);
    const auto node = accessibilityNode(window_->root(), "templates.example.text");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->label, "Start from an example");
    EXPECT_EQ(node->enabled, c.enabled);
    const auto& field = probe.find("templates.example.text");
    EXPECT_EQ(field.node.kind, NodeKind::textEditor);
    ASSERT_TRUE(field.node.modifiers.frame);
    EXPECT_EQ(field.node.modifiers.frame->height, 180);
    EXPECT_EQ(field.node.modifiers.padding->top, 6);
    probe.type("templates.example.text", "Dear Sam,x");
    // The same text again changes nothing shown, so nothing is reported.
    probe.type("templates.example.text", "Dear Sam,x");
    EXPECT_EQ(changed_, c.reported);
  }
}

}  // namespace
}  // namespace VelunorPresentation::templates_example_test

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VelunorCore/generated/window_chrome_objects.hpp"
#include "VelunorPlatform/Views/State/observable.hpp"
#include "VelunorPresentation/about_views.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::about_views_test {
namespace {

namespace Views = VelunorPlatform::Views;

// Whether the element with the identifier can be selected as text: it or a
// container around it allows it.
bool selectable(const Views::Element& element, const std::string& identifier, bool inherited = false) {
  const bool here = inherited || element.node.modifiers.textSelection;
  if (element.node.modifiers.accessibilityIdentifier == identifier) return here;
  for (const auto& child : element.children) {
    if (selectable(child, identifier, here)) return true;
  }
  return false;
}

class About : public ::testing::Test, protected Views::Testing::ViewsFixture {};

TEST_F(About, ShowsTheLinesAsTheCoreGivesThemAskedOnceWhenTheViewIsMade) {
  std::vector<std::string> asked;
  const AboutView view({"1.4.0", "140"}, [&](const std::string& shortVersion, const std::string& build) {
    asked.push_back(shortVersion + " " + build);
    return VelunorCore::AboutLines{"Velunor", "Version " + shortVersion + " (" + build + ")", "Speaks protocol 7"};
  });
  EXPECT_EQ(asked, std::vector<std::string>{"1.4.0 140"});

  // Each new drawing of the window keeps the lines it was made with.
  Views::Observable<int> redraws{0};
  open([&] {
    (void)redraws.get();
    return view.body();
  });
  for (int round = 1; round <= 3; ++round) {
    redraws.set(round);
    probe_->settle();
  }
  EXPECT_EQ(asked.size(), 1U);
  EXPECT_EQ(Testing::drawnTexts(window_->root()),
            (std::vector<std::string>{"Velunor", "Version 1.4.0 (140)", "Speaks protocol 7"}));
  const auto& root = window_->root();
  ASSERT_TRUE(root.node.modifiers.frame);
  EXPECT_EQ(root.node.modifiers.frame->width, 360);
  EXPECT_EQ(root.node.modifiers.frame->height, 232);
}

TEST_F(About, TheCoreWordsTheLinesOfTheBundlesFacts) {
  for (const AboutFacts& facts : {AboutFacts{"1.4.0", "140"}, AboutFacts{"", ""}}) {
    SCOPED_TRACE(facts.shortVersion);
    const AboutView view(facts);
    EXPECT_EQ(view.lines(), VelunorCore::aboutLines(facts.shortVersion, facts.build));
    open([view] { return view.body(); });
    const auto lines = view.lines();
    EXPECT_EQ(Testing::drawnTexts(window_->root()),
              (std::vector<std::string>{lines.name, lines.version, lines.protocol}));
  }
}

TEST_F(About, TheVersionAndProtocolLinesCanBeSelectedTheNameCannot) {
  const AboutView view({"1.4.0", "140"});
  open([view] { return view.body(); });
  const auto& root = window_->root();
  EXPECT_TRUE(selectable(root, "about.version"));
  EXPECT_TRUE(selectable(root, "about.protocol"));
  EXPECT_FALSE(selectable(root, "about.name"));
  EXPECT_TRUE(probe_->exists("about.name")) << "the name is there, only not selectable";
  // The name is the window's one header; the mark says nothing.
  const auto headers = Testing::findAll(root, [](const Views::Element& e) {
    return e.node.kind == Views::NodeKind::text && !e.node.modifiers.accessibilityTraits.empty();
  });
  ASSERT_EQ(headers.size(), 1U);
  EXPECT_EQ(Testing::runsText(*headers[0]), "Velunor");
  for (const auto& node : Testing::tree(root)) EXPECT_NE(node.role, "image");
}

}  // namespace
}  // namespace VelunorPresentation::about_views_test

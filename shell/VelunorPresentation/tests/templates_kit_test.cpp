#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorPresentation/screen_stores.hpp"
#include "VelunorPresentation/setup_intent.hpp"
#include "VelunorPresentation/setup_style.hpp"
#include "VelunorPresentation/templates_composes_modals.hpp"
#include "VelunorPresentation/templates_hairline.hpp"
#include "kit_probe.hpp"
#include "views_fixture.hpp"

namespace VelunorPresentation::templates_kit_test {
namespace {

namespace Views = VelunorPlatform::Views;
using namespace Testing;
using VelunorCore::StarterId;
using VelunorCore::TemplatesIntent;
using VelunorCore::TemplatesState;
using VelunorCore::TemplateTrait;

TEST(TemplatesIntents, OnlyCancellingTheDeleteCancels) {
  using T = TemplatesIntent;
  const std::vector<std::pair<T, bool>> cases{
      {{T::appeared{}}, false},
      {{T::windowClosed{}}, false},
      {{T::tryAgain{}}, false},
      {{T::signIn{}}, false},
      {{T::manageAccount{}}, false},
      {{T::adoptStarter{StarterId::email}}, false},
      {{T::edit{"t1"}}, false},
      {{T::newFromExample{}}, false},
      {{T::exampleText{"Dear Sam"}}, false},
      {{T::readExample{}}, false},
      {{T::toggleTrait{TemplateTrait::shortParagraphs}}, false},
      {{T::keepHeading{0}}, false},
      {{T::editHeading{1, "Plan"}}, false},
      {{T::removeHeading{2}}, false},
      {{T::addLine{""}}, false},
      {{T::acceptSuggestedLine{0}}, false},
      {{T::removeLine{0}}, false},
      {{T::addApp{}}, false},
      {{T::removeApp{"com.example.mail"}}, false},
      {{T::editName{"Letters"}}, false},
      {{T::save{}}, false},
      {{T::delete_{"t1"}}, false},
      {{T::confirmDelete{}}, false},
      {{T::cancelDelete{}}, true},
      {{T::makeAutomatic{"com.example.mail"}}, false},
      {{T::undoRule{"t1", "com.example.mail"}}, false},
      {{T::back{}}, false},
      {{T::tryVoice{}}, false},
      {{T::previewText{"Hello"}}, false},
  };
  EXPECT_EQ(cases.size(), std::variant_size_v<decltype(T::value)>) << "every case is in the table";
  for (const auto& [intent, cancels] : cases) EXPECT_EQ(isCancel(intent), cancels) << "case " << intent.value.index();
  static_assert(SetupIntent<TemplatesIntent>);
}

class TemplatesKit : public ::testing::Test, protected Views::Testing::ViewsFixture {};

// What a view below the pane reads for the composed confirmation, through
// a window's environment.
TEST_F(TemplatesKit, TheComposedConfirmationIsOffUnlessSetFromOutside) {
  struct Case {
    const char* name;
    std::optional<bool> set;
    bool read;
  };
  for (const auto& c : std::vector<Case>{{"nothing sets it", std::nullopt, false}, {"set from outside", true, true}}) {
    SCOPED_TRACE(c.name);
    std::optional<bool> read;
    open([&] {
      auto reader = Views::dynamic([&read](Views::BuildContext& context) {
        read = templatesComposesModals(context.environment());
        return Views::text("pane");
      });
      if (c.set) return Views::vstack({std::move(reader)}).environment(templatesComposesModalsKey.name, *c.set);
      return Views::vstack({std::move(reader)});
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, c.read);
  }
}

// The line between rows: a one-point shape in the line colour across the
// whole width, that a reader steps over.
TEST_F(TemplatesKit, TheHairlineIsAFullWidthPointOfLineColourHiddenFromReaders) {
  open([] {
    return Views::vstack({Views::text("First"), TemplatesHairline{}.body(), Views::text("Second")},
                         Views::Alignment::leading, 0);
  });
  const auto& root = window_->root();
  const auto shapes = findAll(root, [](const Views::Element& e) { return e.node.kind == Views::NodeKind::shape; });
  ASSERT_EQ(shapes.size(), 1U);
  const auto* paint = std::get_if<Views::Foreground>(&shapes[0]->node.paint.paint);
  ASSERT_NE(paint, nullptr);
  EXPECT_TRUE(*paint == Views::Foreground{SetupStyle::line});
  const auto& frame = shapes[0]->node.modifiers.frame;
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->height, 1.0);
  ASSERT_TRUE(frame->maxWidth);
  EXPECT_TRUE(std::isinf(*frame->maxWidth));
  EXPECT_TRUE(shapes[0]->node.modifiers.accessibilityHidden);
  EXPECT_EQ(drawnTexts(root), (std::vector<std::string>{"First", "Second"}));
  // Assistive technology meets the two texts and nothing between them.
  std::vector<std::string> spoken;
  std::function<void(const std::vector<Views::AccessibilityNode>&)> walk = [&](const auto& nodes) {
    for (const auto& node : nodes) {
      if (node.children.empty()) spoken.push_back(node.label);
      walk(node.children);
    }
  };
  walk(tree(root));
  EXPECT_EQ(spoken, (std::vector<std::string>{"First", "Second"}));
}

// A stand-in templates screen: it answers its state, keeps what it was
// sent and the observer it was handed.
struct HeldTemplatesScreen : VelunorCore::TemplatesScreenProtocol {
  void observe(const std::shared_ptr<VelunorCore::ScreenObserver>& given) const override { observer = given; }
  std::uint64_t revision() const override { return revisionNow; }
  void send(const TemplatesIntent& intent) const override { sent.push_back(intent); }
  TemplatesState state() const override { return shown; }

  TemplatesState shown;
  std::uint64_t revisionNow = 1;
  mutable std::vector<TemplatesIntent> sent;
  mutable std::shared_ptr<VelunorCore::ScreenObserver> observer;
};

TEST_F(TemplatesKit, TheStoreReadsSendsAndObservesTheTemplatesScreen) {
  auto screen = std::make_shared<HeldTemplatesScreen>();
  screen->shown.heading = "Templates";
  const auto store = templatesStore(queue_, screen);
  EXPECT_EQ(store->state().heading, "Templates");
  ASSERT_NE(screen->observer, nullptr);
  EXPECT_EQ(screen->observer, store->relay());
  store->send({TemplatesIntent::cancelDelete{}});
  EXPECT_EQ(screen->sent, (std::vector<TemplatesIntent>{{TemplatesIntent::cancelDelete{}}}));
}

}  // namespace
}  // namespace VelunorPresentation::templates_kit_test

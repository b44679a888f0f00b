#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

class FocusAndObservers : public Desktop {
 protected:
  // A delivering watch of the application's element's events.
  std::shared_ptr<ElementWatch> observe(Application& application, Heard& heard,
                                        std::initializer_list<ElementEvent> events) {
    auto watch = world_.watch(application.pid(), heard.handler()).value();
    for (const auto event : events) EXPECT_TRUE(watch->add(world_.application(application.pid()), event));
    watch->deliver(true);
    return watch;
  }
};

TEST_F(FocusAndObservers, AClickIntoAnotherFieldNotifiesAndCountsAMouseDown) {
  Heard heard;
  const auto observer = observe(editor_, heard, {ElementEvent::focusedElementChanged});
  const auto clicks = world_.keyboard().presses().leftButton;
  world_.user().click(title_);
  world_.user().click(title_);
  drain();
  EXPECT_EQ(heard.events, std::vector{ElementEvent::focusedElementChanged});
  EXPECT_EQ(heard.elements.front(), world_.application(editor_.pid()));
  EXPECT_EQ(world_.keyboard().presses().leftButton, clicks + 2);
  EXPECT_EQ(world_.ask(focused(), Ask::identifier).value()->identifierText(), "title");
}

TEST_F(FocusAndObservers, SwitchingApplicationsNotifiesDeactivationAndActivation) {
  auto& mail = world_.addApplication({"com.example.mail", "Mail", {}, {}});
  auto& to = mail.window("Message").addTextField("to");
  Heard editorHeard;
  Heard mailHeard;
  const auto editorObserver =
      observe(editor_, editorHeard, {ElementEvent::applicationDeactivated, ElementEvent::applicationActivated});
  const auto mailObserver =
      observe(mail, mailHeard, {ElementEvent::applicationDeactivated, ElementEvent::applicationActivated});
  int activations = 0;
  const auto token = world_.workspace().events().watch(DesktopEvent::applicationActivated, [&] { ++activations; });
  world_.user().click(to);
  drain();
  EXPECT_EQ(editorHeard.events, std::vector{ElementEvent::applicationDeactivated});
  EXPECT_EQ(mailHeard.events, std::vector{ElementEvent::applicationActivated});
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(world_.workspace().frontmostApplication()->processIdentifier(), mail.pid());
  world_.workspace().events().unwatch(token);
  world_.user().focus(editor_);
  drain();
  EXPECT_EQ(activations, 1);
}

TEST_F(FocusAndObservers, ARemovedRegistrationOrADetachedObserverHearsNothing) {
  Heard heard;
  const auto observer = observe(editor_, heard, {ElementEvent::focusedElementChanged});
  world_.user().click(title_);
  EXPECT_TRUE(observer->remove(world_.application(editor_.pid()), ElementEvent::focusedElementChanged));
  drain();
  world_.user().click(body_);
  drain();
  Heard detached;
  const auto second = observe(editor_, detached, {ElementEvent::focusedElementChanged});
  second->deliver(false);
  world_.user().click(title_);
  drain();
  EXPECT_TRUE(heard.events.empty());
  EXPECT_TRUE(detached.events.empty());
}

TEST_F(FocusAndObservers, EventsArriveOnMainInTheOrderTheyHappened) {
  Heard heard;
  auto watch = world_.watch(editor_.pid(), heard.handler()).value();
  ASSERT_TRUE(watch->add(world_.application(editor_.pid()), ElementEvent::focusedElementChanged));
  ASSERT_TRUE(watch->add(focused(), ElementEvent::valueChanged));
  watch->deliver(true);
  std::vector<bool> onMain;
  auto checking =
      world_.watch(editor_.pid(), [&](const AccessibilityElement&, ElementEvent) { onMain.push_back(queue_.isMain()); })
          .value();
  ASSERT_TRUE(checking->add(focused(), ElementEvent::valueChanged));
  checking->deliver(true);
  world_.user().edit(body_, u"changed");
  world_.user().click(title_);
  EXPECT_TRUE(heard.events.empty());
  drain();
  EXPECT_EQ(heard.events, (std::vector{ElementEvent::valueChanged, ElementEvent::focusedElementChanged}));
  EXPECT_EQ(onMain, std::vector<bool>{true});
}

TEST_F(FocusAndObservers, AnApplicationCanAcceptOnlySomeRegistrations) {
  editor_.acceptsEvents({ElementEvent::focusedElementChanged});
  auto watch = world_.watch(editor_.pid(), [](const AccessibilityElement&, ElementEvent) {}).value();
  EXPECT_TRUE(watch->add(world_.application(editor_.pid()), ElementEvent::focusedElementChanged));
  EXPECT_EQ(watch->add(focused(), ElementEvent::valueChanged), std::unexpected(ElementReadFailure::notImplemented));
}

TEST_F(FocusAndObservers, TheTrustCheckPromptsOnlyWhenAskedAndUntrusted) {
  EXPECT_TRUE(world_.isTrusted(true));
  world_.setTrusted(false);
  EXPECT_FALSE(world_.isTrusted(false));
  EXPECT_FALSE(world_.isTrusted(true));
  EXPECT_EQ(world_.trustPrompts(), 1u);
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing

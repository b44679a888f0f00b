#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

using Status = AccessibilityStatus;

class FocusAndObservers : public Desktop {
 protected:
  std::shared_ptr<AccessibilityObserver> observe(Application& application, Heard& heard,
                                                 std::initializer_list<const char*> names) {
    auto observer = ax().createObserver(application.pid(), heard.callback()).value();
    for (const auto* name : names)
      EXPECT_EQ(observer->addNotification(ax().application(application.pid()), name, nullptr), Status::success);
    observer->attachToMainQueue();
    return observer;
  }
};

TEST_F(FocusAndObservers, AClickIntoAnotherFieldNotifiesAndCountsAMouseDown) {
  Heard heard;
  const auto observer = observe(editor_, heard, {"AXFocusedUIElementChanged"});
  const auto clicks = world_.keyboard().presses().leftButton;
  world_.user().click(title_);
  world_.user().click(title_);
  drain();
  EXPECT_EQ(heard.names, std::vector<std::string>{"AXFocusedUIElementChanged"});
  EXPECT_EQ(heard.elements.front(), ax().application(editor_.pid()));
  EXPECT_EQ(world_.keyboard().presses().leftButton, clicks + 2);
  EXPECT_EQ(ax().copyAttributeValue(focused(), "AXIdentifier").value(), AccessibilityValue{u"title"});
}

TEST_F(FocusAndObservers, SwitchingApplicationsNotifiesDeactivationAndActivation) {
  auto& mail = world_.addApplication({"com.example.mail", "Mail", {}, {}});
  auto& to = mail.window("Message").addTextField("to");
  Heard editorHeard;
  Heard mailHeard;
  const auto editorObserver = observe(editor_, editorHeard, {"AXApplicationDeactivated", "AXApplicationActivated"});
  const auto mailObserver = observe(mail, mailHeard, {"AXApplicationDeactivated", "AXApplicationActivated"});
  int activations = 0;
  const auto token = world_.workspace().events().watch(DesktopEvent::applicationActivated, [&] { ++activations; });
  world_.user().click(to);
  drain();
  EXPECT_EQ(editorHeard.names, std::vector<std::string>{"AXApplicationDeactivated"});
  EXPECT_EQ(mailHeard.names, std::vector<std::string>{"AXApplicationActivated"});
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(world_.workspace().frontmostApplication()->processIdentifier(), mail.pid());
  world_.workspace().events().unwatch(token);
  world_.user().focus(editor_);
  drain();
  EXPECT_EQ(activations, 1);
}

TEST_F(FocusAndObservers, ARemovedRegistrationOrADetachedObserverHearsNothing) {
  Heard heard;
  const auto observer = observe(editor_, heard, {"AXFocusedUIElementChanged"});
  world_.user().click(title_);
  EXPECT_EQ(observer->removeNotification(ax().application(editor_.pid()), "AXFocusedUIElementChanged"),
            Status::success);
  drain();
  world_.user().click(body_);
  drain();
  Heard detached;
  const auto second = observe(editor_, detached, {"AXFocusedUIElementChanged"});
  second->detachFromMainQueue();
  world_.user().click(title_);
  drain();
  EXPECT_TRUE(heard.names.empty());
  EXPECT_TRUE(detached.names.empty());
}

TEST_F(FocusAndObservers, NotificationsArriveOnMainInTheOrderTheyHappened) {
  Heard heard;
  auto observer = ax().createObserver(editor_.pid(), heard.callback()).value();
  int context = 7;
  ASSERT_EQ(observer->addNotification(ax().application(editor_.pid()), "AXFocusedUIElementChanged", &context),
            Status::success);
  ASSERT_EQ(observer->addNotification(focused(), "AXValueChanged", &context), Status::success);
  observer->attachToMainQueue();
  std::vector<bool> onMain;
  void* seen = nullptr;
  auto checking = ax().createObserver(editor_.pid(),
                                      [&](const AccessibilityElement&, std::string_view, void* c) {
                                        onMain.push_back(queue_.isMain());
                                        seen = c;
                                      })
                      .value();
  ASSERT_EQ(checking->addNotification(focused(), "AXValueChanged", &context), Status::success);
  checking->attachToMainQueue();
  world_.user().edit(body_, u"changed");
  world_.user().click(title_);
  EXPECT_TRUE(heard.names.empty());
  drain();
  EXPECT_EQ(heard.names, (std::vector<std::string>{"AXValueChanged", "AXFocusedUIElementChanged"}));
  EXPECT_EQ(onMain, std::vector<bool>{true});
  EXPECT_EQ(seen, &context);
}

TEST_F(FocusAndObservers, AnApplicationCanAcceptOnlySomeRegistrations) {
  editor_.acceptsEvents({ElementEvent::focusedElementChanged});
  auto observer =
      ax().createObserver(editor_.pid(), [](const AccessibilityElement&, std::string_view, void*) {}).value();
  const auto application = ax().application(editor_.pid());
  EXPECT_EQ(observer->addNotification(application, "AXFocusedUIElementChanged", nullptr), Status::success);
  EXPECT_EQ(observer->addNotification(focused(), "AXValueChanged", nullptr), Status::notImplemented);
}

TEST_F(FocusAndObservers, TheTrustCheckPromptsOnlyWhenAskedAndUntrusted) {
  EXPECT_TRUE(ax().isProcessTrusted(true));
  world_.setTrusted(false);
  EXPECT_FALSE(ax().isProcessTrusted(false));
  EXPECT_FALSE(ax().isProcessTrusted(true));
  EXPECT_EQ(world_.trustPrompts(), 1u);
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing

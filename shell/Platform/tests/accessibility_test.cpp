#include <chrono>
#include <functional>

#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

using namespace std::chrono_literals;
using Status = AccessibilityStatus;

class AccessibilityFacility : public Desktop {};

TEST_F(AccessibilityFacility, HandlesOfOneElementCompareEqual) {
  const auto first = focused();
  const auto second = focused();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.reference(), second.reference());
  const auto front = ax().copyAttributeValue(ax().systemWide(), "AXFocusedApplication");
  ASSERT_TRUE(front && *front);
  EXPECT_EQ(*(*front)->as<AccessibilityElement>(), ax().application(editor_.pid()));
  world_.user().click(title_);
  EXPECT_NE(focused(), first);
}

TEST_F(AccessibilityFacility, AnswersThePlatformStatuses) {
  auto& secure = window_.addSecureField("password");
  auto& scripted = window_.addTextField("scripted").attributeStatus("AXValue", Status::cannotComplete);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<AccessibilityAnswer<std::optional<AccessibilityValue>>()> call;
    Status expected;
  };
  const auto read = [this](Element& element, const char* attribute) {
    return [this, &element, attribute] {
      world_.user().click(element);
      return ax().copyAttributeValue(focused(), attribute);
    };
  };
  const Case cases[] = {
      {"unknown attribute", [] {}, read(body_, "AXNoSuchThing"), Status::attributeUnsupported},
      {"secure value", [] {}, read(secure, "AXValue"), Status::noValue},
      {"secure selected text", [] {}, read(secure, "AXSelectedText"), Status::noValue},
      {"scripted status", [] {}, read(scripted, "AXValue"), Status::cannotComplete},
      {"unknown process", [] {}, [this] { return ax().copyAttributeValue(ax().application(4242), "AXRole"); },
       Status::invalidUIElement},
      {"parameterized unsupported", [] {},
       [this] {
         return ax().copyParameterizedAttributeValue(focused(), "AXBoundsForRange", {AccessibilityRange{0, 1}});
       },
       Status::parameterizedAttributeUnsupported},
      {"untrusted", [] {},
       [this] {
         const auto field = focused();
         world_.setTrusted(false);
         return ax().copyAttributeValue(field, "AXValue");
       },
       Status::apiDisabled},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    world_.setTrusted(true);
    entry.arrange();
    const auto answer = entry.call();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), entry.expected);
  }
  world_.setTrusted(true);
  world_.user().click(secure);
  EXPECT_EQ(ax().copyAttributeValue(focused(), "AXSubrole").value(), AccessibilityValue{u"AXSecureTextField"});
}

TEST_F(AccessibilityFacility, ADestroyedElementIsInvalidAndItsObserversHearIt) {
  const auto field = focused();
  Heard heard;
  auto watch = world_.watch(editor_.pid(), heard.handler()).value();
  ASSERT_TRUE(watch->add(field, ElementEvent::destroyed));
  watch->deliver(true);
  world_.user().destroy(body_);
  drain();
  EXPECT_EQ(heard.events, std::vector{ElementEvent::destroyed});
  EXPECT_EQ(heard.elements.front(), field);
  EXPECT_EQ(ax().copyAttributeValue(field, "AXValue").error(), Status::invalidUIElement);
  EXPECT_EQ(ax().processIdentifier(field).error(), Status::invalidUIElement);
}

TEST_F(AccessibilityFacility, AMessageSlowerThanTheTimeoutFailsAfterExactlyTheTimeout) {
  struct Case {
    std::chrono::nanoseconds latency;
    bool answering;
    std::optional<Status> failure;
    std::chrono::nanoseconds spent;
  };
  const Case cases[] = {{1s, true, Status::cannotComplete, 250ms},
                        {100ms, true, std::nullopt, 100ms},
                        {0ns, false, Status::cannotComplete, 250ms}};
  const auto field = focused();
  ASSERT_EQ(ax().setMessagingTimeout(field, 0.25f), Status::success);
  for (const auto& entry : cases) {
    editor_.latency(entry.latency).answering(entry.answering);
    const auto before = world_.clock().hostNanoseconds();
    const auto answer = ax().copyAttributeValue(field, "AXValue");
    EXPECT_EQ(world_.clock().hostNanoseconds() - before, static_cast<std::uint64_t>(entry.spent.count()));
    if (entry.failure) {
      EXPECT_EQ(answer.error(), *entry.failure);
    } else
      EXPECT_EQ(answer.value(), AccessibilityValue{u"Hello world"});
  }
}

TEST_F(AccessibilityFacility, TextReadsGiveUnitsAsTheyAre) {
  auto& emoji = window_.addTextField("emoji", u"a\U0001F600b");
  world_.user().click(emoji);
  const auto field = focused();
  const auto read = [&](std::int64_t location, std::int64_t length) {
    return ax().copyParameterizedAttributeValue(field, "AXStringForRange", {AccessibilityRange{location, length}});
  };
  EXPECT_EQ(read(0, 2).value(), AccessibilityValue{u"a\xD83D"});
  EXPECT_EQ(read(1, 2).value(), AccessibilityValue{u"\U0001F600"});
  EXPECT_EQ(read(2, 5).error(), Status::illegalArgument);
  EXPECT_EQ(ax().copyAttributeValue(field, "AXNumberOfCharacters").value(), AccessibilityValue{std::int64_t{4}});
  world_.user().select(emoji, 1, 2);
  EXPECT_EQ(ax().copyAttributeValue(field, "AXSelectedText").value(), AccessibilityValue{u"\U0001F600"});
  const AccessibilityValue selected{AccessibilityRange{1, 2}};
  EXPECT_EQ(ax().copyAttributeValue(field, "AXSelectedTextRange").value(), selected);
  EXPECT_EQ(ax().parameterizedAttributeNames(field).value(), std::vector<std::string>{"AXStringForRange"});
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing

#include <chrono>
#include <functional>

#include "desktop_fixture.hpp"

namespace VelunorPlatform::Simulated::testing {
namespace {

using namespace std::chrono_literals;

class ElementQuestions : public Desktop {};

TEST_F(ElementQuestions, HandlesOfOneElementCompareEqual) {
  const auto first = focused();
  const auto second = focused();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.reference(), second.reference());
  // The system-wide handle answers the desktop's focus, and reaches no
  // element itself.
  EXPECT_EQ(world_.ask(world_.systemWide(), Ask::focusedApplication), nullptr);
  ASSERT_NE(world_.frontmost(), nullptr);
  EXPECT_EQ(world_.handle(world_.frontmost()->element()), world_.application(editor_.pid()));
  world_.user().click(title_);
  EXPECT_NE(focused(), first);
}

TEST_F(ElementQuestions, EachQuestionFailsAsTheDesktopWould) {
  auto& scripted = window_.addTextField("scripted").fail(Ask::characterCount, ElementReadFailure::cannotComplete);
  struct Case {
    const char* name;
    std::function<std::expected<Element*, ElementReadFailure>()> call;
    ElementReadFailure expected;
  };
  const auto ask = [this](Element& element, Ask question) {
    return [this, &element, question] {
      world_.user().click(element);
      return world_.ask(focused(), question);
    };
  };
  const Case cases[] = {
      {"a scripted failure", ask(scripted, Ask::characterCount), ElementReadFailure::cannotComplete},
      {"the system-wide handle asked of an element", [this] { return world_.ask(world_.systemWide(), Ask::role); },
       ElementReadFailure::attributeUnsupported},
      {"a scripted failure of the desktop's focus",
       [this] {
         world_.failSystemWide(Ask::focusedElement, ElementReadFailure::noValue);
         return world_.ask(world_.systemWide(), Ask::focusedElement);
       },
       ElementReadFailure::noValue},
      {"unknown process", [this] { return world_.ask(world_.application(4242), Ask::role); },
       ElementReadFailure::invalidElement},
      {"untrusted",
       [this] {
         const auto field = focused();
         world_.setTrusted(false);
         return world_.ask(field, Ask::characterCount);
       },
       ElementReadFailure::apiDisabled},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    world_.setTrusted(true);
    const auto answer = entry.call();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), entry.expected);
  }
  // A question that answers again.
  world_.setTrusted(true);
  scripted.answer(Ask::characterCount);
  EXPECT_EQ(ask(scripted, Ask::characterCount)(), &scripted);
  world_.answerSystemWide(Ask::focusedElement);
  EXPECT_EQ(world_.ask(world_.systemWide(), Ask::focusedElement), nullptr);
}

TEST_F(ElementQuestions, ADestroyedElementIsInvalidAndItsWatchesHearIt) {
  const auto field = focused();
  Heard heard;
  auto watch = world_.watch(editor_.pid(), heard.handler()).value();
  ASSERT_TRUE(watch->add(field, ElementEvent::destroyed));
  watch->deliver(true);
  world_.user().destroy(body_);
  drain();
  EXPECT_EQ(heard.events, std::vector{ElementEvent::destroyed});
  EXPECT_EQ(heard.elements.front(), field);
  EXPECT_EQ(world_.ask(field, Ask::characterCount).error(), ElementReadFailure::invalidElement);
  EXPECT_EQ(world_.pidOf(field).error(), ElementReadFailure::invalidElement);
}

TEST_F(ElementQuestions, AMessageSlowerThanTheTimeoutFailsAfterExactlyTheTimeout) {
  struct Case {
    std::chrono::nanoseconds latency;
    bool answering;
    std::optional<ElementReadFailure> failure;
    std::chrono::nanoseconds spent;
  };
  const Case cases[] = {{1s, true, ElementReadFailure::cannotComplete, 250ms},
                        {100ms, true, std::nullopt, 100ms},
                        {0ns, false, ElementReadFailure::cannotComplete, 250ms}};
  const auto field = focused();
  world_.setTimeout(field, 0.25f);
  for (const auto& entry : cases) {
    editor_.latency(entry.latency).answering(entry.answering);
    const auto before = world_.clock().hostNanoseconds();
    const auto answer = world_.ask(field, Ask::characterCount);
    EXPECT_EQ(world_.clock().hostNanoseconds() - before, static_cast<std::uint64_t>(entry.spent.count()));
    if (entry.failure) {
      EXPECT_EQ(answer.error(), *entry.failure);
    } else
      EXPECT_EQ(answer.value(), &body_);
  }
}

TEST_F(ElementQuestions, TheWorldCountsTheQuestionsAndTheTextRangesAsked) {
  const auto field = focused();
  world_.forgetAsks();
  (void)world_.ask(field, Ask::role);
  (void)world_.askText(field, {2, 5});
  (void)world_.ask(field, Ask::role);
  EXPECT_EQ(world_.asked(Ask::role), 2u);
  EXPECT_EQ(world_.asked(Ask::text), 1u);
  EXPECT_EQ(world_.askedInOrder(), (std::vector{Ask::role, Ask::text, Ask::role}));
  EXPECT_EQ(world_.textAsked(), (std::vector<UTF16Span>{{2, 5}}));
  world_.forgetAsks();
  EXPECT_TRUE(world_.askedInOrder().empty());
  EXPECT_TRUE(world_.textAsked().empty());
}

}  // namespace
}  // namespace VelunorPlatform::Simulated::testing

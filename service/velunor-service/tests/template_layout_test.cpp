// A dictation laid out by a template's traits.

#include <gtest/gtest.h>

#include <vector>

#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::testing {
namespace {

using Trait = protocol::generated::TemplateTrait;

TEST(TemplateLayoutTest, GreetingSignOffAndParagraphsOnLinesOfTheirOwn) {
  const std::vector<Trait> letter = {Trait::greetingOwnLine, Trait::shortParagraphs, Trait::signOffOwnLine};
  const struct {
    const char* planned;
    std::vector<Trait> traits;
    const char* laid;
  } cases[] = {
      {"Hi Sam thanks for the report see you tomorrow best wishes ann.", letter,
       "Hi Sam,\n\nThanks for the report see you tomorrow.\n\nBest wishes,\nAnn"},
      {"Hi Sam, thanks for the report. See you tomorrow. Best wishes, Ann.", letter,
       "Hi Sam,\n\nThanks for the report. See you tomorrow.\n\nBest wishes,\nAnn"},
      {"Dear Ana, the invoice is attached. It is due Friday. Call me with questions. Kind regards, Tom.", letter,
       "Dear Ana,\n\nThe invoice is attached. It is due Friday.\n\nCall me with questions.\n\nKind regards,\nTom"},
      // A greeting to no one by name, and a sign-off without a name.
      {"Hi, can you call me back? Thanks.", letter, "Hi,\n\nCan you call me back?\n\nThanks,"},
      // "thanks for the report" opens what is said: no sign-off.
      {"Thanks for the report.", letter, "Thanks for the report."},
      // Only the traits the template has.
      {"Hi Sam thanks for the report best wishes ann.",
       {Trait::signOffOwnLine},
       "Hi Sam thanks for the report.\n\nBest wishes,\nAnn"},
      {"Hi Sam thanks for the report best wishes ann.",
       {Trait::actionsAsBullets},
       "Hi Sam thanks for the report best wishes ann."},
      // Text the speaker laid out keeps its own lines.
      {"Hi Sam,\nthanks.", letter, "Hi Sam,\nthanks."},
  };
  for (const auto& c : cases) EXPECT_EQ(text::laid_out(c.planned, c.traits), c.laid) << c.planned;
}

}  // namespace
}  // namespace velunor::service::testing

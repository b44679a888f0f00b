// A dictation laid out by a template's traits.

#include <gtest/gtest.h>

#include <string>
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
      // Requests as bullets, and numbered points without the word that
      // numbered them aloud, each list set apart from the text around it.
      {"Hi team, thanks for coming. Please send the slides. Can you book the room? See you Monday. Best, Ann.",
       {Trait::greetingOwnLine, Trait::actionsAsBullets, Trait::signOffOwnLine},
       "Hi team,\n\nThanks for coming.\n\n- Please send the slides.\n- Can you book the room?\n\nSee you "
       "Monday.\n\nBest,\nAnn"},
      {"Three things. First, the budget is late. Second the venue is booked. Finally, we need a date.",
       {Trait::numberedPoints},
       "Three things.\n\n1. The budget is late.\n2. The venue is booked.\n3. We need a date."},
      // One point or one request is no list; a word that only begins like
      // one ("firstly" alone, "pleased") is no point or request.
      {"First, the budget is late. Please send it.",
       {Trait::numberedPoints, Trait::actionsAsBullets},
       "First, the budget is late. Please send it."},
      {"I am pleased. Please call.", {Trait::actionsAsBullets}, "I am pleased. Please call."},
      // Text the speaker laid out keeps its own lines.
      {"Hi Sam,\nthanks.", letter, "Hi Sam,\nthanks."},
  };
  for (const auto& c : cases) EXPECT_EQ(text::laid_out(c.planned, {c.traits, {}, {}}).text, c.laid) << c.planned;
}

// A template's headings take what was said under each, in the template's
// order, those no one spoke missing; the lines it always includes end the
// text, but for one the dictation says already.
TEST(TemplateLayoutTest, HeadingsTakeWhatWasSaidUnderThemAndTheAlwaysIncludedLinesEndIt) {
  const text::TemplateShape soap{
      {Trait::shortParagraphs}, {"Subjective", "Objective", "Assessment", "Plan"}, {"Dr Ann Lee, Riverside Clinic"}};
  const struct {
    const char* planned;
    const char* laid;
    std::vector<std::string> missing;
  } cases[] = {
      {"Seen today for a cough. Subjective: coughing for a week. Plan, review in a week. Assessment: stable.",
       "Seen today for a cough.\n\nSubjective\nCoughing for a week.\n\nAssessment\nStable.\n\nPlan\nReview in a "
       "week.\n\nDr Ann Lee, Riverside Clinic",
       {"Objective"}},
      // A heading's word inside a sentence is no heading; a line said
      // already is not written again.
      {"The plan is fine. Dr Ann Lee, Riverside Clinic.",
       "The plan is fine. Dr Ann Lee, Riverside Clinic.",
       {"Subjective", "Objective", "Assessment", "Plan"}},
  };
  for (const auto& c : cases) {
    const auto laid = text::laid_out(c.planned, soap);
    EXPECT_EQ(laid.text, c.laid) << c.planned;
    EXPECT_EQ(laid.missing, c.missing) << c.planned;
  }
}

}  // namespace
}  // namespace velunor::service::testing

// The text the service plans for what was heard: spoken punctuation and line
// breaks, numbers, times and dates, letter case, the formatting a
// recogniser writes itself, and the fit to the text around the insertion
// point.

#include <gtest/gtest.h>

#include <span>

#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::testing {
namespace {

using text::Landing;
using text::plan_text;

struct Case {
  const char* heard;
  const char* planned;
};

// An empty field: the dictation is all its text.
const Landing kEmptyField{"", "", true};

// Each case's text from a formatting recogniser planned into an empty field.
void expect_formatted_plans(std::span<const Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(plan_text(c.heard, {}, kEmptyField, true), c.planned) << c.heard;
}

TEST(DictationTextTest, MarksAndLineBreaksSaidAsCommands) {
  const Case cases[] = {
      {"dear john comma thank you for the flowers period", "Dear John, thank you for the flowers."},
      {"is it ready question mark", "Is it ready?"},
      {"we won exclamation mark", "We won!"},
      {"we won exclamation point we really did", "We won! We really did."},
      {"please bring the following colon bread and milk", "Please bring the following: bread and milk."},
      {"it rained semicolon we stayed in", "It rained; we stayed in."},
      {"it rained semi colon we stayed in", "It rained; we stayed in."},
      {"see you soon full stop thanks", "See you soon. Thanks."},
      {"dear ana comma new line thank you", "Dear Ana,\nThank you."},
      {"first point new paragraph second point", "First point\n\nSecond point."},
      // The same words as nouns stay words.
      {"the period of the contract is one year", "The period of the contract is one year."},
      {"the trial period ends today", "The trial period ends today."},
      {"it lasts a two week period", "It lasts a two week period."},
      {"see you next week period", "See you next week."},
      {"the total is five period", "The total is five."},
      {"there is a question mark over his future", "There is a question mark over his future."},
      {"we launched a new line of products", "We launched a new line of products."},
      {"put a comma here", "Put a comma here."},
      {"the doctor examined the colon", "The doctor examined the colon."},
      // Quotes said as commands, the full stop inside the closing one.
      {"he said open quote i am done close quote", "He said \"I am done.\""},
      {"the sign read open quotes keep out end quote and we left", "The sign read \"keep out\" and we left."},
      {"it was open quote perfect unquote comma she said", "It was \"perfect\", she said."},
      {"open quote close quote", ""},
      // A mark said twice is written once, and a mark said first joins nothing.
      {"really question mark period", "Really."},
      {"period", "."},
      // A mark's name with nothing to attach to, and words after it, is a word.
      {"colon will call you after lunch", "Colon will call you after lunch."},
      {"dear sam comma colon will call you", "Dear Sam, colon will call you."},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_text(c.heard, {}, kEmptyField), c.planned) << c.heard;
}

TEST(DictationTextTest, EachCommandARecogniserIsToldToHearIsWrittenAsWhatItNames) {
  // The commands the live channel gives the recogniser to expect: each of
  // them, heard between two words, is planned as a mark or a line break,
  // in a formatting recogniser's text as in plain words.
  const auto commands = text::spoken_commands();
  ASSERT_GE(commands.size(), 9u);
  for (const auto& command : commands) {
    for (const bool formatted : {false, true}) {
      const auto planned = plan_text("done " + command + " next", {}, kEmptyField, formatted);
      EXPECT_EQ(planned.find(command.substr(0, command.find(' '))), std::string::npos) << command << ": " << planned;
      EXPECT_TRUE(planned.starts_with("Done")) << command << ": " << planned;
    }
  }
}

TEST(DictationTextTest, NumbersTimesAndDatesInDigits) {
  const Case cases[] = {
      // Cardinals: ten and more in digits, zero to nine in words.
      {"one of them came", "One of them came."},
      {"we need two people", "We need two people."},
      {"we need ten people", "We need 10 people."},
      {"twenty five people came", "25 people came."},
      {"twenty-five people came", "25 people came."},
      {"it cost one hundred and five", "It cost 105."},
      {"a hundred people came", "A hundred people came."},
      {"hundreds of people came", "Hundreds of people came."},
      {"three thousand four hundred", "3400."},
      {"ten thousand people", "10,000 people."},
      {"one million two hundred thousand", "1,200,000."},
      {"five million users", "5 million users."},
      {"two point five billion", "2.5 billion."},
      {"version three point one four", "Version 3.14."},
      {"zero point five", "0.5."},
      {"zero", "Zero."},
      // Percentages and dollars always in digits.
      {"twenty five percent", "25%."},
      {"five per cent", "5%."},
      {"it costs five dollars", "It costs $5."},
      {"one dollar", "$1."},
      {"twenty million dollars", "$20 million."},
      // Ordinals: tenth and beyond in digits.
      {"the third time", "The third time."},
      {"a third of them", "A third of them."},
      {"the twenty first century", "The 21st century."},
      {"a hundredth of a second", "A hundredth of a second."},
      {"our two hundredth customer", "Our 200th customer."},
      {"the twelfth floor", "The 12th floor."},
      {"wait a twenty second pause", "Wait a 20 second pause."},
      // Times.
      {"can we move the call to three thirty", "Can we move the call to 3:30."},
      {"meet at eleven oh five", "Meet at 11:05."},
      {"at three o'clock", "At 3 o'clock."},
      {"at seven pm", "At 7 p.m."},
      {"at seven p m tonight", "At 7 p.m. tonight."},
      {"the train leaves at seven in the evening", "The train leaves at seven in the evening."},
      {"at twelve fifteen a.m.", "At 12:15 a.m."},
      {"twelve hundred", "1200."},
      // Years and dates.
      {"in nineteen eighty four", "In 1984."},
      {"in twenty twenty four", "In 2024."},
      {"in nineteen oh five", "In 1905."},
      {"in fifteen twenty", "In 1520."},
      {"fifteen twenty minutes", "15 20 minutes."},
      {"two thousand and five", "2005."},
      {"on march third", "On March 3."},
      {"on june twenty first twenty twenty four", "On June 21, 2024."},
      {"in march twenty twenty four", "In March 2024."},
      {"on june fifteen", "On June 15."},
      {"the third of march", "The third of March."},
      {"in may we moved", "In May we moved."},
      {"we may go on may fifth", "We may go on May 5."},
      {"i may first ask", "I may first ask."},
      {"we march ten miles", "We march 10 miles."},
      {"see you on friday", "See you on Friday."},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_text(c.heard, {}, kEmptyField), c.planned) << c.heard;
}

TEST(DictationTextTest, LetterCaseOfWordsThatAreOnlyLowerCase) {
  const Case cases[] = {
      {"i think i'm late", "I think I'm late."},
      {"is it done question mark yes it is", "Is it done? Yes it is."},
      {"we met in august", "We met in August."},
      // Where a sentence begins the user's spelling is kept as listed.
      {"iphone for sale", "iPhone for sale."},
  };
  text::UserPhrases phrases;
  phrases.spellings = {"iPhone"};
  for (const auto& c : cases) EXPECT_EQ(plan_text(c.heard, phrases, kEmptyField), c.planned) << c.heard;
}

// What a recogniser that writes text itself gave is kept: its capitals,
// marks and digits, and the user's phrases still apply around its marks.
TEST(DictationTextTest, AFormattingRecognisersTextIsKept) {
  text::UserPhrases phrases;
  phrases.spellings = {"Kubernetes", "iPhone"};
  phrases.snippets = {{"my address", "12 High Street, Leeds"}};
  const struct {
    Landing landing;
    const char* heard;
    const char* planned;
  } cases[] = {
      {kEmptyField, "Can we move the call to 3:30?", "Can we move the call to 3:30?"},
      {kEmptyField, "One of them said 25% in 2024.", "One of them said 25% in 2024."},
      // Phrases on whole words, in any case, with the marks around them.
      {kEmptyField, "We run kubernetes, and it works.", "We run Kubernetes, and it works."},
      {kEmptyField, "Send it to my address.", "Send it to 12 High Street, Leeds."},
      {kEmptyField, "Send it to (my address).", "Send it to (12 High Street, Leeds)."},
      {kEmptyField, "My addresses are old.", "My addresses are old."},
      {kEmptyField, "Iphones and iphone.", "Iphones and iPhone."},
      // Spoken marks in its text stand in for the marks it guessed.
      {kEmptyField, "Dear John, comma, thank you.", "Dear John, thank you."},
      {kEmptyField, "Can we move the call to 3:30, question mark.", "Can we move the call to 3:30?"},
      {kEmptyField, "It is late period. We go.", "It is late. We go."},
      {kEmptyField, "Thanks, new line. Best regards.", "Thanks,\nBest regards."},
      {kEmptyField, "the period of the contract.", "The period of the contract."},
      // A mark's name with nothing to attach to is a word; one said after a
      // sentence end it heard takes that back, and the capital with it.
      {kEmptyField, "Colon will call you after lunch.", "Colon will call you after lunch."},
      {kEmptyField, "Dear Sam, comma, Colon will call you.", "Dear Sam, Colon will call you."},
      {{"Please bring the following", "", true}, "colon bread and milk.", ": bread and milk."},
      {kEmptyField, "Colon.", ":"},
      {kEmptyField, "I'm free in the afternoon. Comma. So call me anytime.",
       "I'm free in the afternoon, so call me anytime."},
      {kEmptyField, "It was Saturday. Comma, it was late.", "It was Saturday, it was late."},
      {kEmptyField, "Note to self. Colon. Call the bank.", "Note to self: call the bank."},
      {kEmptyField, "We met on Monday. Comma. John came too.", "We met on Monday, John came too."},
      // Capitals after a spoken mark follow the full case mapping.
      {kEmptyField, "Fini period \u00e9lan vital.", "Fini. \u00c9lan vital."},
      // Numbers in words stay as it wrote them.
      {kEmptyField, "One of them came at three.", "One of them came at three."},
      // Times it wrote without their colon, where the words around say so.
      {kEmptyField, "Can we meet at 845?", "Can we meet at 8:45?"},
      {kEmptyField, "Is it at 330?", "Is it at 3:30?"},
      {kEmptyField, "We are open until 1030 p.m.", "We are open until 10:30 p.m."},
      {kEmptyField, "Call me at 3.3rd.", "Call me at 3:30."},
      {kEmptyField, "Dinner is at seven thirty.", "Dinner is at 7:30."},
      {kEmptyField, "Eleven oh five works for me.", "11:05 works for me."},
      {kEmptyField, "Dinner is at 7.30.", "Dinner is at 7:30."},
      {kEmptyField, "We leave at 6.40 in the evening.", "We leave at 6:40 in the evening."},
      {kEmptyField, "The shop is open until 11 30.", "The shop is open until 11:30."},
      {kEmptyField, "Lunch is at 12 15 p.m.", "Lunch is at 12:15 p.m."},
      {kEmptyField, "Wake me at 2.15am.", "Wake me at 2:15 am."},
      {kEmptyField, "Wake me at 2.15 am.", "Wake me at 2:15 am."},
      {kEmptyField, "The train leaves at 2:15pm.", "The train leaves at 2:15 pm."},
      {kEmptyField, "It starts at 9.45a.m. sharp.", "It starts at 9:45 a.m. sharp."},
      // Numbers that are no time stay as it wrote them.
      {kEmptyField, "The rate was 7.30 last year.", "The rate was 7.30 last year."},
      {kEmptyField, "It rose by 2.5 points.", "It rose by 2.5 points."},
      {kEmptyField, "We came at 11 and 30 more came at noon.", "We came at 11 and 30 more came at noon."},
      {kEmptyField, "At 11 75 people came.", "At 11 75 people came."},
      {kEmptyField, "We sold 845 copies.", "We sold 845 copies."},
      {kEmptyField, "Room 330 is free.", "Room 330 is free."},
      {kEmptyField, "It was at 1500 metres.", "It was at 1500 metres."},
      {kEmptyField, "Meet at 960 Main Street.", "Meet at 960 Main Street."},
      {kEmptyField, "It was 3.3rd in the list.", "It was 3.3rd in the list."},
      // "2.15m" reads as metres: a height, not a time.
      {kEmptyField, "The bar is at 2.15m.", "The bar is at 2.15m."},
      {kEmptyField, "Dose 2.5am was new.", "Dose 2.5am was new."},
      // Quotes said as commands; the marks it heard at the close go inside.
      {kEmptyField, "He said, open quote, I'm done, close quote.", "He said, \"I'm done.\""},
      {kEmptyField, "The sign read open quote, keep out, close quote, and we left.",
       "The sign read \"keep out,\" and we left."},
      // A greeting's name, which it may leave in lower case; a greeting of
      // no one by name stays as it is.
      {kEmptyField, "Hi mark, can you call me?", "Hi Mark, can you call me?"},
      {kEmptyField, "Dear sam, thank you.", "Dear Sam, thank you."},
      {kEmptyField, "Hi all, we ship today.", "Hi all, we ship today."},
      {kEmptyField, "Hello world.", "Hello world."},
      {kEmptyField, "Hi, mark the date.", "Hi, mark the date."},
      {{"I said ", "", true}, "hi mark.", "hi mark."},
      // A comma it heard in a breath between a verb and its amount goes; one
      // said as a command stays.
      {kEmptyField, "The invoice total is, $420.", "The invoice total is $420."},
      {kEmptyField, "It costs, 30 dollars.", "It costs 30 dollars."},
      {kEmptyField, "The answer is, as always, 42.", "The answer is, as always, 42."},
      {kEmptyField, "The total is comma 420.", "The total is, 420."},
      // A sentence it left without a mark is closed where the field calls for it.
      {kEmptyField, "Apples, pears and plums", "Apples, pears and plums."},
      {kEmptyField, "I'll call you tomorrow", "I'll call you tomorrow."},
      {{"We need ", "", true}, "apples, pears and plums", "apples, pears and plums."},
      {{"It works. ", " Next we test.", true}, "We ship it", "We ship it."},
      {{"We need ", " today", true}, "apples, pears and plums", "apples, pears and plums"},
      // In the middle of a sentence: no capital on a common word, no full stop.
      {{"I told him ", " before lunch", true}, "Please call me.", "please call me"},
      {{"I told ", " yesterday", true}, "John.", "John"},
      {{"Then ", " left", true}, "I.", "I"},
      {{"We met ", " later", true}, "At 3 p.m.", "at 3 p.m."},
      {{"Done. ", "", true}, "thanks.", "Thanks."},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_text(c.heard, phrases, c.landing, true), c.planned) << c.heard;
}

// A formatting recogniser's time of an event it was moved to: "to" leads
// to a time only where its clause moves an event ("move the call to").
TEST(DictationTextTest, TheTimeAnEventIsMovedTo) {
  const Case cases[] = {
      {"Can we move the call to 330?", "Can we move the call to 3:30?"},
      {"The appointment has been moved to 10.30.", "The appointment has been moved to 10:30."},
      {"We pushed the meeting to 1030.", "We pushed the meeting to 10:30."},
      {"Can we move the call to 4?", "Can we move the call to four?"},
      // No event moved, or no time after "to".
      {"The price moved to 7.30.", "The price moved to 7.30."},
      {"Sales grew to 845.", "Sales grew to 845."},
      {"We moved the call to room 330.", "We moved the call to room 330."},
      {"Change the terms from 60 days to 30 days.", "Change the terms from 60 days to 30 days."},
      // A mark ends the clause that moved it.
      {"We moved the meeting, and sales went to 330.", "We moved the meeting, and sales went to 330."},
  };
  expect_formatted_plans(cases);
}

// A formatting recogniser's hour alone, in digits where it stands for a time
// of day, is written in words as a person writes it ("at seven in the
// evening", "half past seven"); digits stay with o'clock, a.m. and p.m.,
// and where the number counts something.
TEST(DictationTextTest, AnHourAloneInWords) {
  const Case cases[] = {
      {"The gym opens at 6 in the morning.", "The gym opens at six in the morning."},
      {"The school play is at 7, and we go.", "The school play is at seven, and we go."},
      {"The play is at 7 and we go.", "The play is at seven and we go."},
      {"We should leave by 5 if we want to.", "We should leave by five if we want to."},
      {"I'll be back until after 8 tonight.", "I'll be back until after eight tonight."},
      {"The meeting starts at 10.", "The meeting starts at ten."},
      {"We eat at 11 tonight.", "We eat at eleven tonight."},
      {"Be there by half past 7.", "Be there by half past seven."},
      {"It ends at a quarter to 9.", "It ends at a quarter to nine."},
      {"Come at quarter past 12, please.", "Come at quarter past twelve, please."},
      // Digits that stay.
      {"Lunch is at 12 o'clock.", "Lunch is at 12 o'clock."},
      {"Call me at 3 p.m.", "Call me at 3 p.m."},
      {"We came at 7 and 30 more came later.", "We came at 7 and 30 more came later."},
      {"Prices rose by 10.", "Prices rose by 10."},
      {"The count stood at 11.", "The count stood at 11."},
      {"It costs about 12 dollars.", "It costs about 12 dollars."},
      {"We need 3 more chairs at 4 tables.", "We need 3 more chairs at 4 tables."},
      {"Interest is at 4%.", "Interest is at 4%."},
      {"We waited half past the hour, 7 of us.", "We waited half past the hour, 7 of us."},
      {"It is 13 past the hour at 13.", "It is 13 past the hour at 13."},
      // A range of hours of a day.
      {"He is coming between 9 and 11 tomorrow.", "He is coming between nine and eleven tomorrow."},
      {"Call between 2 and 4 in the afternoon.", "Call between two and four in the afternoon."},
      {"Ages between 10 and 12.", "Ages between 10 and 12."},
      {"Between 9 and 11 people came tonight.", "Between 9 and 11 people came tonight."},
      {"Between 9, and 11 tomorrow.", "Between 9, and 11 tomorrow."},
  };
  expect_formatted_plans(cases);
}

// A formatting recogniser's share with its word written with the sign, as
// the words of a recogniser of words are ("12%").
TEST(DictationTextTest, ASharesWordAsItsSign) {
  const Case cases[] = {
      {"Sales were 12 percent higher.", "Sales were 12% higher."},
      {"It rose by 2.5 per cent.", "It rose by 2.5%."},
      {"About 1,000 percent, really.", "About 1,000%, really."},
      {"The percent sign.", "The percent sign."},
      {"Twelve percent of us.", "Twelve percent of us."},
      {"Page 12, percent is next.", "Page 12, percent is next."},
      {"Room 12 per night.", "Room 12 per night."},
  };
  expect_formatted_plans(cases);
}

// A wish after "happy" is no title, as a formatting recogniser may write
// it; holidays keep their capitals.
TEST(DictationTextTest, AWishInLowerCase) {
  const Case cases[] = {
      {"Happy Birthday, Tom!", "Happy birthday, Tom!"},
      {"We wish you a happy Anniversary.", "We wish you a happy anniversary."},
      {"Happy New Year, everyone.", "Happy New Year, everyone."},
      {"Happy, Birthday Club members.", "Happy, Birthday Club members."},
  };
  expect_formatted_plans(cases);
}

// The dictation fitted to the text around the insertion point.
TEST(DictationTextTest, FittedToWhereItLands) {
  const struct {
    const char* before;
    const char* after;
    const char* heard;
    const char* planned;
  } cases[] = {
      // Between two words: spaces on both sides, no capital, no full stop.
      {"one ", " two", "please send a letter to my sister", "please send a letter to my sister"},
      {"one", "two", "please send a letter to my sister", " please send a letter to my sister "},
      {"one ", "two", "please send a letter", "please send a letter "},
      // After existing text: a space, and no capital in the middle of a sentence.
      {"one two", "", "the doctor will see you at noon", " the doctor will see you at noon."},
      {"one two ", "", "the doctor will see you", "the doctor will see you."},
      // After a sentence: a capital.
      {"It works.", "", "thanks a lot", " Thanks a lot."},
      {"Is it? ", "", "yes", "Yes."},
      {"He said \"go.\"", "", "we went", " We went."},
      {"Dear Ana,\n", "", "thank you", "Thank you."},
      // At the start of a rich text's new line, whose block holds the line
      // break a person typed with Return after the caret.
      {"Dear Ana,\n", "\n", "thank you", "Thank you."},
      // Not after an abbreviation, an ellipsis or a colon.
      {"Fruit, e.g.", "", "apples", " apples."},
      {"Wait...", "", "not yet", " not yet."},
      {"Bring this:", "", "bread", " bread."},
      // Before a new sentence: the dictation ends as a sentence.
      {"It works. ", " Next we test.", "we ship it", "We ship it."},
      {"It works.", " Next we test.", "we ship it", " We ship it."},
      // Before a mark: no full stop, and no mark doubled.
      {"Send ", ", please.", "the report", "the report"},
      {"Send ", ". Then go.", "the report period", "the report"},
      {"Good.", "", "period and then", " And then."},
      // At the end of a line: a full stop.
      {"", "\nSecond line", "first line", "First line."},
      // Brackets and symbols after it are set apart.
      {"see ", "(page 4)", "the note", "the note "},
      {"Tom ", "& Jerry", "and jerry", "and jerry "},
      // Inside a word's punctuation: a quote or a bracket opened before it.
      {"He said (", ")", "maybe", "maybe"},
      // Spaces are never doubled.
      {"one ", " two", "three", "three"},
      // Line breaks said at the ends.
      {"Dear Ana,", "", "new line thank you", "\nThank you."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plan_text(c.heard, {}, {c.before, c.after, true}), c.planned) << c.before << "|" << c.after;
  }
}

// Without the text before, the dictation starts a sentence; a caret at the
// field's start is known to.
TEST(DictationTextTest, AnUnknownTextBeforeIsTakenAsASentencesStart) {
  EXPECT_EQ(plan_text("hello there", {}, {"", "", false}), "Hello there.");
  EXPECT_EQ(plan_text("hello there", {}, {"", " world", false}), "Hello there");
  EXPECT_EQ(plan_text("hello there", {}, {"", "", true}), "Hello there.");
}

}  // namespace
}  // namespace velunor::service::testing

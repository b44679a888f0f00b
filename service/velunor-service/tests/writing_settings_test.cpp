// What each writing setting changes in the planned text, on and off, for a
// recogniser that writes lower-case words only and for one that writes its
// own case, marks and digits; and the settings read from stored
// preferences.

#include <gtest/gtest.h>

#include <fstream>
#include <span>

#include "support/temporary_directory.hpp"
#include "text/profession_words.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::testing {
namespace {

using text::Landing;
using text::plan_text;
using text::WritingSettings;
using Style = WritingSettings::Style;

const Landing kBlankField{"", "", true};

struct SettingCase {
  const char* heard;
  bool formatted;
  const char* planned;
};

void expect_plans(const WritingSettings& settings, std::span<const SettingCase> cases,
                  const Landing& landing = kBlankField) {
  for (const auto& c : cases) {
    EXPECT_EQ(plan_text(c.heard, {}, landing, c.formatted, settings), c.planned)
        << c.heard << (c.formatted ? " (formatted)" : "");
  }
}

WritingSettings with(void (*change)(WritingSettings&)) {
  WritingSettings settings;
  change(settings);
  return settings;
}

TEST(WritingSettingsTest, DisfluenciesOnAndOff) {
  const SettingCase on[] = {
      {"i i think we we should go to the the station", false, "I think we should go to the station."},
      {"we should we should leave uh now", false, "We should leave now."},
      {"um can you erm send it", false, "Can you send it."},
      {"Um, I, I think we should go.", true, "I think we should go."},
      {"I was- I went home uh.", true, "I went home."},
      // Said twice on purpose, and numbers, stay.
      {"i know that that is true", false, "I know that that is true."},
      {"call one one two", false, "Call one one two."},
  };
  expect_plans({}, on);
  const SettingCase off[] = {
      {"i i think we we should go to the the station", false, "I I think we we should go to the the station."},
      {"we should leave uh now", false, "We should leave uh now."},
      {"Um, I, I think we should go.", true, "Um, I, I think we should go."},
  };
  expect_plans(with([](WritingSettings& s) { s.remove_disfluencies = false; }), off);
}

TEST(WritingSettingsTest, PunctuationAndCapitalsOnAndOff) {
  const SettingCase on[] = {
      {"hey can you send me the report by tomorrow thanks", false,
       "Hey, can you send me the report by tomorrow thanks."},
      {"Hey, can you send me the report by tomorrow? Thanks.", true,
       "Hey, can you send me the report by tomorrow? Thanks."},
  };
  expect_plans({}, on);
  const SettingCase off[] = {
      {"hey can you send me the report by tomorrow thanks", false, "hey can you send me the report by tomorrow thanks"},
      {"Hey, can you send me the report by tomorrow? Thanks.", true,
       "hey can you send me the report by tomorrow thanks"},
      // Spoken commands still apply; abbreviations and names keep theirs.
      {"see you soon comma john full stop", false, "see you soon, john."},
      {"The meeting is at 3 p.m. with John.", true, "the meeting is at 3 p.m. with John"},
  };
  expect_plans(with([](WritingSettings& s) { s.add_punctuation = false; }), off);
}

TEST(WritingSettingsTest, SpokenCorrectionsOnAndOff) {
  const SettingCase on[] = {
      {"let's meet on tuesday no wednesday at noon", false, "Let's meet on Wednesday at noon."},
      {"send it to john no sorry to mary", false, "Send it to mary."},
      {"we need three no wait four chairs", false, "We need four chairs."},
      {"put it on the table i mean on the chair", false, "Put it on the chair."},
      {"call the bank scratch that call the shop", false, "Call the shop."},
      {"Call the bank. Scratch that. Call the shop.", true, "Call the shop."},
      {"i need to scratch that itch", false, "I need to scratch that itch."},
      {"Let's meet on Tuesday, no, Wednesday.", true, "Let's meet on Wednesday."},
      {"Send it to John, sorry, Mary.", true, "Send it to Mary."},
      // A cue the model wrote as one hyphenated word.
      {"Send it to John No-Sorry to Mary.", true, "Send it to Mary."},
      {"We need three no-wait four chairs.", true, "We need four chairs."},
      // The same words that are no correction stay.
      {"there is no milk left", false, "There is no milk left."},
      {"i'm sorry i'm late", false, "I'm sorry I'm late."},
      {"i mean it", false, "I mean it."},
      {"no problem at all", false, "No problem at all."},
      {"we have no time no money", false, "We have no time no money."},
  };
  expect_plans({}, on);
  const SettingCase off[] = {
      {"let's meet on tuesday no wednesday at noon", false, "Let's meet on Tuesday no Wednesday at noon."},
      {"send it to john no sorry to mary", false, "Send it to john no sorry to mary."},
      {"call the bank scratch that call the shop", false, "Call the bank scratch that call the shop."},
  };
  expect_plans(with([](WritingSettings& s) { s.apply_spoken_corrections = false; }), off);
}

TEST(WritingSettingsTest, NumbersAsDigitsOnAndOff) {
  const SettingCase on[] = {
      {"see you at twenty past four", false, "See you at 4:20."},
      {"we ordered twenty five chairs", false, "We ordered 25 chairs."},
      {"it starts at five past nine", false, "It starts at 9:05."},
      {"See you at 20 past 4.", true, "See you at 4:20."},
      {"See you at twenty past four.", true, "See you at 4:20."},
  };
  expect_plans({}, on);
  const SettingCase off[] = {
      {"see you at twenty past four", false, "See you at twenty past four."},
      {"we ordered twenty five chairs", false, "We ordered twenty five chairs."},
      {"We ordered 25 chairs.", true, "We ordered twenty-five chairs."},
      {"See you at 4:20.", true, "See you at four twenty."},
      {"It starts at 9:05, 1,200 came and 30% left.", true,
       "It starts at nine oh five, one thousand two hundred came and thirty percent left."},
  };
  expect_plans(with([](WritingSettings& s) { s.numbers_as_digits = false; }), off);
}

TEST(WritingSettingsTest, EmojiOnAndOff) {
  const SettingCase on[] = {
      {"send her a heart emoji", false, "Send her a \u2764\uFE0F."},
      {"great job thumbs up emoji", false, "Great job \U0001F44D."},
      {"Great job, thumbs-up emoji.", true, "Great job, \U0001F44D."},
      {"that was funny face with tears of joy emoji", false, "That was funny \U0001F602."},
      // "emoji" after words that name none stays a word.
      {"which emoji do you use", false, "Which emoji do you use."},
  };
  expect_plans(with([](WritingSettings& s) { s.allow_emoji = true; }), on);
  const SettingCase off[] = {
      {"send her a heart emoji", false, "Send her a heart emoji."},
  };
  expect_plans({}, off);
}

TEST(WritingSettingsTest, ProfanitySoftenedOrLeft) {
  const SettingCase soften[] = {
      {"this damn printer is broken again", false, "This d**n printer is broken again."},
      {"This damn printer is broken again.", true, "This d**n printer is broken again."},
      {"what a shitty day", false, "What a s****y day."},
  };
  expect_plans({}, soften);
  const SettingCase leave[] = {
      {"this damn printer is broken again", false, "This damn printer is broken again."},
  };
  expect_plans(with([](WritingSettings& s) { s.soften_profanity = false; }), leave);
}

TEST(WritingSettingsTest, BritishAndAmericanSpelling) {
  const SettingCase british[] = {
      {"the colour of the organisation's centre is grey", false, "The colour of the organisation's centre is grey."},
      {"the color of the organization's center is gray", false, "The colour of the organisation's centre is grey."},
      {"The color of the organization's center is gray.", true, "The colour of the organisation's centre is grey."},
      {"We traveled to analyze the catalog.", true, "We travelled to analyse the catalogue."},
      {"Mr. Smith met Dr. Jones.", true, "Mr Smith met Dr Jones."},
      // Words the lists do not hold stay as heard.
      {"check the program", false, "Check the program."},
  };
  expect_plans(with([](WritingSettings& s) { s.locale = WritingSettings::Locale::britishEnglish; }), british);
  const SettingCase american[] = {
      {"the colour of the organisation's centre is grey", false, "The color of the organization's center is gray."},
      {"The color of the organization's center is gray.", true, "The color of the organization's center is gray."},
      {"Mr Smith met Dr Jones.", true, "Mr. Smith met Dr. Jones."},
  };
  expect_plans({}, american);
}

TEST(WritingSettingsTest, StylesOfApplications) {
  const SettingCase code[] = {
      {"return user id plus one", false, "return user id plus one"},
      {"Return user ID plus 1.", true, "return user ID plus one"},
      {"the color is twenty five", false, "the color is twenty five"},
  };
  expect_plans(with([](WritingSettings& s) { s.style = Style::preserveCode; }), code);
  // "off", and the tones no rewrite can honour faithfully, write the text
  // as casual does.
  for (const auto style : {Style::casual, Style::off, Style::formal, Style::friendly, Style::concise}) {
    WritingSettings settings;
    settings.style = style;
    EXPECT_EQ(plan_text("hey can you send me the report by tomorrow thanks", {}, kBlankField, false, settings),
              "Hey, can you send me the report by tomorrow thanks.");
  }
}

TEST(WritingSettingsTest, MatchingThePage) {
  const auto page = with([](WritingSettings& s) { s.style = Style::matchPage; });
  const Landing lower{"sounds good to me ", "", true};
  EXPECT_EQ(plan_text("see you on monday", {}, lower, false, page), "see you on monday");
  EXPECT_EQ(plan_text("See you on Monday.", {}, lower, true, page), "see you on monday");
  const Landing prose{"It works. ", "", true};
  EXPECT_EQ(plan_text("see you on monday", {}, prose, false, page), "See you on Monday.");
  EXPECT_EQ(plan_text("see you on monday", {}, kBlankField, false, page), "See you on Monday.");
}

TEST(WritingSettingsTest, AGreetingAndAQuotation) {
  const SettingCase cases[] = {
      {"hi can you call me back", false, "Hi, can you call me back."},
      {"Hi can you call me back?", true, "Hi, can you call me back?"},
      {"Hello Is anyone there?", true, "Hello, is anyone there?"},
      {"hello is anyone there", false, "Hello, is anyone there."},
      {"hi sam thanks for the report", false, "Hi Sam thanks for the report."},
      {"he said quote hello unquote", false, "He said \"hello.\""},
      {"can you quote me a price", false, "Can you quote me a price."},
  };
  expect_plans({}, cases);
}

// A trade's words spell what a recogniser wrote for them, from a small
// list of the trade's words and of English: a word English has is never
// taken for a term, nor is a near miss of two terms alike, nor a short
// word; and without the list the words stay as heard.
TEST(WritingSettingsTest, AProfessionsWordsSpellItsTermsAsListed) {
  const client::testing::TemporaryDirectory folder;
  const auto write = [&](const char* name, const char* text) {
    std::ofstream(folder.path() / name) << text;
    return folder.path() / name;
  };
  const auto trade = write("trade.dic", "6\nmeloxicam\novariohysterectomy/S\ncarprofen\nmetacam\nmetacarp\npatient\n");
  const auto english = write("english", "the\ndog\nwas\ngiven\nafter\novarian\nhysterectomy\npatient\ncarpet\n");
  const auto words = text::ProfessionWords::read(trade, {english});
  EXPECT_EQ(words.size(), 5u) << "the trade's words less English's";
  WritingSettings settings;
  settings.profession_words = &words;
  const SettingCase cases[] = {
      {"the dog was given miloxicum after the ovarian hysterectomy", false,
       "The dog was given meloxicam after the ovariohysterectomy."},
      {"Carprofin, then Metacam.", true, "Carprofen, then Metacam."},
      // "carpet" is English; "metacamp" is as near "metacam" as "metacarp".
      {"the carpet metacamp", false, "The carpet metacamp."},
  };
  expect_plans(settings, cases);
  const SettingCase unlisted[] = {{"the dog was given miloxicum", false, "The dog was given miloxicum."}};
  expect_plans(WritingSettings{}, unlisted);
  EXPECT_EQ(text::ProfessionWords::read(folder.path() / "none", {}).size(), 0u);
}

TEST(WritingSettingsTest, SettingsReadFromStoredPreferences) {
  auto stored = protocol::json::scanner::parse(R"({
    "locale":"en-GB",
    "writingStyle":{"removeDisfluencies":false,"addPunctuation":true,"applySpokenCorrections":false,
      "tidyGrammar":true,"numbersAsDigits":false,"allowEmoji":true,"profanity":"leave"},
    "defaultStyle":"formal","contextEnabled":true,
    "apps":[{"application":{"platform":"macos","bundleId":"org.example.Code"},"style":"preserveCode",
      "contextEnabled":true}],
    "revision":3,"updatedAt":"2026-01-01T00:00:00Z"})");
  ASSERT_TRUE(stored);
  auto preferences = protocol::generated::PlatformPreferencesResponse::decode(*stored, {}, {});
  ASSERT_TRUE(preferences);
  auto code = protocol::json::scanner::parse(R"({"platform":"macos","bundleId":"org.example.Code"})");
  auto other = protocol::json::scanner::parse(R"({"platform":"macos","bundleId":"org.example.Mail"})");
  ASSERT_TRUE(code && other);
  const auto in_code = WritingSettings::of_preferences(*preferences, &*code);
  EXPECT_EQ(in_code.style, Style::preserveCode);
  const auto elsewhere = WritingSettings::of_preferences(*preferences, &*other);
  EXPECT_EQ(elsewhere.style, Style::formal);
  EXPECT_EQ(elsewhere.locale, WritingSettings::Locale::britishEnglish);
  EXPECT_FALSE(elsewhere.remove_disfluencies);
  EXPECT_TRUE(elsewhere.add_punctuation);
  EXPECT_FALSE(elsewhere.apply_spoken_corrections);
  EXPECT_FALSE(elsewhere.numbers_as_digits);
  EXPECT_TRUE(elsewhere.allow_emoji);
  EXPECT_FALSE(elsewhere.soften_profanity);
  EXPECT_EQ(WritingSettings::of_preferences(*preferences, nullptr).style, Style::formal);
  EXPECT_EQ(elsewhere.profession_words, nullptr) << "no profession";

  // A vet's and a medical writer's list is the medical one, on unless
  // turned off; a social worker's trade has no words of its own.
  const struct {
    const char* members;
    bool listed;
  } professions[] = {
      {R"("profession":"vet")", true},
      {R"("profession":"medicalWriter","professionWordList":true)", true},
      {R"("profession":"vet","professionWordList":false)", false},
      {R"("profession":"socialWorker")", false},
  };
  for (const auto& row : professions) {
    auto json = protocol::json::scanner::parse(
        std::string(R"({"locale":"en-US","writingStyle":{"removeDisfluencies":true,"addPunctuation":true,)") +
        R"("applySpokenCorrections":true,"tidyGrammar":false,"numbersAsDigits":true,"allowEmoji":false,)" +
        R"("profanity":"soften"},"defaultStyle":"casual","contextEnabled":true,"apps":[],"revision":1,)" +
        R"("updatedAt":"2026-01-01T00:00:00Z",)" + row.members + "}");
    ASSERT_TRUE(json) << row.members;
    auto with_profession = protocol::generated::PlatformPreferencesResponse::decode(*json, {}, {});
    ASSERT_TRUE(with_profession) << row.members;
    const auto settings = WritingSettings::of_preferences(*with_profession, nullptr);
    EXPECT_EQ(settings.profession_words != nullptr, row.listed) << row.members;
    if (settings.profession_words != nullptr) {
      // Debian's medical list, as installed.
      EXPECT_GT(settings.profession_words->size(), 10'000u);
      EXPECT_EQ(plan_text("the dog was given miloxicum", {}, kBlankField, false, settings),
                "The dog was given meloxicam.");
    }
  }
}

}  // namespace
}  // namespace velunor::service::testing

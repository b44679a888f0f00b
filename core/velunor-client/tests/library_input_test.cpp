#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client_test_support.hpp"
#include "support/library_samples.hpp"
#include "velunor/client/dictionary/dictionary_phrase_input.hpp"
#include "velunor/client/dictionary/dictionary_reconciliation.hpp"
#include "velunor/client/snippets/snippet_input.hpp"

namespace velunor::client {
namespace {

namespace generated = protocol::generated;
namespace samples = testing::library_samples;
using dictionary::DictionaryPhraseInput;
using dictionary::DictionaryReconciliation;
using dictionary::TextRefusal;
using protocol::runtime::NativeText;
using snippets::SnippetInput;
using snippets::SnippetRefusal;

constexpr std::string_view kGrin = "\U0001F600";  // two UTF-16 code units, one scalar

std::string times(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

generated::ApiError body(std::string_view json) { return testing::decoded<generated::ApiError>(json); }

TEST(DictionaryPhraseInput, PhrasesAreTrimmedAndRefusedByTheirFirstFailingRule) {
  struct Row {
    std::string typed;
    std::expected<std::string, TextRefusal> result;
  };
  const std::vector<Row> rows = {
      {"  Dr Lee \n", "Dr Lee"},
      {"   ", std::unexpected(TextRefusal::empty())},
      {"Dr\tLee", std::unexpected(TextRefusal::control_characters())},
      {times("a", 64), times("a", 64)},
      {times("a", 65), std::unexpected(TextRefusal::too_long(64))},
      {times(kGrin, 64), times(kGrin, 64)},
      {"Dr \xff", std::unexpected(TextRefusal::invalid())},
  };
  for (const auto& row : rows) {
    const auto phrase = DictionaryPhraseInput::phrase(row.typed);
    if (row.result) {
      ASSERT_TRUE(phrase) << row.typed << ": " << phrase.error();
      EXPECT_EQ(phrase->text(), *row.result);
    } else {
      EXPECT_EQ(phrase.error(), row.result.error()) << row.typed;
    }
  }
}

TEST(DictionaryPhraseInput, SearchKeepsTheTextAsTypedUpToSixtyFourCodeUnits) {
  struct Row {
    std::string typed;
    std::expected<std::optional<std::string>, TextRefusal> search;
  };
  const std::vector<Row> rows = {
      {"  ", std::nullopt},
      {" lee ", std::optional<std::string>(" lee ")},
      {times(kGrin, 32), std::optional<std::string>(times(kGrin, 32))},
      {times(kGrin, 32) + "a", std::unexpected(TextRefusal::too_long(64))},
      {times("a", 65), std::unexpected(TextRefusal::too_long(64))},
  };
  for (const auto& row : rows) {
    for (const bool snippets : {false, true}) {
      const auto search = snippets ? SnippetInput::search(row.typed) : DictionaryPhraseInput::search(row.typed);
      if (!row.search) {
        EXPECT_EQ(search, std::unexpected(row.search.error())) << row.typed;
        continue;
      }
      ASSERT_TRUE(search) << row.typed;
      EXPECT_EQ(search->has_value(), row.search->has_value()) << row.typed;
      if (*search) {
        EXPECT_EQ((*search)->text(), **row.search);
      }
    }
  }
}

TEST(DictionaryPhraseInput, OnlyValidationRefusalsOfThePhraseAreTheUsersToFix) {
  struct Row {
    std::string body;
    std::optional<TextRefusal> refusal;
  };
  const std::vector<Row> rows = {
      {samples::validation_failed("phrase", "tooShort"), TextRefusal::empty()},
      {samples::validation_failed("phrase", "required"), TextRefusal::empty()},
      {samples::validation_failed("phrase", "tooLong"), TextRefusal::too_long(64)},
      {samples::validation_failed("phrase", "format"), TextRefusal::invalid()},
      {samples::validation_failed("phrase", "enum"), TextRefusal::invalid()},
      {samples::validation_failed("phrase.text", "tooLong"), std::nullopt},
      {samples::validation_failed("weight", "range"), std::nullopt},
      {samples::conflict("duplicatePhrase"), std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(DictionaryPhraseInput::refusal(body(row.body)), row.refusal) << row.body;
}

TEST(DictionaryPhraseInput, AnEditIsSavableWhenItIsNotBlankAndChangesTheStoredPhrase) {
  const auto stored = DictionaryPhraseInput::phrase("Lee").value();
  const auto longer = DictionaryPhraseInput::phrase("Leed").value();
  EXPECT_FALSE(DictionaryPhraseInput::savable("  Lee  ", stored));
  EXPECT_TRUE(DictionaryPhraseInput::savable("  Lee  ", longer));
  EXPECT_TRUE(DictionaryPhraseInput::savable("lee", stored));
  EXPECT_TRUE(DictionaryPhraseInput::savable("Lee", std::nullopt));
  EXPECT_FALSE(DictionaryPhraseInput::savable(" \t ", std::nullopt));
}

TEST(DictionaryReconciliation, SearchesWithThePhraseOnlyWhenAQueryCanCarryIt) {
  const auto fits = DictionaryReconciliation::make(NativeText::from_text(times(kGrin, 32)));
  ASSERT_TRUE(fits.search);
  EXPECT_EQ(fits.search->units.size(), 64U);
  EXPECT_FALSE(DictionaryReconciliation::make(NativeText::from_text(times(kGrin, 32) + "a")).search);
  EXPECT_EQ(DictionaryReconciliation::make(NativeText::from_text("Dr  LEE")).normalized,
            protocol::text::normalize_phrase("dr lee"));
}

TEST(SnippetInput, CheckRefusesTheTriggerFirstThenTheExpansionInCanonicalForm) {
  using Result = std::expected<std::pair<std::string, std::string>, SnippetRefusal>;
  struct Row {
    const char* name;
    std::string trigger;
    std::string expansion;
    Result result;
  };
  const auto trigger = [](TextRefusal r) { return std::unexpected(SnippetRefusal::trigger(r)); };
  const auto expansion = [](TextRefusal r) { return std::unexpected(SnippetRefusal::expansion(r)); };
  const std::vector<Row> rows = {
      {"trimmed trigger, canonical expansion", "  sign off ", " a\r\nb\rc\n", Result({"sign off", "a\nb\nc"})},
      {"blank trigger, whatever the expansion", "   ", "a\tb", trigger(TextRefusal::empty())},
      {"punctuation only", "?!", "x", std::unexpected(SnippetRefusal::without_letter_or_digit())},
      {"control in the trigger", "sign\toff", "x", trigger(TextRefusal::control_characters())},
      {"64-scalar trigger", times("a", 64), "x", Result({times("a", 64), "x"})},
      {"65-scalar trigger", times("a", 65), "x", trigger(TextRefusal::too_long(64))},
      {"ill-formed trigger", "a\xff", "x", trigger(TextRefusal::invalid())},
      {"blank expansion", "ok", " \r\n ", expansion(TextRefusal::empty())},
      {"line feed kept", "ok", "Line one\nLine two", Result({"ok", "Line one\nLine two"})},
      {"tab refused", "ok", "Line\tone", expansion(TextRefusal::control_characters())},
      {"4000 scalars", "ok", times("x", 4000), Result({"ok", times("x", 4000)})},
      {"4001 scalars", "ok", times("x", 4001), expansion(TextRefusal::too_long(4000))},
      {"a carriage return and line feed count as one", "ok", times("x", 3998) + "\r\ny",
       Result({"ok", times("x", 3998) + "\ny"})},
  };
  for (const auto& row : rows) {
    const auto checked = SnippetInput::check(row.trigger, row.expansion);
    if (!row.result) {
      EXPECT_EQ(checked, std::unexpected(row.result.error())) << row.name;
      continue;
    }
    ASSERT_TRUE(checked) << row.name << ": " << checked.error();
    EXPECT_EQ(checked->first.text(), row.result->first) << row.name;
    EXPECT_EQ(checked->second.text(), row.result->second) << row.name;
  }
}

TEST(SnippetInput, CountsTheCanonicalExpansion) {
  EXPECT_EQ(SnippetInput::count("  one\r\ntwo \n\n"), (snippets::ExpansionCount{7, 4000}));
  EXPECT_EQ(SnippetInput::count("a\r\nb").count, 3);
  EXPECT_EQ(SnippetInput::count(times(kGrin, 5)).count, 5);
  EXPECT_EQ(SnippetInput::count(""), (snippets::ExpansionCount{0, 4000}));
}

TEST(SnippetInput, ChangesCompareTheCheckedTextsWithTheStoredOnes) {
  const auto stored = testing::decoded<generated::Snippet>(samples::snippet(1, "sign off", "Kind regards"));
  struct Row {
    std::string trigger;
    std::string expansion;
    snippets::SnippetChanges changes;
  };
  for (const auto& row : std::vector<Row>{{" sign off ", "Kind regards\r\n", {false, false}},
                                          {"Sign off", "Kind regards", {true, false}},
                                          {"sign off", "Best", {false, true}}}) {
    const auto checked = SnippetInput::check(row.trigger, row.expansion).value();
    EXPECT_EQ(SnippetInput::changes(checked, stored), row.changes) << row.trigger << "/" << row.expansion;
  }
}

TEST(SnippetInput, ValidationRefusalsNameTheFieldWithItsLimit) {
  struct Row {
    std::string body;
    std::optional<SnippetRefusal> refusal;
  };
  const std::vector<Row> rows = {
      {samples::validation_failed("expansion", "tooLong"), SnippetRefusal::expansion(TextRefusal::too_long(4000))},
      {samples::validation_failed("trigger", "required"), SnippetRefusal::trigger(TextRefusal::empty())},
      {samples::validation_failed("trigger", "tooLong"), SnippetRefusal::trigger(TextRefusal::too_long(64))},
      {samples::validation_failed("expansion", "type"), SnippetRefusal::expansion(TextRefusal::invalid())},
      {samples::validation_failed("phrase", "tooLong"), std::nullopt},
      {samples::conflict("duplicateTrigger"), std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(SnippetInput::refusal(body(row.body)), row.refusal) << row.body;
}

}  // namespace
}  // namespace velunor::client

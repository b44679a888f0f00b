#include "velunor/session/execution/insertion_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/views/action.hpp"
#include "velunor/session/execution/spacing.hpp"
#include "velunor/session/target/line_breaks.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
namespace spacing = execution::spacing;
namespace line_breaks = target::line_breaks;
using execution::insertion_text::prepare;
using protocol::runtime::NativeText;
using IKT = generated::IosKeyboardType;
using IRK = generated::IosReturnKeyKind;

generated::DictationAction insert_action(std::string_view text) { return text_action_at(2, 2, text); }

generated::DictationAction replace_action(std::string_view text) { return text_action_at(2, 5, text); }

std::optional<std::string> text_of(const std::optional<generated::DictationAction>& action) {
  if (!action) return std::nullopt;
  if (const auto* i = std::get_if<generated::InsertText>(&action->value())) return i->text().text();
  if (const auto* r = std::get_if<generated::ReplaceSelection>(&action->value())) return r->text().text();
  return std::nullopt;
}

struct PrepareCase {
  const char* name;
  std::string text;
  bool multi_line;
  std::optional<std::string> expected;  // none: refused
};

TEST(InsertionTextPrepare, FitsLineBreaksAndRefusesControls) {
  const std::vector<PrepareCase> cases = {
      {"CR LF on one line", "one\r\ntwo", false, "one two"},
      {"CR LF in a text area", "one\r\ntwo", true, "one\r\ntwo"},
      {"LF then CR gives two spaces", "a\n\rb", false, "a  b"},
      {"two line feeds are not collapsed", "a\n\nb", false, "a  b"},
      {"lone CR", "a\rb", false, "a b"},
      {"tab on one line", "a\tb", false, "a b"},
      {"tab in a text area", "a\tb", true, "a\tb"},
      {"U+0085 on one line", "a\u0085b", false, "a b"},
      {"U+0085 in a text area", "a\u0085b", true, "a\u0085b"},
      {"U+2028 and U+2029 on one line", "a\u2028b\u2029c", false, "a b c"},
      {"bell refused", "a\u0007b", false, std::nullopt},
      {"bell refused in a text area", "a\u0007b", true, std::nullopt},
      {"U+009B refused", "a\u009Bb", true, std::nullopt},
      {"delete refused", "a\u007Fb", false, std::nullopt},
      {"lone tab", "\t", false, " "},
      {"letters keep their case", "Hello WORLD ß", false, "Hello WORLD ß"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(prepare(insert_action(c.text), c.multi_line)), c.expected) << c.name;
  }
}

TEST(InsertionTextPrepare, KeepsTheKindAndAnchorOfTheAction) {
  const auto prepared = prepare(replace_action("one\ntwo"), false);
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(std::holds_alternative<generated::ReplaceSelection>(prepared->value()));
  EXPECT_EQ(protocol::views::action::anchor(*prepared), anchor_at(2, 5));
  EXPECT_EQ(text_of(prepared), "one two");

  const generated::DictationAction move =
      generated::MoveCursor::make(anchor_at(2, 2).session_id, anchor_at(2, 2).action_id, target_id(1),
                                  anchor_at(2, 2).precondition, 3)
          .value();
  EXPECT_EQ(prepare(move, false), move);
}

TEST(InsertionTextPrepare, MultiLineNeedsAllFourConditions) {
  target::TargetFacts area;
  area.role = generated::TargetRole::textArea;
  area.insertion = target::InsertionRoute::direct;
  area.exposure.names_string_for_range = true;
  EXPECT_TRUE(execution::insertion_text::multi_line(area, false));
  EXPECT_FALSE(execution::insertion_text::multi_line(area, true)) << "terminal";
  auto paste_only = area;
  paste_only.insertion = target::InsertionRoute::pasteOnly;
  EXPECT_FALSE(execution::insertion_text::multi_line(paste_only, false)) << "paste only";
  auto field = area;
  field.role = generated::TargetRole::textField;
  EXPECT_FALSE(execution::insertion_text::multi_line(field, false)) << "text field";
  // An editable web document, a mail composer's message body among them,
  // is lines of text as a text area is.
  auto document = area;
  document.role = generated::TargetRole::webContent;
  EXPECT_TRUE(execution::insertion_text::multi_line(document, false)) << "web document";
  auto combo = area;
  combo.role = generated::TargetRole::comboBox;
  EXPECT_FALSE(execution::insertion_text::multi_line(combo, false)) << "combo box";
  auto no_range = area;
  no_range.exposure.names_string_for_range = false;
  EXPECT_FALSE(execution::insertion_text::multi_line(no_range, false)) << "no string for range";
}

struct JoinCase {
  const char* name;
  std::string text;
  std::optional<bool> expected;
};

TEST(InsertionSpacing, EndJoins) {
  const std::vector<JoinCase> cases = {
      {"empty", "", std::nullopt},
      {"word", "word", false},
      {"trailing space", "word ", true},
      {"word and hyphen", "word-", true},
      {"hyphen after a space", "a -", false},
      {"lone hyphen", "-", false},
      {"word and en dash", "a\u2013", true},
      {"letter and figure dash", "a\u2012", false},
      {"quote after a space", "a \"", true},
      {"quote after a letter", "a\"", false},
      {"quote after an opening parenthesis", "(\"", true},
      {"lone quote", "\"", true},
      {"opening parenthesis", "(", true},
      {"inverted question mark", "\u00BF", true},
      {"full stop", "end.", false},
      {"CJK ideograph", "\u4E2D", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spacing::end_joins(c.text), c.expected) << c.name;
  }
}

TEST(InsertionSpacing, StartSetsApart) {
  const std::vector<JoinCase> cases = {
      {"empty", "", std::nullopt},
      {"word", "word", true},
      {"digit", "7", true},
      {"quote and letter", "\"word", true},
      {"lone quote", "\"", false},
      {"quote and space", "\" ", false},
      {"CJK ideograph", "\u4E2D\u6587", false},
      {"inverted question mark", "\u00BFque", true},
      {"left double quotation mark", "\u201Cword", true},
      {"comma", ", and", false},
      {"space", " word", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spacing::start_sets_apart(c.text), c.expected) << c.name;
  }
}

struct FitCase {
  const char* name;
  std::string text;
  std::optional<bool> hint;
  std::string expected;
};

TEST(InsertionSpacing, FitLeading) {
  const std::vector<FitCase> cases = {
      {"joins: one space in front of a word goes", " word", true, "word"},
      {"needs a space: one space in front of a word stays", " word", false, " word"},
      {"joins: two spaces stay", "  word", true, "  word"},
      {"needs a space: a word gets one", "word", false, " word"},
      {"joins: a word is kept", "word", true, "word"},
      {"comma", ", then", false, ", then"},
      {"ellipsis", "\u2026", false, "\u2026"},
      {"CJK ideograph", "\u4E2D", false, "\u4E2D"},
      {"lone quote", "\"", false, "\""},
      {"quote and full stop", "\".", false, "\"."},
      {"quote and letter", "\"word", false, " \"word"},
      {"lone space", " ", false, " "},
      {"empty", "", false, ""},
      {"unknown: space kept", " word", std::nullopt, " word"},
      {"unknown: word kept", "word", std::nullopt, "word"},
      {"case untouched", "ÉCOLE", false, " ÉCOLE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spacing::fit_leading(c.text, c.hint), c.expected) << c.name;
  }
}

TEST(InsertionSpacing, FitTrailing) {
  const std::vector<FitCase> cases = {
      {"no space needed: final space after a word goes", "word ", false, "word"},
      {"space needed: final space stays", "word ", true, "word "},
      {"single space is one byte", " ", false, " "},
      {"space needed: a word gets one", "word", true, "word "},
      {"space needed: an opening parenthesis is kept", "(", true, "("},
      {"empty", "", true, ""},
      {"two final spaces are kept", "word  ", false, "word  "},
      {"no space needed: a word is kept", "word", false, "word"},
      {"unknown: final space kept", "word ", std::nullopt, "word "},
      {"unknown: word kept", "word", std::nullopt, "word"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spacing::fit_trailing(c.text, c.hint), c.expected) << c.name;
  }
}

TEST(InsertionSpacing, UnspacedRangesAreInclusive) {
  const std::vector<std::pair<char32_t, bool>> cases = {
      {0x0DFF, false}, {0x0E00, true},   {0x0EFF, true}, {0x0F00, false}, {0x3000, false},
      {0x3001, true},  {0x9FFF, true},   {0xFFEF, true}, {0xFFF0, false}, {0x20000, true},
      {0x3FFFF, true}, {0x40000, false}, {U'a', false},  {0x2012, false},
  };
  for (const auto& [scalar, expected] : cases) {
    EXPECT_EQ(spacing::unspaced(scalar), expected) << std::hex << static_cast<std::uint32_t>(scalar);
  }
}

std::optional<std::string> flat(std::string_view text, bool keep) {
  const line_breaks::Flattened result = line_breaks::flattened(text, keep);
  if (const auto* s = std::get_if<std::string>(&result)) return *s;
  return std::nullopt;  // unchanged
}

TEST(LineBreaks, Flattened) {
  struct Case {
    const char* name;
    std::string text;
    bool keep;
    std::optional<std::string> expected;  // none: unchanged
  };
  const std::vector<Case> cases = {
      {"two line feeds", "a\n\nb", false, "a b"},
      {"two spaces: nothing to flatten", "a  b", false, std::nullopt},
      {"space, tab, space", "a \t b", false, "a b"},
      {"line feed, letter, line feed", "\na\n", false, " a "},
      {"kept", "a\n\nb", true, std::nullopt},
      {"spaces around a run are part of it", "a  \n  b", false, "a b"},
      {"a run of spaces alone stays", "a  b\nc", false, "a  b c"},
      {"U+0085 is not a run", "a\u0085b", false, std::nullopt},
      {"paragraph separator", "a\u2029b", false, "a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(flat(c.text, c.keep), c.expected) << c.name;
  }
}

TEST(LineBreaks, ForField) {
  const auto insert_text = insert_action("a\nb");
  const std::optional<target::KeyboardContext> none;
  EXPECT_EQ(line_breaks::for_field(insert_text, none), insert_text);
  EXPECT_EQ(line_breaks::for_field(insert_text, target::KeyboardContext{IKT::default_, IRK::default_}), insert_text);
  const auto single = line_breaks::for_field(insert_text, target::KeyboardContext{IKT::default_, IRK::send});
  EXPECT_EQ(text_of(single), "a b");
  EXPECT_EQ(protocol::views::action::anchor(single), anchor_at(2, 2));
  EXPECT_EQ(text_of(line_breaks::for_field(insert_text, target::KeyboardContext{IKT::url, IRK::default_})), "a b");
  EXPECT_EQ(text_of(line_breaks::for_field(insert_text, target::KeyboardContext{IKT::webSearch, IRK::default_})),
            "a b");
  // A replacement keeps its line breaks.
  const auto replacement = replace_action("a\nb");
  EXPECT_EQ(line_breaks::for_field(replacement, target::KeyboardContext{IKT::url, IRK::go}), replacement);
}

TEST(LineBreaks, KeyboardInsertion) {
  const target::KeyboardContext search{IKT::webSearch, IRK::search};
  const target::KeyboardContext notes{IKT::default_, IRK::default_};
  const target::KeyboardContext message{IKT::default_, IRK::send};
  EXPECT_EQ(line_breaks::keyboard_insertion("a\nb", search, notes), std::nullopt);
  EXPECT_EQ(line_breaks::keyboard_insertion("a\nb", notes, search), std::nullopt);
  EXPECT_EQ(line_breaks::keyboard_insertion("a\nb", search, message), "a b");
  EXPECT_EQ(line_breaks::keyboard_insertion("a\nb", notes, notes), "a\nb");
  EXPECT_EQ(line_breaks::keyboard_insertion("Ab Cd", message, message), "Ab Cd");
}

}  // namespace
}  // namespace velunor::session::testing

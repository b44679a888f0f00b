#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Accessibility/element_read_failure.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Accessibility/word_count.hpp"
#include "agent_desktop.hpp"

namespace VelunorAgent::accessibility_tree_test {

using VelunorPlatform::Simulated::Ask;
using VelunorPlatform::Simulated::Element;
using Failure = ElementReadFailure;

class AccessibilityTreeTest : public testing::AgentDesktop {};

TEST(ElementReadFailures, ThreeOfThemOnlySayTheElementLacksTheFact) {
  const struct {
    Failure failure;
    bool absent;
  } rows[] = {
      {Failure::cannotComplete, false}, {Failure::apiDisabled, false},
      {Failure::invalidElement, false}, {Failure::attributeUnsupported, true},
      {Failure::noValue, true},         {Failure::notImplemented, true},
      {Failure::other, false},
  };
  for (const auto& row : rows) EXPECT_EQ(isAbsent(row.failure), row.absent) << static_cast<int>(row.failure);
}

TEST_F(AccessibilityTreeTest, RolesAndSubrolesReadEveryOtherKindAsOther) {
  using VelunorPlatform::Simulated::Role;
  using VelunorPlatform::Simulated::Subrole;
  const struct {
    Role role;
    ElementRole expected;
  } roles[] = {
      {Role::textField, ElementRole::textField}, {Role::textArea, ElementRole::textArea},
      {Role::comboBox, ElementRole::comboBox},   {Role::webArea, ElementRole::webArea},
      {Role::group, ElementRole::group},         {Role::window, ElementRole::window},
      {Role::button, ElementRole::other},        {Role::other, ElementRole::other},
  };
  for (const auto& row : roles) {
    auto& element = window_.add(row.role);
    EXPECT_EQ(tree_.role(handleOf(element)), row.expected) << roleName(row.role);
  }

  const struct {
    Subrole subrole;
    ElementRead<ElementSubrole> expected;
  } subroles[] = {
      {Subrole::searchField, ElementSubrole::searchField},
      {Subrole::secureTextField, ElementSubrole::secureTextField},
      {Subrole::other, ElementSubrole::other},
      {Subrole::none, std::unexpected(Failure::attributeUnsupported)},
  };
  for (const auto& row : subroles) {
    auto& element = window_.add(Role::textField).subrole(row.subrole);
    EXPECT_EQ(tree_.subrole(handleOf(element)), row.expected) << static_cast<int>(row.subrole);
  }

  // A read the application fails fails so.
  auto& refusing = window_.add(Role::group).fail(Ask::role, Failure::other);
  EXPECT_EQ(tree_.role(handleOf(refusing)), std::unexpected(Failure::other));
}

TEST_F(AccessibilityTreeTest, SelectedRangeReadings) {
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  // A desktop reports a selection as its start and end offsets.
  const struct {
    const char* what;
    UTF16Span selection;
    SelectedRangeReading reading;
    ElementRead<UTF16Span> span;
  } rows[] = {
      {"caret at 5", {5, 5}, SelectedRangeReading::utf16Range, UTF16Span{5, 5}},
      {"selection 2 to 5", {2, 5}, SelectedRangeReading::utf16Range, UTF16Span{2, 5}},
      {"start -1", {-1, 0}, SelectedRangeReading::invalidRange, std::unexpected(Failure::other)},
      {"end before the start", {2, 1}, SelectedRangeReading::invalidRange, std::unexpected(Failure::other)},
      {"caret at the largest offset", {most, most}, SelectedRangeReading::utf16Range, UTF16Span{most, most}},
  };
  for (const auto& row : rows) {
    auto& field = window_.addTextField("field").selectRanges({row.selection});
    const auto handle = handleOf(field);
    EXPECT_EQ(tree_.selectedRange(handle), row.reading) << row.what;
    EXPECT_EQ(tree_.selectedUTF16Range(handle), row.span) << row.what;
  }
  // The field's own selection, and its count of ranges.
  body_.selectRanges({{1, 3}, {6, 7}});
  const auto body = handleOf(body_);
  EXPECT_EQ(tree_.selectedUTF16Range(body), (UTF16Span{1, 3}));
  EXPECT_EQ(tree_.selectedRangeCount(body), 2);
}

TEST_F(AccessibilityTreeTest, TextReadsAreBoundedBeforeAndAfterTheApplicationIsAsked) {
  ASSERT_EQ(ContextWindow::maxReadUnits(), 16512);
  auto& longField = window_.addTextField("long", std::u16string(16600, u'a'));
  const auto handle = handleOf(longField);

  const struct {
    UTF16Span range;
    bool asked;
    ElementRead<std::size_t> length;
  } rows[] = {
      {{0, 16513}, false, std::unexpected(Failure::other)},
      {{-1, 4}, false, std::unexpected(Failure::other)},
      {{5, 4}, false, std::unexpected(Failure::other)},
      {{0, 16512}, true, std::size_t{16512}},
      {{16590, 16600}, true, std::size_t{10}},
      {{3, 3}, true, std::size_t{0}},
      // Past the end of the text: the application's refusal is other.
      {{16590, 16601}, true, std::unexpected(Failure::other)},
  };
  for (const auto& row : rows) {
    const auto before = longField.messagesAnswered();
    const auto text = tree_.text(handle, row.range);
    EXPECT_EQ(longField.messagesAnswered() - before, row.asked ? 1u : 0u) << row.range.start << ".." << row.range.end;
    EXPECT_EQ(testing::mapRead(text, [](const std::u16string& units) { return units.size(); }), row.length)
        << row.range.start << ".." << row.range.end;
  }
  EXPECT_EQ(tree_.text(handleOf(body_), {6, 11}), u"world");

  // An answer longer than the largest read fails, whatever was asked.
  auto& chatty = window_.addTextField("chatty", u"abc").answersText(std::u16string(16513, u'b'));
  EXPECT_EQ(tree_.text(handleOf(chatty), {0, 3}), std::unexpected(Failure::other));
  auto& exact = window_.addTextField("exact", u"abc").answersText(std::u16string(16512, u'b'));
  EXPECT_EQ(
      testing::mapRead(tree_.text(handleOf(exact), {0, 3}), [](const std::u16string& units) { return units.size(); }),
      16512u);
}

TEST_F(AccessibilityTreeTest, TextIsReadInUnitsAsTheFieldHoldsThemAndASecureFieldShowsNone) {
  auto& emoji = window_.addTextField("emoji", u"a\U0001F600b");
  const auto field = handleOf(emoji);
  EXPECT_EQ(tree_.text(field, {0, 2}), std::u16string(u"a\xD83D"));
  EXPECT_EQ(tree_.text(field, {1, 3}), std::u16string(u"\U0001F600"));
  EXPECT_EQ(tree_.text(field, {2, 7}), std::unexpected(Failure::other));
  EXPECT_EQ(tree_.characterCount(field), 4);
  world_.user().select(emoji, 1, 2);
  EXPECT_EQ(tree_.selectedUTF16Range(field), (UTF16Span{1, 3}));

  auto& password = window_.addSecureField("password");
  const auto secure = handleOf(password);
  EXPECT_EQ(tree_.subrole(secure), ElementSubrole::secureTextField);
  EXPECT_EQ(tree_.text(secure, {0, 0}), std::unexpected(Failure::noValue));
}

TEST_F(AccessibilityTreeTest, NamesSettabilityAndTheOtherReads) {
  // A group lists none of a field's facts; a menu item lists whether it is
  // enabled.
  auto& group = window_.add(VelunorPlatform::Simulated::Role::group);
  const auto groupHandle = handleOf(group);
  EXPECT_EQ(tree_.attributeNames(groupHandle), std::set<ElementAttribute>{});
  EXPECT_EQ(tree_.parameterizedAttributeNames(groupHandle), std::set<ElementParameterizedAttribute>{});
  EXPECT_EQ(tree_.isEnabled(groupHandle), std::unexpected(Failure::attributeUnsupported));
  EXPECT_EQ(tree_.isSettable(ElementAttribute::value, groupHandle), std::unexpected(Failure::attributeUnsupported));
  auto& item = editor_.menu("Edit").addMenuItem("Paste", u'v', 0, false);
  EXPECT_EQ(tree_.attributeNames(world_.handle(item)), std::set{ElementAttribute::enabled});
  EXPECT_EQ(tree_.isEnabled(world_.handle(item)), false);

  // A field whose value is settable and whose selected text is not: asking
  // about enabled asks about the value.
  auto& field = window_.addTextField("field", u"Hello").selectedTextSettable(false);
  const auto handle = handleOf(field);
  EXPECT_EQ(tree_.isSettable(ElementAttribute::value, handle), true);
  EXPECT_EQ(tree_.isSettable(ElementAttribute::enabled, handle), true);
  EXPECT_EQ(tree_.isSettable(ElementAttribute::selectedText, handle), false);
  field.valueSettable(false);
  EXPECT_EQ(tree_.isSettable(ElementAttribute::enabled, handle), false);

  EXPECT_EQ(tree_.attributeNames(handle),
            (std::set{ElementAttribute::value, ElementAttribute::selectedText, ElementAttribute::selectedTextRange,
                      ElementAttribute::selectedTextRanges, ElementAttribute::enabled}));
  EXPECT_EQ(tree_.parameterizedAttributeNames(handle), std::set{ElementParameterizedAttribute::stringForRange});
  EXPECT_EQ(tree_.characterCount(handle), 5);
  EXPECT_EQ(tree_.hasIdentifier("field", handle), true);
  EXPECT_EQ(tree_.hasIdentifier("fiel", handle), false);
  EXPECT_EQ(tree_.hasIdentifier("field", groupHandle), std::unexpected(Failure::attributeUnsupported));
  EXPECT_EQ(tree_.pid(handle), editor_.pid());
  EXPECT_EQ(tree_.characterCount(groupHandle), std::unexpected(Failure::attributeUnsupported));
  field.fail(Ask::characterCount, Failure::cannotComplete);
  EXPECT_EQ(tree_.characterCount(handle), std::unexpected(Failure::cannotComplete));
}

TEST_F(AccessibilityTreeTest, FocusReadsAndTheSameElement) {
  const auto application = tree_.focusedApplication();
  ASSERT_TRUE(application.has_value());
  EXPECT_TRUE(tree_.same(*application, editorHandle()));
  const auto focused = tree_.focusedElement(*application);
  ASSERT_TRUE(focused.has_value());
  EXPECT_TRUE(tree_.same(*focused, handleOf(body_)));
  EXPECT_FALSE(tree_.same(*focused, *application));
  EXPECT_EQ(tree_.role(tree_.focusedWindow(*application).value()), ElementRole::window);

  // An element that went away, and an application that stopped answering.
  auto& gone = window_.addTextField("gone");
  const auto goneHandle = handleOf(gone);
  world_.user().destroy(gone);
  EXPECT_EQ(tree_.role(goneHandle), std::unexpected(Failure::invalidElement));
  editor_.answering(false);
  tree_.setTimeout(*focused, 0.25f);
  const auto before = now();
  EXPECT_EQ(tree_.role(*focused), std::unexpected(Failure::cannotComplete));
  EXPECT_EQ(now() - before, std::chrono::milliseconds(250));
}

TEST(WordCountThroughTheCore, CountsRunsWithALetterOrDigit) {
  const struct {
    std::string text;
    std::int64_t words;
  } rows[] = {{"  ", 0},
              {"a b", 2},
              {"-- x", 1},
              {"", 0},
              {"caf\xC3\xA9\xE3\x80\x80"
               "2 words",
               3}};
  for (const auto& row : rows) EXPECT_EQ(WordCount::count(row.text), row.words) << row.text;
}

// Each row: a text, and for every UTF-16 offset into it the character
// offset it stands for (-1: between the halves of a pair); the table is
// read both ways.
TEST(Utf16CharacterOffsets, ConvertBothWaysAndRefuseTheMiddleOfAPairAndThePastTheEnd) {
  const struct {
    const char* what;
    std::u16string text;
    std::vector<std::int64_t> characterAt;  // one per offset 0 ... size
  } rows[] = {
      {"plain", u"abc", {0, 1, 2, 3}},
      {"empty", u"", {0}},
      {"an emoji between letters", u"a\U0001F642b", {0, 1, -1, 2, 3}},
      {"two emoji", u"\U0001F642\U0001F44D", {0, -1, 1, -1, 2}},
      {"a combining mark is a character", u"e\u0301x", {0, 1, 2, 3}},
      {"a flag is two characters of two units each", u"\U0001F1EB\U0001F1F7", {0, -1, 1, -1, 2}},
      {"a lone high surrogate", std::u16string{u'a', char16_t(0xD83D), u'b'}, {0, 1, 2, 3}},
      {"a lone low surrogate", std::u16string{char16_t(0xDE42), u'b'}, {0, 1, 2}},
      {"a high surrogate at the end", std::u16string{u'a', char16_t(0xD83D)}, {0, 1, 2}},
      {"two high surrogates before a low one",
       std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE42)},
       {0, 1, -1, 2}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(row.characterAt.size(), row.text.size() + 1) << row.what;
    std::int64_t characters = 0;
    for (std::size_t units = 0; units <= row.text.size(); ++units) {
      const auto expected = row.characterAt[units];
      const auto got = characterOffset(row.text, static_cast<std::int64_t>(units));
      if (expected < 0) {
        EXPECT_FALSE(got) << row.what << " at " << units;
        continue;
      }
      EXPECT_EQ(got, expected) << row.what << " at " << units;
      EXPECT_EQ(utf16Offset(row.text, expected), static_cast<std::int64_t>(units)) << row.what << " at " << units;
      characters = expected;
    }
    EXPECT_EQ(characterLength(row.text), characters) << row.what;
    EXPECT_FALSE(characterOffset(row.text, static_cast<std::int64_t>(row.text.size()) + 1)) << row.what;
    EXPECT_FALSE(utf16Offset(row.text, characters + 1)) << row.what;
    EXPECT_FALSE(characterOffset(row.text, -1)) << row.what;
    EXPECT_FALSE(utf16Offset(row.text, -1)) << row.what;
    // The same text through UTF-8 counts as many characters (a lone
    // surrogate becomes one U+FFFD).
    EXPECT_EQ(characterLength(utf16Repairing(utf8Repairing(row.text))), characters) << row.what;
  }
}

}  // namespace VelunorAgent::accessibility_tree_test

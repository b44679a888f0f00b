#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "target_test_support.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/session/target/context_budget.hpp"

namespace velunor::session::testing {
namespace {

using protocol::generated::RequestedOperation;
using target::AnchorAvailability;
using target::AnchorGap;
using target::CapturedContext;
using target::ContextAnchor;
using target::ContextGap;
using target::ContextText;
using target::SecureEvidence;
using target::SecureVerdict;
using target::UnknownSecureReason;
using target::Utf16Range;
using Gap = ContextGap::Kind;

// Man, ZWJ, woman, ZWJ, girl: one cluster of eight UTF-16 units.
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";

struct ReadCase {
  std::string name;
  std::u16string text;
  Utf16Range selection{};
  RequestedOperation operation = insert;
  std::function<void(InMemoryField&)> script = [](InMemoryField&) {};
  bool anchor_only = false;
  ContextAnchor anchor;
  ContextText kind;
  std::string before{}, selected{}, after{};
  int text_reads = 1;
};

TEST(ContextReading, ReadsTheFieldOrNamesTheGap) {
  const std::string greeting = "Hello, big wide world";
  const std::string han = "\u4E2D";  // three UTF-8 bytes
  const std::vector<ReadCase> cases = {
      {.name = "a caret inside the text",
       .text = units(greeting),
       .selection = {7, 7},
       .anchor = ContextAnchor::caret(7),
       .kind = ContextText::captured(),
       .before = "Hello, ",
       .after = "big wide world"},
      {.name = "a selection with its word count",
       .text = units(greeting),
       .selection = {7, 15},
       .operation = replace,
       .anchor = ContextAnchor::selection({7, 15}),
       .kind = ContextText::captured(),
       .before = "Hello, ",
       .selected = "big wide",
       .after = " world"},
      {.name = "a caret at 0 with an unknown length reads the empty window",
       .text = units(greeting),
       .selection = {0, 0},
       .script = [](InMemoryField& f) { f.set_length_known(false); },
       .anchor = ContextAnchor::caret(0),
       .kind = ContextText::after_omitted()},
      {.name = "1001 scalars before the caret keep the last 1000",
       .text = units(repeated("x", 1000) + "y"),
       .selection = {1001, 1001},
       .anchor = ContextAnchor::caret(1001),
       .kind = ContextText::captured(),
       .before = repeated("x", 999) + "y"},
      {.name = "a selection of 12001 units is never read",
       .text = units(repeated("a", 12001)),
       .selection = {0, 12001},
       .operation = replace,
       .anchor = ContextAnchor::unanchored(Gap::selectionTooLarge),
       .kind = ContextText::omitted(Gap::selectionTooLarge),
       .text_reads = 0},
      {.name = "a selection of 12000 units is read, then fails the selection limits",
       .text = units(repeated("a", 12000)),
       .selection = {0, 12000},
       .operation = replace,
       .anchor = ContextAnchor::unanchored(Gap::selectionTooLarge),
       .kind = ContextText::omitted(Gap::selectionTooLarge)},
      {.name = "8001 scalars within 12000 units",
       .text = units(repeated("a", 8001)),
       .selection = {0, 8001},
       .operation = replace,
       .anchor = ContextAnchor::unanchored(Gap::selectionTooLarge),
       .kind = ContextText::omitted(Gap::selectionTooLarge)},
      {.name = "an odd byte budget gives the text before the larger half",
       .text = units(repeated(han, 1000) + repeated("a", 7999) + repeated(han, 1000)),
       .selection = {1000, 8999},
       .operation = replace,
       .anchor = ContextAnchor::selection({1000, 8999}),
       .kind = ContextText::captured(),
       .before = repeated(han, 667),
       .selected = repeated("a", 7999),
       .after = repeated(han, 666)},
      {.name = "an insert over a selection",
       .text = units(greeting),
       .selection = {0, 5},
       .anchor = ContextAnchor::unanchored(Gap::selectionNotCaret),
       .kind = ContextText::omitted(Gap::selectionNotCaret),
       .text_reads = 0},
      {.name = "a replace without a selection",
       .text = units(greeting),
       .selection = {3, 3},
       .operation = replace,
       .anchor = ContextAnchor::unanchored(Gap::caretNotSelection),
       .kind = ContextText::omitted(Gap::caretNotSelection),
       .text_reads = 0},
      {.name = "a range that moved between the reads",
       .text = units(greeting),
       .selection = {2, 2},
       .script =
           [](InMemoryField& f) {
             f.script_ranges({Utf16Range{2, 2}, Utf16Range{3, 3}});
           },
       .anchor = ContextAnchor::unanchored(Gap::changedDuringCapture),
       .kind = ContextText::omitted(Gap::changedDuringCapture)},
      {.name = "a read of the wrong length keeps an insert's caret",
       .text = units(greeting),
       .selection = {2, 2},
       .script = [](InMemoryField& f) { f.script_text(u"Hel"); },
       .anchor = ContextAnchor::caret(2),
       .kind = ContextText::omitted(Gap::textUnreadable)},
      {.name = "a read of the wrong length drops a replace's anchor",
       .text = units(greeting),
       .selection = {2, 4},
       .operation = replace,
       .script = [](InMemoryField& f) { f.script_text(std::nullopt); },
       .anchor = ContextAnchor::unanchored(Gap::textUnreadable),
       .kind = ContextText::omitted(Gap::textUnreadable)},
      {.name = "no range",
       .text = units(greeting),
       .script = [](InMemoryField& f) { f.script_ranges({std::nullopt}); },
       .anchor = ContextAnchor::unanchored(Gap::rangeUnreadable),
       .kind = ContextText::omitted(Gap::rangeUnreadable),
       .text_reads = 0},
      {.name = "a range past the document end",
       .text = units("abc"),
       .script =
           [](InMemoryField& f) {
             f.script_ranges({Utf16Range{4, 4}});
           },
       .anchor = ContextAnchor::unanchored(Gap::rangeOutOfBounds),
       .kind = ContextText::omitted(Gap::rangeOutOfBounds),
       .text_reads = 0},
      {.name = "an untrusted process",
       .text = units(greeting),
       .script = [](InMemoryField& f) { f.set_trusted(false); },
       .anchor = ContextAnchor::unanchored(Gap::untrusted),
       .kind = ContextText::omitted(Gap::untrusted),
       .text_reads = 0},
      {.name = "a recheck that found the shape changed",
       .text = units(greeting),
       .script = [](InMemoryField& f) { f.set_recheck(SecureVerdict::unknown(UnknownSecureReason::shape_changed())); },
       .anchor = ContextAnchor::unanchored(
           ContextGap::secure_recheck(SecureVerdict::unknown(UnknownSecureReason::shape_changed()))),
       .kind = ContextText::omitted(
           ContextGap::secure_recheck(SecureVerdict::unknown(UnknownSecureReason::shape_changed()))),
       .text_reads = 0},
      {.name = "a recheck with hidden text goes on",
       .text = units("ab"),
       .selection = {1, 1},
       .script = [](InMemoryField& f) { f.set_recheck(SecureVerdict::unknown(UnknownSecureReason::text_hidden())); },
       .anchor = ContextAnchor::caret(1),
       .kind = ContextText::captured(),
       .before = "a",
       .after = "b"},
      {.name = "an insert with anchor-only reach reads nothing",
       .text = units(greeting),
       .selection = {3, 3},
       .anchor_only = true,
       .anchor = ContextAnchor::caret(3),
       .kind = ContextText::omitted(Gap::notRequested),
       .text_reads = 0},
      {.name = "a paste-only route that offers no reading reads nothing",
       .text = units(greeting),
       .selection = {3, 3},
       .script =
           [](InMemoryField& f) {
             auto t = f.captured();
             t.facts.insertion = target::InsertionRoute::pasteOnly;
             t.facts.operations = {};
             f.set_target(t);
           },
       .anchor = ContextAnchor::caret(3),
       .kind = ContextText::omitted(Gap::pasteOnly),
       .text_reads = 0},
      {.name = "a paste-only field that shows its text is read around the caret, for the paste's fit",
       .text = units(greeting),
       .selection = {3, 3},
       .script =
           [](InMemoryField& f) {
             auto t = f.captured();
             t.facts.insertion = target::InsertionRoute::pasteOnly;
             t.facts.operations = {.read_surrounding_text = true};
             f.set_target(t);
           },
       .anchor = ContextAnchor::caret(3),
       .kind = ContextText::captured(),
       .before = "Hel",
       .after = "lo, big wide world"},
      {.name = "a focused-window anchor on a paste-only route",
       .text = units(greeting),
       .script =
           [](InMemoryField& f) {
             auto t = f.captured();
             t.facts.insertion = target::InsertionRoute::pasteOnly;
             t.facts.anchor = AnchorAvailability::focused_window();
             f.set_target(t);
           },
       .anchor = ContextAnchor::focused_window(),
       .kind = ContextText::omitted(Gap::pasteOnly),
       .text_reads = 0},
      {.name = "no anchor",
       .text = units(greeting),
       .script =
           [](InMemoryField& f) {
             auto t = f.captured();
             t.facts.anchor = AnchorAvailability::unavailable(AnchorGap::multipleRanges);
             f.set_target(t);
           },
       .anchor = ContextAnchor::unanchored(ContextGap::no_anchor(AnchorGap::multipleRanges)),
       .kind = ContextText::omitted(ContextGap::no_anchor(AnchorGap::multipleRanges)),
       .text_reads = 0},
      {.name = "a selection starting inside a surrogate pair",
       .text = units("a\U0001F600b"),
       .selection = {2, 4},
       .operation = replace,
       .anchor = ContextAnchor::unanchored(Gap::splitsSurrogatePair),
       .kind = ContextText::omitted(Gap::splitsSurrogatePair)},
      {.name = "a selection holding an unpaired surrogate",
       .text = std::u16string(u"a") + char16_t(0xDC00) + u"b",
       .selection = {0, 3},
       .operation = replace,
       .anchor = ContextAnchor::unanchored(Gap::illFormedText),
       .kind = ContextText::omitted(Gap::illFormedText)},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto field = InMemoryField::make(desktop_target(), c.text, c.selection);
    c.script(*field);
    const CapturedContext context = read_field(*field, c.operation, c.anchor_only);
    EXPECT_EQ(context.target_id, target_id(1));
    EXPECT_EQ(context.operation, c.operation);
    EXPECT_EQ(context.anchor, c.anchor);
    EXPECT_EQ(context.text, c.kind);
    EXPECT_EQ(context.before, c.before);
    EXPECT_EQ(context.selected, c.selected);
    EXPECT_EQ(context.after, c.after);
    EXPECT_EQ(field->calls().text, c.text_reads);
    EXPECT_FALSE(context.local_selection_digest.has_value());
  }
}

TEST(ContextReading, ReportsLengthWindowAndWords) {
  const auto field = InMemoryField::make(desktop_target(), units("one two, three - four"), {4, 15});
  const CapturedContext replaced = read_field(*field, replace);
  EXPECT_EQ(replaced.selected, "two, three ");
  EXPECT_EQ(replaced.selection_words, 2u);
  EXPECT_EQ(replaced.document_length, 21);

  // The read window stops at the document start and end; without a known
  // length it ends at the selection.
  EXPECT_EQ(field->calls().text_windows, (std::vector<Utf16Range>{{0, 21}}));
  field->set_length_known(false);
  const CapturedContext unknown = read_field(*field, replace);
  EXPECT_EQ(unknown.text, ContextText::after_omitted());
  EXPECT_EQ(unknown.document_length, std::nullopt);
  EXPECT_EQ(unknown.after, "");
  EXPECT_EQ(field->calls().text_windows.back(), (Utf16Range{0, 15}));

  // An insert carries no word count.
  field->set_text(units("one two"), {3, 3});
  EXPECT_EQ(read_field(*field, insert).selection_words, std::nullopt);
}

TEST(ContextReading, WindowReachesAtMost2256UnitsAroundTheAnchor) {
  const auto field = InMemoryField::make(desktop_target(), units(repeated("a", 10000)), {5000, 5010});
  const CapturedContext context = read_field(*field, replace);
  EXPECT_EQ(field->calls().text_windows, (std::vector<Utf16Range>{{5000 - 2256, 5010 + 2256}}));
  // Not at either document end: the first scalar and the last cluster go
  // before the 1000-scalar cut.
  EXPECT_EQ(context.before, repeated("a", 1000));
  EXPECT_EQ(context.after, repeated("a", 1000));
}

// A password field, or a recheck answering secure, ends the read before any
// text is read; the selected text is never even hashed.
TEST(ContextReading, SecureFieldsAreNeverRead) {
  const ContextGap secure = ContextGap::secure_recheck(SecureVerdict::secure(SecureEvidence::secureSubrole));
  struct SecureCase {
    std::string name;
    std::function<void(InMemoryField&)> make_secure;
    int rechecks;
  };
  const std::vector<SecureCase> cases = {
      {"recheck answers secure",
       [](InMemoryField& f) { f.set_recheck(SecureVerdict::secure(SecureEvidence::secureSubrole)); }, 1},
      {"secure subrole",
       [](InMemoryField& f) {
         auto t = f.captured();
         t.identity.shape.subrole = target::ElementSubrole::secureTextField;
         f.set_target(t);
       },
       0},
      {"secure hint",
       [](InMemoryField& f) {
         auto t = f.captured();
         t.facts.secure_hint = target::SecureHint::secureSubrole;
         f.set_target(t);
       },
       0},
  };
  for (const SecureCase& c : cases) {
    for (const bool anchor_only : {false, true}) {
      SCOPED_TRACE(c.name + (anchor_only ? ", anchor only" : ", full"));
      const auto field = InMemoryField::make(desktop_target(), units("hunter2"), {0, 7});
      c.make_secure(*field);
      const CapturedContext context = read_field(*field, replace, anchor_only);
      EXPECT_EQ(context, CapturedContext::unanchored(target_id(1), replace, secure));
      EXPECT_EQ(field->calls().text, 0);
      EXPECT_EQ(field->calls().recheck, c.rechecks);
    }
  }
}

TEST(ContextReading, AnchorOnlyReplaceKeepsOnlyTheSelectionDigest) {
  const auto field = InMemoryField::make(desktop_target(), units("keep these three words here"), {5, 22});
  const CapturedContext context = read_field(*field, replace, true);
  EXPECT_EQ(context.anchor, ContextAnchor::selection({5, 22}));
  EXPECT_EQ(context.text, ContextText::omitted(Gap::selectionWithheld));
  EXPECT_EQ(context.before + context.selected + context.after, "");
  EXPECT_EQ(context.local_selection_digest, protocol::text::sha256_hex("these three words"));
  EXPECT_EQ(context.selection_words, 3u);
  EXPECT_EQ(context.document_length, 27);
  // Exactly the selection is read.
  EXPECT_EQ(field->calls().text_windows, (std::vector<Utf16Range>{{5, 22}}));
}

TEST(ContextReading, HeldTextReaderAnswersFromItsUnits) {
  const target::HeldText held{u"abcdef", Utf16Range{1, 3}, 6};
  EXPECT_EQ(held.text(1, 3), u"bc");
  EXPECT_EQ(held.text(0, 6), u"abcdef");
  EXPECT_EQ(held.text(6, 6), u"");
  EXPECT_EQ(held.text(-1, 2), std::nullopt);
  EXPECT_EQ(held.text(3, 2), std::nullopt);
  EXPECT_EQ(held.text(2, 7), std::nullopt);

  const auto reads = target::held_context_reads(u"Hello world", Utf16Range{6, 11}, 11);
  EXPECT_TRUE(reads->trusted());
  EXPECT_EQ(reads->recheck(), SecureVerdict::not_secure());
  const CapturedContext context =
      target::read_context(*reads, target::ContextTarget::of(desktop_target()), replace, false);
  EXPECT_EQ(context.before, "Hello ");
  EXPECT_EQ(context.selected, "world");
}

TEST(WordCount, CountsPiecesWithALetterOrNumber) {
  struct WordCase {
    std::string text;
    std::uint64_t words;
  };
  const std::vector<WordCase> cases = {
      {"a, b - c!", 3},
      {"-", 0},
      {"", 0},
      {"  \t\n ", 0},
      {"... !!! 42", 1},
      {"don't stop", 2},
      {"one\u3000two\u0085three\u00A0four", 4},  // ideographic, next-line and no-break spaces split
      {"\u4E2D\u6587", 1},
  };
  for (const WordCase& c : cases) EXPECT_EQ(target::WordCount::full_count(c.text), c.words) << c.text;
}

// The cuts at the window's edges and the budget shares, each of which a
// field read cannot make visible on its own: 2256 units hold more than 1000
// scalars, so the 1000-scalar cut hides what the window edges dropped.
TEST(ContextBudget, CutBeforeKeepsFromTheFirstSafeBoundary) {
  const std::u16string joiner = u"\u200D";
  struct CutCase {
    std::string name;
    std::u16string units;
    bool at_start;
    std::optional<std::string> kept;
  };
  const std::vector<CutCase> cases = {
      {"inside a family emoji", joiner + units("\U0001F469\u200D\U0001F467abc"), false, "abc"},
      {"the first scalar goes even on a boundary", u"xyz", false, "yz"},
      {"at the document start nothing goes", u"xyz", true, "xyz"},
      {"a combining mark joins the emoji test", units("\u0301bc"), false, "c"},
      {"a single scalar", u"x", false, ""},
      {"no safe boundary", units("\U0001F469\u200D\U0001F467"), false, ""},
      {"an unpaired surrogate kept", std::u16string(u"a") + char16_t(0xD800) + u"b", true, std::nullopt},
      {"an unpaired surrogate dropped", std::u16string(1, char16_t(0xDC00)) + u"ab", false, "b"},
      {"1001 scalars", units(repeated("x", 1001)), true, repeated("x", 1000)},
  };
  for (const CutCase& c : cases) EXPECT_EQ(target::budget::cut_before(c.units, c.at_start), c.kept) << c.name;
}

TEST(ContextBudget, CutAfterDropsTheLastCluster) {
  const std::u16string high(1, char16_t(0xD83D));
  struct CutCase {
    std::string name;
    std::u16string units;
    bool at_end;
    std::optional<std::string> kept;
  };
  const std::vector<CutCase> cases = {
      {"cut inside a surrogate pair loses two clusters", units("abc\U0001F600d\U0001F600") + high, false,
       "abc\U0001F600d"},
      {"the last cluster, whole", units("ab" + family), false, "ab"},
      {"at the document end nothing goes", units("ab" + family), true, "ab" + family},
      {"1001 scalars", units(repeated("x", 1001)), true, repeated("x", 1000)},
      {"an unpaired surrogate kept", std::u16string(u"a") + char16_t(0xDC00) + u"bc", false, std::nullopt},
  };
  for (const CutCase& c : cases) EXPECT_EQ(target::budget::cut_after(c.units, c.at_end), c.kept) << c.name;
}

TEST(ContextBudget, FitAndShareKeepWholeClustersWithinTheBudget) {
  using target::budget::Cost;
  using target::budget::fit;
  using target::budget::share;
  using target::budget::Shared;
  const std::string quotes = repeated("\"", 100);
  // Quotes cost twice escaped: the escaped budget cuts where bytes would not.
  EXPECT_EQ(fit(quotes, Cost::utf8, 100, true), quotes);
  EXPECT_EQ(fit(quotes, Cost::escaped, 100, true), repeated("\"", 50));
  EXPECT_EQ(share(quotes, quotes, Cost::utf8, 200), (Shared{quotes, quotes}));
  EXPECT_EQ(share(quotes, quotes, Cost::escaped, 200), (Shared{repeated("\"", 50), repeated("\"", 50)}));
  EXPECT_EQ(target::budget::cost("a\"\\\b\t\n\f\r\x01\u00E9", Cost::escaped), 1 + 7 * 2 + 6 + 2);

  // An odd budget: the text before gets the larger half.
  EXPECT_EQ(share("aaaa", "bbbb", Cost::utf8, 5), (Shared{"aaa", "bb"}));
  // A text within its half keeps it and the other gets the rest.
  EXPECT_EQ(share("a", "bbbbbbbb", Cost::utf8, 5), (Shared{"a", "bbbb"}));
  EXPECT_EQ(share("aaaaaaaa", "b", Cost::utf8, 5), (Shared{"aaaa", "b"}));
  EXPECT_EQ(share("aa", "bb", Cost::utf8, -3), (Shared{"", ""}));
  // Whole clusters only, from the end for the text before.
  EXPECT_EQ(fit("x" + family, Cost::utf8, 18, true), family);
  EXPECT_EQ(fit("x" + family, Cost::utf8, 17, true), "");
  EXPECT_EQ(fit(family + "x", Cost::utf8, 17, false), "");
}

}  // namespace
}  // namespace velunor::session::testing

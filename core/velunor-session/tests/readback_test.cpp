#include "velunor/session/execution/readback.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "target_test_support.hpp"

namespace velunor::session::testing {
namespace {

namespace generated = protocol::generated;
using namespace execution::readback;
using target::ContentTier;
using target::Utf16Range;
using Difference = generated::ReliabilityReadbackDifference;
using Origin = generated::ReliabilityOrigin;

std::string digest_of(std::u16string_view units) { return digest(units).value(); }

ReadbackAnchor anchor(Utf16Range range, std::optional<Utf16Range> span, ContentTier tier,
                      std::optional<std::string> window, std::optional<std::string> around,
                      std::optional<std::int64_t> length = std::nullopt) {
  return {generated::ActionId::make(protocol::runtime::NativeText::from_text("22222222-2222-4222-8222-222222222222"))
              .value(),
          target_id(1),
          range,
          span,
          std::move(window),
          std::move(around),
          std::nullopt,
          length,
          tier};
}

TEST(ReadbackReach, OfAnInsertionAndAReplacement) {
  const std::string window = digest_of(u"window");
  const std::string around = digest_of(u"win");
  // An insertion keeps its window only at the window tier, with the window as the around digest.
  const auto insertion =
      ReadbackReach::of(anchor({5, 5}, Utf16Range{0, 20}, ContentTier::window, window, std::nullopt, 20));
  ASSERT_TRUE(insertion);
  EXPECT_EQ(insertion->caret, 5);
  EXPECT_EQ(insertion->replaced, 0);
  EXPECT_EQ(insertion->around_digest, window);
  EXPECT_EQ(insertion->document_length, 20);
  const auto by_length = ReadbackReach::of(anchor({5, 5}, Utf16Range{0, 20}, ContentTier::length, window, around, 20));
  ASSERT_TRUE(by_length);
  EXPECT_EQ(by_length->span, std::nullopt);
  EXPECT_EQ(by_length->window_digest, std::nullopt);
  EXPECT_EQ(by_length->around_digest, std::nullopt);

  const auto replacement = ReadbackReach::of(anchor({3, 6}, Utf16Range{0, 20}, ContentTier::window, window, around));
  ASSERT_TRUE(replacement);
  EXPECT_EQ(replacement->replaced, 3);
  EXPECT_EQ(replacement->around_digest, around);
  struct Case {
    const char* name;
    ReadbackAnchor anchor;
  };
  const std::vector<Case> refused = {
      {"below the window tier", anchor({3, 6}, Utf16Range{0, 20}, ContentTier::length, window, around)},
      {"no span", anchor({3, 6}, std::nullopt, ContentTier::window, window, around)},
      {"span misses the end", anchor({3, 6}, Utf16Range{0, 5}, ContentTier::window, window, around)},
      {"span misses the start", anchor({3, 6}, Utf16Range{4, 20}, ContentTier::window, window, around)},
      {"no window digest", anchor({3, 6}, Utf16Range{0, 20}, ContentTier::window, std::nullopt, around)},
      {"no around digest", anchor({3, 6}, Utf16Range{0, 20}, ContentTier::window, window, std::nullopt)},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(ReadbackReach::of(c.anchor), std::nullopt) << c.name;
  }
}

TEST(ReadbackReach, IdenticalNeedsAReplacementWithTheSameText) {
  ReadbackReach reach;
  reach.replaced = 3;
  reach.selected_digest = digest_of(u"abc");
  EXPECT_TRUE(reach.identical(u"abc"));
  EXPECT_FALSE(reach.identical(u"abd"));
  const std::u16string unpaired = {u'a', char16_t(0xD800), u'c'};
  EXPECT_FALSE(reach.identical(unpaired));
  reach.replaced = 0;
  EXPECT_FALSE(reach.identical(u"abc"));
  reach.replaced = 3;
  reach.selected_digest.reset();
  EXPECT_FALSE(reach.identical(u"abc"));
}

TEST(Readback, Origin) {
  ReadbackReach empty;
  empty.document_length = 0;
  ReadbackReach line_feed;
  line_feed.document_length = 1;
  line_feed.span = Utf16Range{0, 1};
  line_feed.window_digest = digest_of(u"\n");
  ReadbackReach space = line_feed;
  space.window_digest = digest_of(u" ");
  ReadbackReach unknown;
  ReadbackReach after_start = empty;
  after_start.caret = 1;
  ReadbackReach replacing = line_feed;
  replacing.replaced = 1;
  const std::vector<std::pair<ReadbackReach, Origin>> cases = {
      {empty, Origin::empty},   {line_feed, Origin::lineBreakOnly}, {space, Origin::other},
      {unknown, Origin::other}, {after_start, Origin::other},       {replacing, Origin::other},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(origin(cases[i].first), cases[i].second) << "case " << i;
  }
}

TEST(Readback, Chunks) {
  EXPECT_EQ(chunks(0, 40000), (std::vector<Utf16Range>{{0, 16512}, {16512, 33024}, {33024, 40000}}));
  EXPECT_EQ(chunks(5, 5), std::vector<Utf16Range>{});
  EXPECT_EQ(chunks(7, 3), std::vector<Utf16Range>{});
  EXPECT_EQ(chunks(10, 16522), (std::vector<Utf16Range>{{10, 16522}}));
}

TEST(Readback, Difference) {
  const std::u16string inserted = u"abcde";
  const std::vector<std::tuple<const char*, std::u16string, Difference>> cases = {
      {"one extra unit inside", u"abXcde", Difference::inMiddle},
      {"without the last unit", u"abcd", Difference::atEnd},
      {"without an inner unit", u"abde", Difference::atEnd},
      {"without the first unit", u"bcde", Difference::throughout},
      {"the inserted text itself", u"abcde", Difference::outsidePaste},
      {"a different first unit", u"Xbcde", Difference::atStart},
      {"a different last unit", u"abcdX", Difference::atEnd},
      {"nothing alike", u"VWXYZ", Difference::throughout},
  };
  for (const auto& [name, read, expected] : cases) {
    EXPECT_EQ(difference(read, inserted), expected) << name;
  }
}

// A 20-unit window read from the span start, five units inserted at offset 5.
struct WindowFixture {
  std::u16string window = u"abcdefghij klmnopqrs";
  std::u16string inserted = u"VWXYZ";
  std::u16string read_with(std::size_t at, std::u16string_view put) const {
    std::u16string read = window;
    read.insert(at, put);
    return read;
  }
};

TEST(Readback, Judge) {
  const WindowFixture f;
  const std::optional<std::string> window_digest = digest_of(f.window);
  // A space that the editor swallowed before the caret at offset 11.
  std::u16string swallowed = f.window;
  swallowed.replace(10, 1, f.inserted);
  std::u16string around = f.window;
  around.erase(11, 3);
  std::u16string replaced = around;
  replaced.insert(11, f.inserted);
  const std::optional<std::string> around_digest = digest_of(around);
  const std::optional<std::string> none;
  struct Case {
    const char* name;
    std::u16string read;
    JudgeMode mode;
    std::int64_t offset;
    std::optional<std::string> window;
    std::optional<std::string> around;
    Readback expected;
  };
  const std::vector<Case> cases = {
      {"inserted at 5", f.read_with(5, f.inserted), JudgeMode::InsertWindow, 5, window_digest, window_digest,
       Readback::matches()},
      {"inserted elsewhere", f.read_with(6, f.inserted), JudgeMode::InsertWindow, 5, window_digest, window_digest,
       Readback::differs()},
      {"no around digest", f.read_with(5, f.inserted), JudgeMode::InsertWindow, 5, window_digest, none,
       Readback::differs()},
      {"negative offset", f.read_with(5, f.inserted), JudgeMode::InsertWindow, -1, window_digest, window_digest,
       Readback::differs()},
      {"unchanged window", f.window, JudgeMode::UnchangedWindow, 5, window_digest, window_digest,
       Readback::unchanged()},
      {"changed window", f.read_with(0, u"x"), JudgeMode::UnchangedWindow, 5, window_digest, window_digest,
       Readback::differs()},
      {"replacement applied", replaced, JudgeMode::ReplaceWindow, 11, window_digest, around_digest,
       Readback::matches()},
      {"replacement not applied", f.window, JudgeMode::ReplaceWindow, 11, window_digest, around_digest,
       Readback::unchanged()},
      {"replacement garbled", f.read_with(0, u"x"), JudgeMode::ReplaceWindow, 11, window_digest, around_digest,
       Readback::differs()},
      {"swallowed space before the caret", swallowed, JudgeMode::OneShortWindow, 11, window_digest, window_digest,
       Readback::matches()},
      {"one short but garbled", f.read_with(5, u"VWXY"), JudgeMode::OneShortWindow, 5, window_digest, window_digest,
       Readback::differs()},
      {"whole text", f.inserted, JudgeMode::WholeText, 0, none, none, Readback::matches()},
      {"whole text differs", u"VWXY", JudgeMode::WholeText, 0, none, none, Readback::differs()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge(c.read, c.mode, c.offset, f.inserted, c.window, c.around), c.expected) << c.name;
  }
}

TEST(Readback, LessOneFillers) {
  const std::u16string window = u"one two";
  const std::optional<std::string> around = digest_of(window);
  struct Case {
    const char* name;
    std::u16string read;
    std::int64_t offset;
    std::u16string inserted;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"space before the caret swallowed", u"oneXYtwo", 4, u"XY", true},
      {"space after the caret replaced", u"oneXYtwo", 3, u"XY", true},
      {"leading space dropped", u"oneXY two", 3, u" XY", true},
      {"trailing space dropped", u"oneXY two", 3, u"XY ", true},
      {"a letter swallowed", u"onXY two", 3, u"XY", false},
      {"a one-unit insertion", u"oneXtwo", 4, u"X", false},
      {"negative offset", u"oneXYtwo", -1, u"XY", false},
      {"read too short", u"on", 4, u"XY", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(less_one(c.read, c.offset, c.inserted, around), c.expected) << c.name;
  }
  EXPECT_FALSE(less_one(u"oneXYtwo", 4, u"XY", std::nullopt));
}

}  // namespace
}  // namespace velunor::session::testing

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "runtime/pattern_program.hpp"
#include "velunor/protocol/runtime/pattern.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime::text {
namespace {

using protocol::text::utf16_from_utf8;

std::expected<bool, std::string> run(std::string_view source, std::u16string_view value) {
  return pattern(source, "", value);
}

// The error text, or a marker that names the answer given instead.
std::string error_of(const std::expected<bool, std::string>& result) {
  if (result) return *result ? "<accepted>" : "<refused>";
  return result.error();
}

struct MatchCase {
  const char* source;
  std::u16string value;
  bool accepted;
};

constexpr const char* uuid = "^[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$";
constexpr const char* semver =
    R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-((?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*)(?:\.(?:0|[1-9]\d*|\d*[a-zA-Z-][0-9a-zA-Z-]*))*))?(?:\+([0-9a-zA-Z-]+(?:\.[0-9a-zA-Z-]+)*))?$)";
constexpr const char* https_url = R"(^https:\/\/[A-Za-z0-9.-]+(:\d{1,5})?(\/[^\s@]*)?$)";
constexpr const char* field_path = R"(^[A-Za-z0-9_.[\]-]+$)";
constexpr const char* nonce =
    "^[A-Za-z0-9_-]{20}(?:(?:[A-Za-z0-9_-]{4}){1,5}(?:[A-Za-z0-9_-][AQgw]|[A-Za-z0-9_-]{2}[AEIMQUYcgkosw048])?"
    "|(?:[A-Za-z0-9_-][AQgw]|[A-Za-z0-9_-]{2}[AEIMQUYcgkosw048]))$";

TEST(Pattern, MatchesAsEcmaScriptTestDoes) {
  const std::vector<MatchCase> cases = {
      // The schemas' own patterns.
      {uuid, u"123e4567-e89b-42d3-a456-426614174000", true},
      {uuid, u"123E4567-E89B-42D3-A456-426614174000", false},
      {uuid, u" 123e4567-e89b-42d3-a456-426614174000", false},
      {uuid, u"123e4567-e89b-42d3-a456-426614174000 ", false},
      {uuid, u"123e4567-e89b-92d3-a456-426614174000", false},
      {semver, u"1.2.3", true},
      {semver, u"10.20.30-alpha.1+build.5", true},
      {semver, u"1.0.0-0A.is.legal", true},
      {semver, u"01.2.3", false},
      {semver, u"1.2", false},
      {semver, u"1.2.3-", false},
      {https_url, u"https://example.com:443/a/b?c=d", true},
      {https_url, u"https://example.com", true},
      {https_url, u"https://user@example.com/", false},
      {https_url, u"https://example.com/a b", false},
      {https_url, u"https://example.com:123456", false},
      {https_url, u"http://example.com", false},
      {field_path, u"items[0].name-x_y", true},
      {field_path, u"items/0", false},
      {nonce, u"AAAAAAAAAAAAAAAAAAAAAQ", true},
      {nonce, u"AAAAAAAAAAAAAAAAAAAAAB", false},
      {nonce, u"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", true},
      // Anchors: a pattern without them matches anywhere.
      {"b", u"abc", true},
      {"^b", u"abc", false},
      {"c$", u"abc", true},
      {"a$", u"abc", false},
      {"^$", u"", true},
      {"^$", u"x", false},
      {"$^", u"", true},
      {"a^", u"a", false},
      {"$a", u"a", false},
      {"^*a", u"ba", true},
      {"(?:^)+b", u"ab", false},
      {"(?:$)?", u"x", true},
      // The empty pattern and empty groups accept every value.
      {"", u"", true},
      {"", u"anything", true},
      {"(?:)", u"x", true},
      {"^()$", u"", true},
      // Repeats with bounds.
      {"a{2,3}", u"xaax", true},
      {"a{2,3}", u"xax", false},
      {"^a{2,3}$", u"aaa", true},
      {"^a{2,3}$", u"aaaa", false},
      {"^a{0}$", u"", true},
      {"^a{0}$", u"a", false},
      {"^a{3,}$", u"aa", false},
      {"^a{3,}$", u"aaaaaaa", true},
      {"^(?:ab){2}$", u"abab", true},
      {"^(?:ab){2}$", u"ababab", false},
      {"^(?:ab)+$", u"ababab", true},
      {"^(?:ab)+$", u"ababa", false},
      {"^(?:a|b){2,3}$", u"aba", true},
      {"^(?:a|b){2,3}$", u"abab", false},
      {"^(?:a|aa){3,}$", u"aaa", true},
      {"^(?:a|aa){3,}$", u"aa", false},
      {"^(?:a|aa){3,}$", u"aaaaaaa", true},
      {"^(?:a|aa){3}$", u"aaaaaa", true},
      {"^(?:a|aa){3}$", u"aaaaaaa", false},
      {"^(?:a?){1000000}$", u"aaaa", true},
      {"^(?:a?b?){3}$", u"abab", true},
      {"^(?:a?b?){3}$", u"abababab", false},
      {"^a{1000000}$", u"aaaa", false},
      {"^(?:aa|b)*$", u"aabaab", true},
      {"^(?:aa|b)*$", u"aaba", false},
      {"^(?:(?:ab)*c)*$", u"ababcabcc", true},
      {"^(?:(?:ab)*c)*$", u"ababcabc", true},
      {"^(?:(?:ab)*c)*$", u"ababcab", false},
      // Alternation binds loosest.
      {"^cat|dog$", u"catx", true},
      {"^cat|dog$", u"xdog", true},
      {"^cat|dog$", u"xcatx", false},
      {"^(?:cat|dog)$", u"dog", true},
      {"^(?:cat|dog)$", u"cats", false},
      {"a|[]", u"a", true},
      // Classes.
      {"[^]", u"", false},
      {"[^]", u"x", true},
      {"[]", u"", false},
      {"[]", u"x", false},
      {"^[]a]$", u"a]", false},
      {"^[a-]$", u"-", true},
      {"^[-a]$", u"-", true},
      {"^[.$]$", u".", true},
      {"^[.$]$", u"$", true},
      {"^[.$]$", u"x", false},
      {R"(^[\d-x]$)", u"-", true},
      {R"(^[\d-x]$)", u"7", true},
      {R"(^[\d-x]$)", u"w", false},
      {R"(^[^\s]$)", u"a", true},
      {R"(^[^\s]$)", u"\u3000", false},
      {R"(^[\]]$)", u"]", true},
      {R"(^[--/]+$)", u"-./", true},
      {"^[a-cx-z]+$", u"abxz", true},
      {"^[a-cx-z]+$", u"abd", false},
      {R"(^\d+$)", u"0123456789", true},
      {R"(^\d+$)", u"\u0661", false},  // only ASCII digits
      // Identity escapes.
      {R"(^\$\(\)\*\+\-\.\/\?\[\\\]\^\{\|\}$)", u"$()*+-./?[\\]^{|}", true},
      {R"(^a\.b$)", u"axb", false},
      // A literal "]" outside a class.
      {"^]$", u"]", true},
      // "\s" is ECMAScript white space.
      {R"(\s)", u"\u3000", true},
      {R"(\s)", u"\uFEFF", true},
      {R"(\s)", u"\u0085", false},
      {R"(\s)", u"\u180E", false},
      // Code units, not characters: U+1F600 is two units.
      {"^[^a]{2}$", u"\U0001F600", true},
      {"^[^a]$", u"\U0001F600", false},
      {"^\U0001F600$", u"\U0001F600", true},
      {"^[\U0001F600]$", u"\U0001F600", false},
      {"^[\U0001F600]{2}$", u"\U0001F600", true},
      {"^[^a]$", u"\xD800", true},
  };
  for (const MatchCase& c : cases) {
    auto got = run(c.source, c.value);
    ASSERT_TRUE(got.has_value()) << c.source << ": " << got.error();
    EXPECT_EQ(*got, c.accepted) << c.source << " on \"" << protocol::text::utf8_from_utf16(c.value) << "\"";
  }
}

TEST(Pattern, ReportsEveryCompileError) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"(a", "unterminated pattern"},
      {"(?", "unterminated pattern"},
      {"(?:a", "unterminated pattern"},
      {"[a", "unterminated pattern"},
      {"[", "unterminated pattern"},
      {"[^", "unterminated pattern"},
      {"[a-", "unterminated pattern"},
      {R"([\])", "unterminated pattern"},
      {"a\\", "unterminated pattern"},
      {"[a\\", "unterminated pattern"},
      {"a{", "unterminated pattern"},
      {"a{2", "unterminated pattern"},
      {"a{2,", "unterminated pattern"},
      {"a{2,3", "unterminated pattern"},
      {"(?=a)", "unsupported group"},
      {"(?!a)", "unsupported group"},
      {"(?<n>a)", "unsupported group"},
      {"a.b", "unsupported pattern atom"},
      {"*a", "unsupported pattern atom"},
      {"+", "unsupported pattern atom"},
      {"?", "unsupported pattern atom"},
      {"{1}", "unsupported pattern atom"},
      {"a}", "unsupported pattern atom"},
      {"a**", "unsupported pattern atom"},
      {"a*?", "unsupported pattern atom"},
      {"a{2}{3}", "unsupported pattern atom"},
      {"(|*)", "unsupported pattern atom"},
      {R"(\w)", "unsupported pattern escape"},
      {R"(\b)", "unsupported pattern escape"},
      {R"(\n)", "unsupported pattern escape"},
      {R"(\t)", "unsupported pattern escape"},
      {R"(\u0041)", "unsupported pattern escape"},
      {R"(\1)", "unsupported pattern escape"},
      {R"([\w])", "unsupported pattern escape"},
      {R"([a-\d])", "unsupported pattern escape"},
      {"[z-a]", "invalid class range"},
      {R"([\]-\[])", "invalid class range"},
      {"a{}", "missing repeat count"},
      {"a{,3}", "missing repeat count"},
      {"a{2,x}", "missing repeat count"},
      {"a{1000001}", "repeat exceeds bound"},
      {"a{99999999}", "repeat exceeds bound"},
      {"a{1,99999999999999999999999}", "repeat exceeds bound"},
      {"a{3,2}", "invalid repeat"},
      {"a{2x}", "invalid repeat"},
      {"a{1,2,3}", "invalid repeat"},
      {"a)", "unsupported pattern suffix"},
      {")", "unsupported pattern suffix"},
      {"(a))b", "unsupported pattern suffix"},
  };
  for (const auto& [source, error] : cases) {
    EXPECT_EQ(error_of(run(source, u"a")), error) << source;
    // Failures are not cached: the same text fails again.
    EXPECT_EQ(error_of(run(source, u"")), error) << source;
  }
}

TEST(Pattern, RefusesFlags) {
  EXPECT_EQ(error_of(pattern("a", "i", u"a")), "unsupported ECMAScript pattern flags: i");
  EXPECT_EQ(error_of(pattern("a", "gu", u"a")), "unsupported ECMAScript pattern flags: gu");
  // Flags are checked before the pattern compiles.
  EXPECT_EQ(error_of(pattern("(", "y", u"")), "unsupported ECMAScript pattern flags: y");
}

TEST(Pattern, LargestRepeatCountCompilesAndMatchesQuickly) {
  EXPECT_EQ(run("^a{1000000}$", u"a"), false);
  EXPECT_EQ(run("a{1000000,}", std::u16string(2000, u'a')), false);
  EXPECT_EQ(run("^(?:(?:a{1000000}){1000000}){1000000}$", u"aaa"), false);
  EXPECT_EQ(run("^(?:(?:a?){1000000}){1000000}$", std::u16string(300, u'a')), true);
}

TEST(Pattern, NestingIsBoundedWithoutExhaustingTheStack) {
  const auto nested = [](std::size_t depth, const char* open) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += open;
    s += "a";
    s.append(depth, ')');
    return s;
  };
  EXPECT_EQ(run(nested(RulePattern::max_group_depth, "("), u"a"), true);
  EXPECT_EQ(run(nested(RulePattern::max_group_depth, "(?:"), u"a"), true);
  EXPECT_EQ(error_of(run(nested(RulePattern::max_group_depth + 1, "("), u"a")), "pattern nesting exceeds bound");
  // Far deeper than any stack could recurse.
  EXPECT_EQ(error_of(run(std::string(1'000'000, '('), u"")), "pattern nesting exceeds bound");
  EXPECT_EQ(error_of(run(nested(200'000, "(?:"), u"")), "pattern nesting exceeds bound");
  // Nested quantified groups at the limit still match.
  std::string quantified;
  for (std::size_t i = 0; i < RulePattern::max_group_depth; ++i) quantified += "(?:";
  quantified += "a";
  for (std::size_t i = 0; i < RulePattern::max_group_depth; ++i) quantified += ")*";
  EXPECT_EQ(run(quantified, std::u16string(5000, u'a')), true);
  EXPECT_EQ(run("^" + quantified + "$", std::u16string(5000, u'a') + u"b"), false);
}

TEST(Pattern, LongValuesAndLongPatternsStayLinear) {
  const std::u16string run_of_a(1'000'000, u'a');
  EXPECT_EQ(run("(a*)*", run_of_a), true);
  EXPECT_EQ(run("^(a*)*$", run_of_a + u"b"), false);
  EXPECT_EQ(run("^[A-Za-z0-9_-]+$", run_of_a), true);
  EXPECT_EQ(run("^[A-Za-z0-9_-]+$", run_of_a + u"="), false);
  EXPECT_EQ(run("a+b", run_of_a), false);
  EXPECT_EQ(run("(?:a|aa)+b", run_of_a), false);
  std::u16string abab;
  for (int i = 0; i < 200'000; ++i) abab += u"ab";
  EXPECT_EQ(run("^(?:ab)*$", abab), true);
  EXPECT_EQ(run("^(?:ab)*$", abab + u"a"), false);
  EXPECT_EQ(run("(?:ab)+c", abab), false);
  EXPECT_EQ(run(uuid, run_of_a), false);
  // A pattern of many atoms.
  const std::string many(100'000, 'a');
  EXPECT_EQ(run("^" + many, std::u16string(100'000, u'a')), true);
  EXPECT_EQ(run(many + "|b", u"b"), true);
}

TEST(Pattern, PathologicalMatchStopsAtTheWorkBound) {
  // Nested counted repeats tried from every start cost the product of the
  // counts times the value's length.
  const std::string source = "(?:(?:(?:ab){50}){50}){50}c";
  std::u16string value;
  for (int i = 0; i < 100'000; ++i) value += u"ab";
  EXPECT_EQ(error_of(run(source, value)), "pattern match exceeds work bound");
  // The same pattern on a shorter value is answered.
  EXPECT_EQ(run(source, value.substr(0, 2000)), false);
  EXPECT_EQ(run("(?:(?:(?:ab){5}){5}){5}c", value.substr(0, 2000) + u"c"), true);
}

TEST(RulePatternCache, HitsShareTheCompiledPattern) {
  RulePatternCache cache;
  auto first = cache.pattern("^a+$");
  auto second = cache.pattern("^a+$");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ((*first)->accepts(u"aaa"), true);
  auto failed = cache.pattern("a{");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), "unterminated pattern");
}

TEST(RulePatternCache, EvictsTheOldestInsertionFirst) {
  RulePatternCache cache;
  auto key = [](std::size_t i) { return "p" + std::to_string(i); };
  std::vector<const RulePattern*> compiled;
  for (std::size_t i = 0; i < RulePatternCache::capacity; ++i) compiled.push_back(cache.pattern(key(i))->get());
  // A hit on the oldest entry does not save it.
  EXPECT_EQ(cache.pattern(key(0))->get(), compiled[0]);
  const auto held = *cache.pattern(key(0));  // keeps the old object's address taken
  cache.pattern(key(RulePatternCache::capacity)).value();
  for (std::size_t i = 1; i < RulePatternCache::capacity; ++i) {
    EXPECT_EQ(cache.pattern(key(i))->get(), compiled[i]) << key(i);
  }
  EXPECT_NE(cache.pattern(key(0))->get(), held.get());
  // Re-inserting p0 evicted p1, the oldest remaining.
  EXPECT_NE(cache.pattern(key(1))->get(), compiled[1]);
}

TEST(RulePatternCache, LongPatternsAreNeverCached) {
  RulePatternCache cache;
  const std::string at_limit(RulePatternCache::max_cached_units, 'a');
  const std::string over_limit(RulePatternCache::max_cached_units + 1, 'a');
  EXPECT_EQ(cache.pattern(at_limit)->get(), cache.pattern(at_limit)->get());
  const auto once = *cache.pattern(over_limit);
  EXPECT_NE(cache.pattern(over_limit)->get(), once.get());
  // The limit counts UTF-16 units: 300 characters above U+FFFF are 600 units.
  std::string wide;
  for (int i = 0; i < 300; ++i) wide += "\U0001F600";
  const auto wide_once = *cache.pattern(wide);
  EXPECT_NE(cache.pattern(wide)->get(), wide_once.get());
}

TEST(Pattern, ManyThreadsShareTheProcessCache) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 20; ++round) {
        for (int k = 0; k < 40; ++k) {
          const std::string source = "^x" + std::to_string(k) + "y+$";
          const std::u16string value = utf16_from_utf8("x" + std::to_string(k) + "yy");
          if (run(source, value) != true || run(source, u"x") != false) ++wrong[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0), 8);
}

// The per-start algorithm exactly as the engine's contract states it, used to
// check the set-at-once matcher and its shortcuts on many small cases.
class Reference {
 public:
  // The end positions of a match are kept as bits, so the values are shorter
  // than a set has bits.
  Reference(const detail::PatternProgram& program, std::u16string_view value)
      : program_(program), value_(value), known_(program.nodes.size() * (value.size() + 1)) {
    EXPECT_LT(value.size(), std::size_t{64});
  }

  bool accepts() {
    const detail::Node& root = program_.nodes[program_.root];
    const bool anchored = root.kind == detail::NodeKind::Sequence && !root.items.empty() &&
                          program_.nodes[root.items[0]].kind == detail::NodeKind::Start;
    for (std::size_t i = 0; i <= (anchored ? 0 : value_.size()); ++i) {
      if (matches(program_.root, i) != 0) return true;
    }
    return false;
  }

 private:
  // Bit p stands for position p.
  using Set = std::uint64_t;
  static Set at(std::size_t position) { return Set{1} << position; }

  Set step(std::uint32_t id, Set from) {
    Set out = 0;
    for (std::size_t p = 0; p <= value_.size(); ++p) {
      if (from & at(p)) out |= matches(id, p);
    }
    return out;
  }

  // The ends reached from a start depend on the node and the start alone, so
  // each pair is worked out once; nested repeats ask for the same pairs again
  // and again.
  Set matches(std::uint32_t id, std::size_t i) {
    std::optional<Set>& known = known_[id * (value_.size() + 1) + i];
    if (!known) known = compute(id, i);
    return *known;
  }

  Set compute(std::uint32_t id, std::size_t i) {
    const detail::Node& node = program_.nodes[id];
    switch (node.kind) {
      case detail::NodeKind::Literal:
      case detail::NodeKind::Class:
        if (i < value_.size() && detail::unit_matches(program_, id, value_[i])) return at(i + 1);
        return 0;
      case detail::NodeKind::Start:
        return i == 0 ? at(0) : 0;
      case detail::NodeKind::End:
        return i == value_.size() ? at(i) : 0;
      case detail::NodeKind::Sequence: {
        Set current = at(i);
        for (std::uint32_t item : node.items) {
          current = step(item, current);
          if (current == 0) break;
        }
        return current;
      }
      case detail::NodeKind::Alternation: {
        Set out = 0;
        for (std::uint32_t item : node.items) out |= matches(item, i);
        return out;
      }
      case detail::NodeKind::Repeat: {
        if (node.max && *node.max == 0) return at(i);
        Set current = at(i);
        Set result = node.min == 0 ? at(i) : 0;
        Set seen = 0;
        const std::size_t bound = node.max ? *node.max : value_.size() + node.min + 1;
        for (std::size_t round = 1; round <= bound; ++round) {
          current = step(node.inner, current);
          if (round >= node.min) {
            result |= current;
            if (!node.max) {
              const Set fresh = current & ~seen;
              seen |= current;
              current = fresh;
            }
          }
          if (current == 0) break;
        }
        return result;
      }
    }
    return 0;
  }

  const detail::PatternProgram& program_;
  std::u16string_view value_;
  std::vector<std::optional<Set>> known_;
};

std::string random_pattern(std::mt19937& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::string out;
  const int atoms = 1 + pick(3);
  for (int a = 0; a < atoms; ++a) {
    switch (pick(depth > 0 ? 9 : 7)) {
      case 0:
        out += "a";
        break;
      case 1:
        out += "b";
        break;
      case 2:
        out += "[ab]";
        break;
      case 3:
        out += "[^a]";
        break;
      case 4:
        out += "^";
        break;
      case 5:
        out += "$";
        break;
      case 6:
        out += "[]";
        break;
      case 7:
        out += "(?:" + random_pattern(rng, depth - 1) + "|" + random_pattern(rng, depth - 1) + ")";
        break;
      default:
        out += "(" + random_pattern(rng, depth - 1) + ")";
        break;
    }
    switch (pick(9)) {
      case 0:
        out += "*";
        break;
      case 1:
        out += "+";
        break;
      case 2:
        out += "?";
        break;
      case 3:
        out += "{" + std::to_string(pick(8)) + "}";
        break;
      case 4:
        out += "{" + std::to_string(pick(8)) + ",}";
        break;
      case 5: {
        // Maxima beyond the value's length take the closure path.
        const int low = pick(4);
        out += "{" + std::to_string(low) + "," + std::to_string(low + pick(6)) + "}";
        break;
      }
      default:
        break;
    }
  }
  return out;
}

TEST(Pattern, AgreesWithThePerStartAlgorithm) {
  std::mt19937 rng(20240229);
  std::vector<std::u16string> values{u""};
  for (std::size_t k = 0; k < values.size() && values.back().size() < 6; ++k) {
    values.push_back(values[k] + u"a");
    values.push_back(values[k] + u"b");
  }
  for (int n = 0; n < 1500; ++n) {
    const std::string source = random_pattern(rng, 2) + (n % 3 == 0 ? "|" + random_pattern(rng, 1) : "");
    auto program =
        detail::parse_pattern(utf16_from_utf8(source), RulePattern::max_group_depth, RulePattern::max_repeat_count);
    ASSERT_TRUE(program.has_value()) << source << ": " << program.error();
    for (const std::u16string& value : values) {
      auto got = detail::match_pattern(*program, value, RulePattern::match_base_steps);
      ASSERT_TRUE(got.has_value()) << source;
      ASSERT_EQ(*got, Reference(*program, value).accepts())
          << source << " on \"" << protocol::text::utf8_from_utf16(value) << "\"";
    }
  }
}

}  // namespace
}  // namespace velunor::protocol::runtime::text

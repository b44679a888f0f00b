#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/pattern_program.hpp"

namespace velunor::protocol::runtime::text::detail {
namespace {

using Parsed = std::expected<std::uint32_t, std::string>;
using Unit = std::expected<char16_t, std::string>;

std::unexpected<std::string> fail(const char* text) { return std::unexpected(std::string(text)); }

// Units that stand for themselves after a backslash.
constexpr std::u16string_view identity_escapes = u"$()*+-./?[\\]^{|}";

class Parser {
 public:
  Parser(std::u16string_view source, std::size_t max_group_depth, std::uint32_t max_repeat_count,
         PatternProgram& program)
      : source_(source), max_depth_(max_group_depth), max_count_(max_repeat_count), program_(program) {}

  bool at_end() const noexcept { return pos_ >= source_.size(); }

  Parsed alternation() {
    auto first = sequence();
    if (!first || at_end() || peek() != u'|') return first;
    Node node;
    node.kind = NodeKind::Alternation;
    node.items.push_back(*first);
    while (!at_end() && peek() == u'|') {
      ++pos_;
      auto next = sequence();
      if (!next) return next;
      node.items.push_back(*next);
    }
    node.single_unit =
        std::ranges::all_of(node.items, [&](std::uint32_t id) { return program_.nodes[id].single_unit; });
    return add(std::move(node));
  }

 private:
  char16_t peek() const noexcept { return source_[pos_]; }

  std::uint32_t add(Node node) {
    program_.nodes.push_back(std::move(node));
    return static_cast<std::uint32_t>(program_.nodes.size() - 1);
  }

  Parsed sequence() {
    Node node;
    node.kind = NodeKind::Sequence;
    while (!at_end() && peek() != u'|' && peek() != u')') {
      auto item = atom();
      if (!item) return item;
      auto quantified = quantifier(*item);
      if (!quantified) return quantified;
      node.items.push_back(*quantified);
    }
    node.single_unit = node.items.size() == 1 && program_.nodes[node.items[0]].single_unit;
    return add(std::move(node));
  }

  Parsed atom() {
    const char16_t c = peek();
    switch (c) {
      case u'^':
        ++pos_;
        return add(Node{.kind = NodeKind::Start});
      case u'$':
        ++pos_;
        return add(Node{.kind = NodeKind::End});
      case u'(':
        return group();
      case u'[':
        return char_class();
      case u'*':
      case u'+':
      case u'?':
      case u'{':
      case u'}':
      case u'.':
        return fail("unsupported pattern atom");
      case u'\\': {
        ++pos_;
        if (at_end()) return fail("unterminated pattern");
        if (peek() == u'd') {
          ++pos_;
          return add(Node{.kind = NodeKind::Class, .ranges = {{u'0', u'9'}}, .single_unit = true});
        }
        if (peek() == u's') {
          ++pos_;
          return add(Node{.kind = NodeKind::Class, .white_space = true, .single_unit = true});
        }
        auto unit = escaped();
        if (!unit) return std::unexpected(std::move(unit.error()));
        return literal(*unit);
      }
      default:
        ++pos_;
        return literal(c);
    }
  }

  Parsed literal(char16_t unit) { return add(Node{.kind = NodeKind::Literal, .unit = unit, .single_unit = true}); }

  Parsed group() {
    ++pos_;  // "("
    if (!at_end() && peek() == u'?') {
      ++pos_;
      if (at_end()) return fail("unterminated pattern");
      if (peek() != u':') return fail("unsupported group");
      ++pos_;
    }
    // Groups are the only way the tree nests, so this bounds the recursion of
    // the parser and of the matcher alike.
    if (depth_ >= max_depth_) return fail("pattern nesting exceeds bound");
    ++depth_;
    auto content = alternation();
    --depth_;
    if (!content) return content;
    if (at_end()) return fail("unterminated pattern");
    ++pos_;  // ")"
    return content;
  }

  // After a backslash (not "\d" or "\s"): the escaped unit.
  Unit escaped() {
    if (at_end()) return fail("unterminated pattern");
    const char16_t c = peek();
    if (identity_escapes.find(c) == std::u16string_view::npos) {
      return fail("unsupported pattern escape");
    }
    ++pos_;
    return c;
  }

  Parsed char_class() {
    ++pos_;  // "["
    Node node;
    node.kind = NodeKind::Class;
    node.single_unit = true;
    if (!at_end() && peek() == u'^') {
      node.negated = true;
      ++pos_;
    }
    std::vector<UnitRange> ranges;
    for (;;) {
      if (at_end()) return fail("unterminated pattern");
      const char16_t c = peek();
      if (c == u']') {
        ++pos_;
        break;
      }
      char16_t low = c;
      ++pos_;
      if (c == u'\\') {
        if (at_end()) return fail("unterminated pattern");
        if (peek() == u'd') {
          ++pos_;
          ranges.push_back({u'0', u'9'});
          continue;
        }
        if (peek() == u's') {
          ++pos_;
          node.white_space = true;
          continue;
        }
        auto unit = escaped();
        if (!unit) return std::unexpected(std::move(unit.error()));
        low = *unit;
      }
      // "-" makes a range only between two units; before "]" or the end it
      // is an ordinary character, read on the next turn.
      if (pos_ + 1 < source_.size() && peek() == u'-' && source_[pos_ + 1] != u']') {
        ++pos_;
        char16_t high = peek();
        ++pos_;
        if (high == u'\\') {
          auto unit = escaped();
          if (!unit) return std::unexpected(std::move(unit.error()));
          high = *unit;
        }
        if (high < low) return fail("invalid class range");
        ranges.push_back({low, high});
      } else {
        ranges.push_back({low, low});
      }
    }
    // Sorted and merged, so that a unit is looked up by binary search.
    std::ranges::sort(ranges, {}, &UnitRange::low);
    for (const UnitRange& r : ranges) {
      if (!node.ranges.empty() && r.low <= node.ranges.back().high + 1) {
        node.ranges.back().high = std::max(node.ranges.back().high, r.high);
      } else {
        node.ranges.push_back(r);
      }
    }
    return add(std::move(node));
  }

  // Right after an atom: at most one quantifier.
  Parsed quantifier(std::uint32_t atom_id) {
    if (at_end()) return atom_id;
    Node node;
    node.kind = NodeKind::Repeat;
    node.inner = atom_id;
    switch (peek()) {
      case u'*':
        ++pos_;
        return add(std::move(node));
      case u'+':
        ++pos_;
        node.min = 1;
        return add(std::move(node));
      case u'?':
        ++pos_;
        node.max = 1;
        return add(std::move(node));
      case u'{':
        ++pos_;
        break;
      default:
        return atom_id;
    }
    auto min = integer();
    if (!min) return std::unexpected(std::move(min.error()));
    node.min = *min;
    if (at_end()) return fail("unterminated pattern");
    if (peek() == u'}') {
      ++pos_;
      node.max = *min;
      return add(std::move(node));
    }
    if (peek() != u',') return fail("invalid repeat");
    ++pos_;
    if (at_end()) return fail("unterminated pattern");
    if (peek() == u'}') {
      ++pos_;
      return add(std::move(node));
    }
    auto max = integer();
    if (!max) return std::unexpected(std::move(max.error()));
    if (at_end()) return fail("unterminated pattern");
    if (peek() != u'}' || *max < *min) return fail("invalid repeat");
    ++pos_;
    node.max = *max;
    return add(std::move(node));
  }

  std::expected<std::uint32_t, std::string> integer() {
    if (at_end()) return fail("unterminated pattern");
    if (peek() < u'0' || peek() > u'9') return fail("missing repeat count");
    std::uint64_t value = 0;
    while (!at_end() && peek() >= u'0' && peek() <= u'9') {
      value = value * 10 + static_cast<std::uint64_t>(peek() - u'0');
      if (value > max_count_) return fail("repeat exceeds bound");
      ++pos_;
    }
    return static_cast<std::uint32_t>(value);
  }

  std::u16string_view source_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  std::uint32_t max_count_;
  PatternProgram& program_;
};

}  // namespace

std::expected<PatternProgram, std::string> parse_pattern(std::u16string_view source, std::size_t max_group_depth,
                                                         std::uint32_t max_repeat_count) {
  PatternProgram program;
  Parser parser(source, max_group_depth, max_repeat_count, program);
  auto root = parser.alternation();
  if (!root) return std::unexpected(std::move(root.error()));
  // Only an unmatched ")" stops the top level early.
  if (!parser.at_end()) return fail("unsupported pattern suffix");
  program.root = *root;
  index_ascii_units(program);
  return program;
}

}  // namespace velunor::protocol::runtime::text::detail

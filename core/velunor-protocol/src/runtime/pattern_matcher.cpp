#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/pattern_program.hpp"
#include "text/white_space.hpp"

// The matcher computes, for a node and a set of start positions, the set of
// end positions the node can reach: no backtracking, so no exponential
// blow-up. Every node's result depends only on its start positions and is the
// union over them, which lets one pass over all start positions at once
// answer "matches anywhere".

namespace velunor::protocol::runtime::text::detail {
namespace {

// Positions in ascending order, without repeats.
using Positions = std::vector<std::size_t>;

constexpr std::size_t saturating_add(std::size_t a, std::size_t b) noexcept {
  return b > std::numeric_limits<std::size_t>::max() - a ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Marks over the positions from a lower bound to the value's end, to collect
// the union of many small sets in time proportional to their sizes.
class PositionMarks {
 public:
  PositionMarks(std::size_t low, std::size_t high) : low_(low), words_((high - low) / 64 + 1, 0) {}

  // True when the position was not marked before.
  bool mark(std::size_t p) noexcept {
    const std::size_t k = p - low_;
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    std::uint64_t& word = words_[k / 64];
    if (word & bit) return false;
    word |= bit;
    return true;
  }

  Positions positions() const {
    Positions out;
    for (std::size_t w = 0; w < words_.size(); ++w) {
      for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
        out.push_back(low_ + w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
    return out;
  }

  std::size_t word_count() const noexcept { return words_.size(); }

 private:
  std::size_t low_;
  std::vector<std::uint64_t> words_;
};

class Matcher {
 public:
  Matcher(const PatternProgram& program, std::u16string_view value, std::uint64_t budget)
      : program_(program), value_(value), budget_(budget) {}

  bool exhausted() const noexcept { return exhausted_; }

  Positions eval(std::uint32_t id, Positions in) {
    if (in.empty() || !spend(in.size() + 1)) return {};
    const Node& node = program_.nodes[id];
    switch (node.kind) {
      case NodeKind::Literal:
      case NodeKind::Class: {
        // In place: the positions stay ascending.
        std::size_t kept = 0;
        for (std::size_t p : in) {
          if (p < value_.size() && unit_matches(program_, id, value_[p])) in[kept++] = p + 1;
        }
        in.resize(kept);
        return in;
      }
      case NodeKind::Start:
        in.resize(in.front() == 0 ? 1 : 0);
        return in;
      case NodeKind::End:
        if (in.back() == value_.size()) {
          in.assign(1, value_.size());
        } else {
          in.clear();
        }
        return in;
      case NodeKind::Sequence:
        for (std::uint32_t item : node.items) {
          in = eval(item, std::move(in));
          if (in.empty()) break;
        }
        return in;
      case NodeKind::Alternation:
        return alternation(node, in);
      case NodeKind::Repeat:
        if (program_.nodes[node.inner].single_unit) return unit_repeat(node, in);
        return repeat(node, std::move(in));
    }
    return {};
  }

 private:
  bool spend(std::uint64_t steps) noexcept {
    if (exhausted_ || steps > budget_) {
      exhausted_ = true;
      budget_ = 0;
      return false;
    }
    budget_ -= steps;
    return true;
  }

  Positions alternation(const Node& node, const Positions& in) {
    Positions out;
    for (std::uint32_t item : node.items) {
      Positions reached = eval(item, in);
      if (!spend(out.size() + reached.size())) return {};
      Positions merged;
      merged.reserve(out.size() + reached.size());
      std::ranges::set_union(out, reached, std::back_inserter(merged));
      out = std::move(merged);
    }
    return out;
  }

  // A repeat of a node that takes exactly one unit: from p the ends are
  // p + k for min <= k <= max while the k units from p all match. One scan of
  // the value serves every start position.
  Positions unit_repeat(const Node& node, const Positions& in) {
    const std::size_t n = value_.size();
    const std::size_t most = node.max ? *node.max : std::numeric_limits<std::size_t>::max();
    Positions out;
    std::size_t scanned = 0;  // units from the current start up to here match
    bool stopped = false;     // the unit at scanned does not match
    std::size_t steps = 0;
    for (std::size_t p : in) {
      if (p >= scanned) {
        scanned = p;
        stopped = false;
      }
      const std::size_t limit = std::min(n, saturating_add(p, most));
      while (!stopped && scanned < limit) {
        ++steps;
        if (unit_matches(program_, node.inner, value_[scanned])) {
          ++scanned;
        } else {
          stopped = true;
        }
      }
      const std::size_t high = std::min(scanned, limit);
      const std::size_t low = saturating_add(p, node.min);
      if (low > high) continue;
      // Starts rise and ends never fall, so appending keeps the order.
      std::size_t from = out.empty() ? low : std::max(low, out.back() + 1);
      steps += high - std::min(from, high);
      if (!spend(steps)) return {};
      steps = 0;
      if (from > high) continue;
      const std::size_t kept = out.size();
      out.resize(kept + (high - from + 1));
      std::size_t* end = out.data() + kept;
      for (std::size_t q = from; q <= high; ++q) *end++ = q;
    }
    if (!spend(steps)) return {};
    return out;
  }

  // The general repeat. The sets C(k) reached after k rounds settle for good
  // after at most length + 1 rounds (positions never move backwards), so a
  // round that repeats the previous set ends the loop, and a maximum beyond
  // the value's length behaves as no maximum: the union of C(k) over
  // k >= min, found by a breadth-first closure that only follows positions not
  // reached before.
  Positions repeat(const Node& node, Positions in) {
    Positions current = std::move(in);
    for (std::uint32_t round = 0; round < node.min; ++round) {
      Positions next = eval(node.inner, current);
      if (next.empty() || !spend(next.size())) return {};
      if (next == current) break;
      current = std::move(next);
    }
    if (!spend(current.size())) return {};
    PositionMarks seen(current.front(), value_.size());
    if (!spend(seen.word_count())) return {};
    for (std::size_t p : current) seen.mark(p);
    const bool bounded = node.max && *node.max <= value_.size();
    if (bounded) {
      for (std::uint32_t round = node.min; round < *node.max; ++round) {
        Positions next = eval(node.inner, current);
        if (next.empty() || next == current || !spend(next.size())) break;
        for (std::size_t p : next) seen.mark(p);
        current = std::move(next);
      }
    } else if (closed_under_repeat(node.inner)) {
      // The inner node is itself an unbounded repeat: what it reaches from
      // what it reached adds nothing, so one round completes the closure.
      // Without this, every level of nested stars would double the work.
      Positions next = eval(node.inner, std::move(current));
      if (spend(next.size())) {
        for (std::size_t p : next) seen.mark(p);
      }
    } else {
      Positions frontier = std::move(current);
      for (;;) {
        Positions next = eval(node.inner, std::move(frontier));
        if (!spend(next.size())) break;
        frontier.clear();
        for (std::size_t p : next) {
          if (seen.mark(p)) frontier.push_back(p);
        }
        if (frontier.empty()) break;
      }
    }
    if (!spend(seen.word_count())) return {};
    Positions reached = seen.positions();
    if (!spend(reached.size())) return {};
    return reached;
  }

  // True for a repeat that reaches a fixed point: applying it twice reaches
  // nothing that applying it once does not.
  bool closed_under_repeat(std::uint32_t id) const noexcept {
    const Node& node = program_.nodes[id];
    if (node.kind == NodeKind::Sequence && node.items.size() == 1) return closed_under_repeat(node.items[0]);
    return node.kind == NodeKind::Repeat && (!node.max || *node.max > value_.size());
  }

  const PatternProgram& program_;
  std::u16string_view value_;
  std::uint64_t budget_;
  bool exhausted_ = false;
};

}  // namespace

void index_ascii_units(PatternProgram& program) noexcept {
  // Children come before their parents, so one pass in order sees every
  // child's table filled before its parent reads it.
  for (Node& node : program.nodes) {
    if (!node.single_unit) continue;
    auto& bits = node.ascii;
    const auto set = [&bits](std::uint32_t unit) { bits[unit / 64] |= std::uint64_t{1} << (unit % 64); };
    switch (node.kind) {
      case NodeKind::Literal:
        if (node.unit < 128) set(node.unit);
        break;
      case NodeKind::Class:
        for (const UnitRange& range : node.ranges) {
          for (std::uint32_t unit = range.low; unit <= range.high && unit < 128; ++unit) set(unit);
        }
        if (node.white_space) {
          for (std::uint32_t unit = 0; unit < 128; ++unit) {
            if (protocol::text::detail::is_white_space(unit)) set(unit);
          }
        }
        if (node.negated) bits = {~bits[0], ~bits[1]};
        break;
      case NodeKind::Sequence:
        bits = program.nodes[node.items[0]].ascii;
        break;
      case NodeKind::Alternation:
        for (std::uint32_t item : node.items) {
          const auto& inner = program.nodes[item].ascii;
          bits[0] |= inner[0];
          bits[1] |= inner[1];
        }
        break;
      default:
        break;
    }
  }
}

bool unit_matches(const PatternProgram& program, std::uint32_t id, char16_t unit) noexcept {
  const Node& node = program.nodes[id];
  if (unit < 128 && node.single_unit) return (node.ascii[unit / 64] >> (unit % 64)) & 1U;
  switch (node.kind) {
    case NodeKind::Literal:
      return unit == node.unit;
    case NodeKind::Class: {
      auto it = std::ranges::upper_bound(node.ranges, unit, {}, &UnitRange::low);
      bool in = it != node.ranges.begin() && unit <= std::prev(it)->high;
      in = in || (node.white_space && protocol::text::detail::is_white_space(unit));
      return in != node.negated;
    }
    case NodeKind::Sequence:
      return unit_matches(program, node.items[0], unit);
    case NodeKind::Alternation:
      return std::ranges::any_of(node.items, [&](std::uint32_t item) { return unit_matches(program, item, unit); });
    default:
      return false;
  }
}

std::expected<bool, std::string> match_pattern(const PatternProgram& program, std::u16string_view value,
                                               std::uint64_t step_budget) {
  const Node& root = program.nodes[program.root];
  const bool anchored =
      root.kind == NodeKind::Sequence && !root.items.empty() && program.nodes[root.items[0]].kind == NodeKind::Start;
  Positions starts;
  if (anchored) {
    starts.push_back(0);
  } else {
    // Every start at once: the union of the single-start results is non-empty
    // exactly when one start matches.
    if (step_budget <= value.size()) return std::unexpected(std::string("pattern match exceeds work bound"));
    starts.resize(value.size() + 1);
    for (std::size_t p = 0; p < starts.size(); ++p) starts[p] = p;
  }
  Matcher matcher(program, value, step_budget);
  const bool found = !matcher.eval(program.root, std::move(starts)).empty();
  if (matcher.exhausted()) return std::unexpected(std::string("pattern match exceeds work bound"));
  return found;
}

}  // namespace velunor::protocol::runtime::text::detail

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velunor::protocol::runtime::text::detail {

enum class NodeKind : std::uint8_t { Literal, Class, Start, End, Sequence, Alternation, Repeat };

struct UnitRange {
  char16_t low;
  char16_t high;
};

// One parsed pattern element. Nodes live in one vector and refer to their
// children by index, so a tree is freed without recursion; children always
// come before their parent.
struct Node {
  NodeKind kind = NodeKind::Sequence;
  char16_t unit = 0;                   // Literal
  bool negated = false;                // Class
  bool white_space = false;            // Class: "\s" was given
  std::vector<UnitRange> ranges{};     // Class: sorted, disjoint, not adjacent
  std::vector<std::uint32_t> items{};  // Sequence, Alternation
  std::uint32_t inner = 0;             // Repeat
  std::uint32_t min = 0;               // Repeat
  std::optional<std::uint32_t> max{};  // Repeat; none is unbounded
  // Matches exactly one unit or nothing (a literal, a class, or a group or
  // alternation of those); repeats of such nodes take a linear fast path.
  bool single_unit = false;
  // single_unit: which units below 128 the node matches, one bit each, so
  // that the common ASCII unit is tested without a search.
  std::array<std::uint64_t, 2> ascii{};
};

struct PatternProgram {
  std::vector<Node> nodes;
  std::uint32_t root = 0;  // a Sequence or an Alternation
};

std::expected<PatternProgram, std::string> parse_pattern(std::u16string_view source, std::size_t max_group_depth,
                                                         std::uint32_t max_repeat_count);

// Whether the program matches anywhere in the value; the error reports a
// match that would take more than step_budget steps.
std::expected<bool, std::string> match_pattern(const PatternProgram& program, std::u16string_view value,
                                               std::uint64_t step_budget);

// Fills the ascii tables of the single_unit nodes; the parser calls it once.
void index_ascii_units(PatternProgram& program) noexcept;

// Whether one unit satisfies a single_unit node.
bool unit_matches(const PatternProgram& program, std::uint32_t id, char16_t unit) noexcept;

}  // namespace velunor::protocol::runtime::text::detail

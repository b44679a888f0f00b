#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velunor::protocol::runtime::text {

namespace detail {
struct PatternProgram;
}

// A compiled pattern of the ECMAScript subset the protocol's schemas use:
// literals, "[...]" classes with ranges, "\d", "\s", "^", "$", groups
// ("(...)" and "(?:...)", neither capturing), alternation and the
// quantifiers "*", "+", "?", "{n}", "{n,}", "{n,m}". No flags, no dot, no
// look-around, no back-references. Patterns and values are UTF-16 code units,
// as in ECMAScript without the unicode flag. Immutable; copies share the tree.
class RulePattern {
 public:
  // Largest count a "{...}" quantifier may name.
  static constexpr std::uint32_t max_repeat_count = 1'000'000;
  // Deepest nesting of groups the parser accepts, so that neither parsing nor
  // matching can exhaust the stack.
  static constexpr std::size_t max_group_depth = 64;
  // Most elementary matching steps (positions visited or produced) one match
  // may take: match_base_steps, plus match_steps_per_unit for each unit of
  // the value. The matcher walks sets of positions instead of backtracking,
  // so the schemas' patterns need a few steps per unit. Large counted repeats
  // tried from many positions, and nested repeats, can cost the product of
  // their counts or a power of the value's length; such a match stops here
  // with an error within a fraction of a second instead of running for hours.
  static constexpr std::uint64_t match_base_steps = std::uint64_t{1} << 22;
  static constexpr std::uint64_t match_steps_per_unit = 64;

  // Compiles the pattern text (UTF-8; encoded as UTF-16 first). The error is
  // one of the fixed pattern error texts, e.g. "unsupported pattern atom".
  static std::expected<RulePattern, std::string> create(std::string_view source);
  // The same for a text already in UTF-16 units.
  static std::expected<RulePattern, std::string> create(std::u16string_view source);

  // True when the pattern matches anywhere in the value ("^" and "$" match
  // only at its ends): ECMAScript's RegExp test for this subset. The error
  // "pattern match exceeds work bound" reports a match that would cost more
  // than match_step_budget steps.
  std::expected<bool, std::string> accepts(std::u16string_view value) const;

 private:
  explicit RulePattern(std::shared_ptr<const detail::PatternProgram> program) noexcept : program_(std::move(program)) {}

  std::shared_ptr<const detail::PatternProgram> program_;
};

// A bounded first-in-first-out cache of compiled patterns keyed by their
// UTF-16 text. Thread-safe; compilation runs outside the lock.
class RulePatternCache {
 public:
  static constexpr std::size_t capacity = 32;
  // Longer pattern texts (in UTF-16 units) are compiled on every use and
  // never cached, so the cache's memory stays small.
  static constexpr std::size_t max_cached_units = 512;

  RulePatternCache() = default;
  RulePatternCache(const RulePatternCache&) = delete;
  RulePatternCache& operator=(const RulePatternCache&) = delete;

  // The compiled pattern, from the cache when present. A hit does not change
  // the eviction order; the 33rd distinct pattern evicts the oldest insertion.
  // Failed compilations are not cached.
  std::expected<std::shared_ptr<const RulePattern>, std::string> pattern(std::string_view source);
  // The same for a text already in UTF-16 units; a hit copies nothing.
  std::expected<std::shared_ptr<const RulePattern>, std::string> pattern(std::u16string_view source);

 private:
  struct UnitsHash {
    using is_transparent = void;
    std::size_t operator()(std::u16string_view units) const noexcept { return std::hash<std::u16string_view>{}(units); }
  };

  std::mutex mutex_;
  std::unordered_map<std::u16string, std::shared_ptr<const RulePattern>, UnitsHash, std::equal_to<>> entries_;
  std::deque<std::u16string> order_;
};

// Whether the pattern (source and flags, as a schema's pattern check carries
// them) matches the value, through the process-wide pattern cache. Non-empty
// flags and patterns that do not compile are errors, as is a match that
// exceeds the work bound.
std::expected<bool, std::string> pattern(std::string_view source, std::string_view flags, std::u16string_view value);
// The same for a source and flags already in UTF-16 units, as a rule's
// parameters hold them; they must be well-formed UTF-16.
std::expected<bool, std::string> pattern(std::u16string_view source, std::u16string_view flags,
                                         std::u16string_view value);

}  // namespace velunor::protocol::runtime::text

#include "velunor/protocol/runtime/pattern.hpp"

#include <utility>

#include "runtime/pattern_program.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime::text {

std::expected<RulePattern, std::string> RulePattern::create(std::string_view source) {
  return create(protocol::text::utf16_from_utf8(source));
}

std::expected<RulePattern, std::string> RulePattern::create(std::u16string_view source) {
  auto program = detail::parse_pattern(source, max_group_depth, max_repeat_count);
  if (!program) return std::unexpected(std::move(program.error()));
  return RulePattern(std::make_shared<const detail::PatternProgram>(std::move(*program)));
}

std::expected<bool, std::string> RulePattern::accepts(std::u16string_view value) const {
  return detail::match_pattern(*program_, value, match_base_steps + match_steps_per_unit * value.size());
}

std::expected<std::shared_ptr<const RulePattern>, std::string> RulePatternCache::pattern(std::string_view source) {
  return pattern(std::u16string_view(protocol::text::utf16_from_utf8(source)));
}

std::expected<std::shared_ptr<const RulePattern>, std::string> RulePatternCache::pattern(std::u16string_view source) {
  auto compile = [source]() -> std::expected<std::shared_ptr<const RulePattern>, std::string> {
    auto compiled = RulePattern::create(source);
    if (!compiled) return std::unexpected(std::move(compiled.error()));
    return std::make_shared<const RulePattern>(std::move(*compiled));
  };
  if (source.size() > max_cached_units) return compile();
  {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(source); it != entries_.end()) return it->second;
  }
  // Compiled without the lock: another thread may compile the same text
  // meanwhile, and then the entry that reached the map first wins.
  auto compiled = compile();
  if (!compiled) return compiled;
  std::lock_guard lock(mutex_);
  if (auto it = entries_.find(source); it != entries_.end()) return it->second;
  if (entries_.size() >= capacity) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  std::u16string key(source);
  order_.push_back(key);
  entries_.emplace(std::move(key), *compiled);
  return compiled;
}

namespace {

// The process's one cache, built on first use and kept until exit.
RulePatternCache& patterns() {
  static RulePatternCache cache;
  return cache;
}

}  // namespace

std::expected<bool, std::string> pattern(std::string_view source, std::string_view flags, std::u16string_view value) {
  if (!flags.empty()) {
    return std::unexpected("unsupported ECMAScript pattern flags: " + std::string(flags));
  }
  auto compiled = patterns().pattern(source);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return (*compiled)->accepts(value);
}

std::expected<bool, std::string> pattern(std::u16string_view source, std::u16string_view flags,
                                         std::u16string_view value) {
  if (!flags.empty()) {
    return std::unexpected("unsupported ECMAScript pattern flags: " + protocol::text::utf8_from_utf16(flags));
  }
  auto compiled = patterns().pattern(source);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return (*compiled)->accepts(value);
}

}  // namespace velunor::protocol::runtime::text

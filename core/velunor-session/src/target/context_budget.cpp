#include "velunor/session/target/context_budget.hpp"

#include <algorithm>
#include <vector>

#include <unicode/unistr.h>

#include "target/scalars.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::session::target::budget {

namespace measures = protocol::text;

namespace {

constexpr std::size_t max_around_scalars = 1000;
constexpr std::int64_t max_selected_scalars = 8000;
constexpr std::int64_t max_total_utf8_bytes = 12000;

std::string text_of(std::initializer_list<char32_t> code_points) {
  icu::UnicodeString text;
  for (const char32_t c : code_points) text.append(static_cast<UChar32>(c));
  std::string out;
  text.toUTF8String(out);
  return out;
}

// No scalar before p joins it: p is no zero-width joiner and, set between
// an emoji and a joiner-emoji pair, it does not fuse them into one cluster.
// (Nonspacing marks, variation selectors and emoji modifiers fail.)
bool safe_on_left(char32_t p) {
  if (p == 0x200D) return false;
  return measures::grapheme_count(text_of({0x1F600, p, 0x200D, 0x1F600})) >= 2;
}

bool boundary_between(char32_t p, char32_t q) { return measures::grapheme_count(text_of({p, q})) == 2; }

// Whether the last (keep_end) or first `kept` scalars include one decoded
// from an unpaired surrogate.
bool keeps_unpaired(const std::vector<scalars::Scalar>& decoded, std::size_t from, std::size_t kept, bool keep_end) {
  const std::size_t begin = keep_end ? decoded.size() - kept : from;
  return scalars::any_unpaired(std::span(decoded).subspan(begin, kept));
}

}  // namespace

std::int64_t cost(std::string_view text, Cost mode) noexcept {
  if (mode == Cost::utf8) return static_cast<std::int64_t>(text.size());
  std::int64_t total = 0;
  // Bytes of a multi-byte sequence count one each: its UTF-8 length.
  for (const char byte : text) {
    const auto b = static_cast<unsigned char>(byte);
    if (b == '"' || b == '\\' || b == '\b' || b == '\t' || b == '\n' || b == '\f' || b == '\r') {
      total += 2;
    } else if (b < 0x20) {
      total += 6;
    } else {
      total += 1;
    }
  }
  return total;
}

bool fits_selection_limits(std::string_view selected) noexcept {
  return static_cast<std::int64_t>(measures::scalar_count(selected)) <= max_selected_scalars &&
         cost(selected, Cost::utf8) <= max_total_utf8_bytes && cost(selected, Cost::escaped) <= max_escaped_bytes;
}

std::string fit(std::string_view text, Cost mode, std::int64_t budget, bool keep_end) {
  if (cost(text, mode) <= budget) return std::string(text);
  const std::vector<std::size_t> ends = measures::grapheme_ends(text);
  std::int64_t spent = 0;
  if (keep_end) {
    std::size_t begin = text.size();
    for (std::size_t i = ends.size(); i-- > 0;) {
      const std::size_t cluster_begin = i == 0 ? 0 : ends[i - 1];
      spent += cost(text.substr(cluster_begin, ends[i] - cluster_begin), mode);
      if (spent > budget) break;
      begin = cluster_begin;
    }
    return std::string(text.substr(begin));
  }
  std::size_t end = 0;
  for (const std::size_t cluster_end : ends) {
    spent += cost(text.substr(end, cluster_end - end), mode);
    if (spent > budget) break;
    end = cluster_end;
  }
  return std::string(text.substr(0, end));
}

Shared share(std::string before, std::string after, Cost mode, std::int64_t budget) {
  const std::int64_t cb = cost(before, mode);
  const std::int64_t ca = cost(after, mode);
  if (cb + ca <= budget) return {std::move(before), std::move(after)};
  const std::int64_t whole = std::max<std::int64_t>(budget, 0);
  const std::int64_t half = whole / 2;
  const std::int64_t big = whole - half;
  if (cb <= big) return {std::move(before), fit(after, mode, whole - cb, false)};
  if (ca <= half) return {fit(before, mode, whole - ca, true), std::move(after)};
  return {fit(before, mode, big, true), fit(after, mode, half, false)};
}

std::optional<std::string> cut_before(std::u16string_view units, bool at_document_start) {
  const std::vector<scalars::Scalar> decoded = scalars::decode(units);
  std::size_t from = 0;
  if (!at_document_start) {
    // The window may start inside a cluster: keep only from the first
    // boundary that nothing before the window could move.
    from = decoded.size();
    for (std::size_t i = 0; i + 1 < decoded.size(); ++i) {
      const scalars::Scalar& p = decoded[i];
      const scalars::Scalar& q = decoded[i + 1];
      if (!p.unpaired && !q.unpaired && safe_on_left(p.code_point) && boundary_between(p.code_point, q.code_point)) {
        from = i + 1;
        break;
      }
    }
  }
  const std::string text =
      from < decoded.size() ? measures::utf8_from_utf16(units.substr(decoded[from].offset)) : std::string();
  const std::string_view kept = measures::truncate(text, max_around_scalars, true);
  if (keeps_unpaired(decoded, from, measures::scalar_count(kept), true)) return std::nullopt;
  return std::string(kept);
}

std::optional<std::string> cut_after(std::u16string_view units, bool at_document_end) {
  const std::vector<scalars::Scalar> decoded = scalars::decode(units);
  std::string text = measures::utf8_from_utf16(units);
  if (!at_document_end) {
    // The window may end inside a cluster, or inside a surrogate pair whose
    // lone high half then reads as a cluster of its own.
    const std::size_t drop = !units.empty() && scalars::is_high_surrogate(units.back()) ? 2 : 1;
    const std::size_t clusters = measures::grapheme_count(text);
    text.resize(measures::grapheme_prefix(text, clusters > drop ? clusters - drop : 0).size());
  }
  const std::string_view kept = measures::truncate(text, max_around_scalars, false);
  if (keeps_unpaired(decoded, 0, measures::scalar_count(kept), false)) return std::nullopt;
  return std::string(kept);
}

}  // namespace velunor::session::target::budget

#include "velunor/session/execution/readback.hpp"

#include <algorithm>
#include <array>
#include <ostream>

#include "target/scalars.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::session::execution::readback {

namespace {

namespace generated = protocol::generated;
using Difference = generated::ReliabilityReadbackDifference;

// The units an editor may swallow or put in next to an insertion, in the
// order they are tried.
constexpr std::array<char16_t, 3> fillers = {u'\n', u' ', u'\u00A0'};

bool is_filler(char16_t unit) noexcept { return std::find(fillers.begin(), fillers.end(), unit) != fillers.end(); }

// True when the text holds the units at the offset.
bool holds_at(std::u16string_view text, std::int64_t offset, std::u16string_view units) {
  if (offset < 0 || static_cast<std::size_t>(offset) + units.size() > text.size()) {
    return false;
  }
  return text.substr(static_cast<std::size_t>(offset), units.size()) == units;
}

bool any_filler_digests_to(std::u16string_view read, std::size_t cut_start, std::size_t cut_end,
                           std::string_view around) {
  return std::any_of(fillers.begin(), fillers.end(), [&](char16_t filler) {
    return digests_to(read, cut_start, std::u16string_view(&filler, 1), cut_end, around);
  });
}

bool insert_matches(std::u16string_view read, std::int64_t offset, std::u16string_view inserted,
                    const std::optional<std::string>& around_digest) {
  return holds_at(read, offset, inserted) && around_digest &&
         digests_to(read, static_cast<std::size_t>(offset), {}, static_cast<std::size_t>(offset) + inserted.size(),
                    *around_digest);
}

bool whole_digests_to(std::u16string_view read, const std::optional<std::string>& window_digest) {
  if (!window_digest) {
    return false;
  }
  const std::optional<std::string> read_digest = digest(read);
  return read_digest && *read_digest == *window_digest;
}

}  // namespace

std::optional<ReadbackReach> ReadbackReach::of(const ReadbackAnchor& anchor) {
  ReadbackReach reach;
  reach.caret = anchor.range.start;
  reach.document_length = anchor.document_length;
  if (anchor.range.end > anchor.range.start) {
    const bool covered =
        anchor.span && anchor.span->start <= anchor.range.start && anchor.range.end <= anchor.span->end;
    if (anchor.tier != target::ContentTier::window || !covered || !anchor.window_digest || !anchor.around_digest) {
      return std::nullopt;
    }
    reach.replaced = anchor.range.end - anchor.range.start;
    reach.span = anchor.span;
    reach.window_digest = anchor.window_digest;
    reach.around_digest = anchor.around_digest;
    reach.selected_digest = anchor.selected_digest;
    return reach;
  }
  if (anchor.tier == target::ContentTier::window) {
    reach.span = anchor.span;
    reach.window_digest = anchor.window_digest;
    // Nothing is removed around an insertion.
    reach.around_digest = anchor.window_digest;
  }
  return reach;
}

bool ReadbackReach::identical(std::u16string_view inserted) const {
  if (!selected_digest || replaced <= 0) {
    return false;
  }
  const std::optional<std::string> inserted_digest = digest(inserted);
  return inserted_digest && *inserted_digest == *selected_digest;
}

std::ostream& operator<<(std::ostream& out, const Readback& readback) {
  static constexpr std::array<std::string_view, 4> kinds = {"matches", "unchanged", "differs", "unavailable"};
  static constexpr std::array<std::string_view, 6> gaps = {"notDelivered",     "noContentCheck", "recheck",
                                                           "lengthUnreadable", "textUnreadable", "unconfirmed"};
  out << kinds[static_cast<std::size_t>(readback.kind())];
  if (const auto gap = readback.gap()) {
    out << '(' << gaps[static_cast<std::size_t>(*gap)] << ')';
  }
  return out;
}

std::optional<std::string> digest(std::u16string_view units) {
  const std::vector<target::scalars::Scalar> decoded = target::scalars::decode(units);
  if (target::scalars::any_unpaired(decoded)) {
    return std::nullopt;
  }
  return protocol::text::sha256_hex(protocol::text::utf8_from_utf16(units));
}

generated::ReliabilityOrigin origin(const ReadbackReach& reach) {
  if (reach.caret != 0 || reach.replaced != 0) {
    return generated::ReliabilityOrigin::other;
  }
  if (reach.document_length == 0) {
    return generated::ReliabilityOrigin::empty;
  }
  if (reach.span == target::Utf16Range{0, 1} && reach.document_length == 1 && reach.window_digest == digest(u"\n")) {
    return generated::ReliabilityOrigin::lineBreakOnly;
  }
  return generated::ReliabilityOrigin::other;
}

std::vector<target::Utf16Range> chunks(std::int64_t start, std::int64_t end) {
  std::vector<target::Utf16Range> out;
  for (std::int64_t from = start; from < end;) {
    const std::int64_t to = std::min(from + read_chunk, end);
    out.push_back({from, to});
    from = to;
  }
  return out;
}

bool digests_to(std::u16string_view text, std::size_t cut_start, std::u16string_view put_in, std::size_t cut_end,
                std::string_view digest_text) {
  std::u16string joined;
  joined.reserve(text.size() + put_in.size());
  joined.append(text.substr(0, cut_start));
  joined.append(put_in);
  joined.append(text.substr(cut_end));
  const std::optional<std::string> joined_digest = digest(joined);
  return joined_digest && *joined_digest == digest_text;
}

Readback judge(std::u16string_view read, JudgeMode mode, std::int64_t offset, std::u16string_view inserted,
               const std::optional<std::string>& window_digest, const std::optional<std::string>& around_digest) {
  switch (mode) {
    case JudgeMode::InsertWindow:
      return insert_matches(read, offset, inserted, around_digest) ? Readback::matches() : Readback::differs();
    case JudgeMode::ReplaceWindow:
      if (insert_matches(read, offset, inserted, around_digest)) {
        return Readback::matches();
      }
      return whole_digests_to(read, window_digest) ? Readback::unchanged() : Readback::differs();
    case JudgeMode::UnchangedWindow:
      return whole_digests_to(read, window_digest) ? Readback::unchanged() : Readback::differs();
    case JudgeMode::OneShortWindow:
      return less_one(read, offset, inserted, around_digest) ? Readback::matches() : Readback::differs();
    case JudgeMode::WholeText:
      return read == inserted ? Readback::matches() : Readback::differs();
  }
  return Readback::differs();
}

bool less_one(std::u16string_view read, std::int64_t offset, std::u16string_view inserted,
              const std::optional<std::string>& around_digest) {
  const std::size_t n = inserted.size();
  if (!around_digest || n <= 1 || offset < 0 || read.size() < static_cast<std::size_t>(offset) + n - 1) {
    return false;
  }
  const auto at = static_cast<std::size_t>(offset);
  // The unit before the caret disappeared.
  if (at > 0 && holds_at(read, offset - 1, inserted) &&
      any_filler_digests_to(read, at - 1, at - 1 + n, *around_digest)) {
    return true;
  }
  // The editor replaced a filler after the caret with the text.
  if (holds_at(read, offset, inserted) && any_filler_digests_to(read, at, at + n, *around_digest)) {
    return true;
  }
  // The editor dropped the leading or the trailing filler of the text.
  if (is_filler(inserted.front()) && holds_at(read, offset, inserted.substr(1))) {
    return digests_to(read, at, {}, at + n - 1, *around_digest);
  }
  if (is_filler(inserted.back()) && holds_at(read, offset, inserted.substr(0, n - 1))) {
    return digests_to(read, at, {}, at + n - 1, *around_digest);
  }
  return false;
}

Difference difference(std::u16string_view read, std::u16string_view inserted) {
  const std::size_t length = read.size();
  const std::size_t n = inserted.size();
  if (length < n && inserted.substr(0, length) == read) {
    return Difference::atEnd;
  }
  if (length == n && read == inserted) {
    return Difference::outsidePaste;
  }
  // A shorter read is compared position by position, not aligned at the ends.
  const std::size_t m = std::min(length, n);
  std::size_t leading = 0;
  while (leading < m && read[leading] == inserted[leading]) {
    ++leading;
  }
  if (leading == m) {
    return leading > 0 ? Difference::atEnd : Difference::throughout;
  }
  std::size_t trailing = 0;
  while (trailing < m && trailing < m - leading && read[length - 1 - trailing] == inserted[m - 1 - trailing]) {
    ++trailing;
  }
  if (leading > 0) {
    return trailing > 0 ? Difference::inMiddle : Difference::atEnd;
  }
  return trailing > 0 ? Difference::atStart : Difference::throughout;
}

}  // namespace velunor::session::execution::readback

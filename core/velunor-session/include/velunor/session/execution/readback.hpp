#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/live_identifiers.hpp"
#include "velunor/protocol/generated/reliability_vocab.hpp"
#include "velunor/protocol/generated/reliability_write_vocab.hpp"
#include "velunor/session/target/context.hpp"
#include "velunor/session/target/revalidation.hpp"

// Whether a direct write into a field applied, decided from what the field
// reads back afterwards rather than from the write call's answer. Offsets and
// lengths are counts of UTF-16 units; digests are lowercase hex SHA-256 of
// the UTF-8 text.
namespace velunor::session::execution::readback {

// The largest read a context capture makes, in UTF-16 units.
inline constexpr std::int64_t read_chunk = 16512;

// What the shell captured before writing.
struct ReadbackAnchor {
  protocol::generated::ActionId action_id;
  protocol::generated::TargetId target_id;
  // The caret, or the selection to replace.
  target::Utf16Range range;
  // The window of text read around it.
  std::optional<target::Utf16Range> span;
  std::optional<std::string> window_digest;
  // The window without the selected text.
  std::optional<std::string> around_digest;
  std::optional<std::string> selected_digest;
  // The document length before the write.
  std::optional<std::int64_t> document_length;
  target::ContentTier tier = target::ContentTier::position;

  friend bool operator==(const ReadbackAnchor&, const ReadbackAnchor&) = default;
};

// What a readback may rely on.
struct ReadbackReach {
  // Where the inserted text starts.
  std::int64_t caret = 0;
  // Units replaced.
  std::int64_t replaced = 0;
  std::optional<target::Utf16Range> span;
  std::optional<std::string> window_digest;
  std::optional<std::string> around_digest;
  std::optional<std::string> selected_digest;
  std::optional<std::int64_t> document_length;

  // None when a replacement cannot be verified: it needs the window tier, a
  // window and around digest, and a window that covers the selection.
  static std::optional<ReadbackReach> of(const ReadbackAnchor& anchor);

  // True when a replacement writes back the very text it replaces.
  bool identical(std::u16string_view inserted) const;

  friend bool operator==(const ReadbackReach&, const ReadbackReach&) = default;
};

enum class ReadbackGap : std::uint8_t {
  notDelivered,
  noContentCheck,
  recheck,
  lengthUnreadable,
  textUnreadable,
  unconfirmed
};

class Readback {
 public:
  enum class Kind : std::uint8_t { matches, unchanged, differs, unavailable };

  static constexpr Readback matches() noexcept { return Readback(Kind::matches, std::nullopt); }
  static constexpr Readback unchanged() noexcept { return Readback(Kind::unchanged, std::nullopt); }
  static constexpr Readback differs() noexcept { return Readback(Kind::differs, std::nullopt); }
  static constexpr Readback unavailable(ReadbackGap gap) noexcept { return Readback(Kind::unavailable, gap); }

  constexpr Kind kind() const noexcept { return kind_; }
  // Present exactly for unavailable.
  constexpr std::optional<ReadbackGap> gap() const noexcept { return gap_; }

  friend bool operator==(const Readback&, const Readback&) = default;

 private:
  constexpr Readback(Kind kind, std::optional<ReadbackGap> gap) noexcept : kind_(kind), gap_(gap) {}
  Kind kind_;
  std::optional<ReadbackGap> gap_;
};

std::ostream& operator<<(std::ostream& out, const Readback& readback);

// How `judge` compares a read text.
enum class JudgeMode : std::uint8_t { InsertWindow, ReplaceWindow, UnchangedWindow, OneShortWindow, WholeText };

// The digest of UTF-16 units; none when they hold an unpaired surrogate.
std::optional<std::string> digest(std::u16string_view units);

// What the field held where the text went, as far as the reach tells.
protocol::generated::ReliabilityOrigin origin(const ReadbackReach& reach);

// [start, end) cut into consecutive reads of at most `read_chunk` units;
// none when start is not below end.
std::vector<target::Utf16Range> chunks(std::int64_t start, std::int64_t end);

// True when the text with [cut_start, cut_end) replaced by put_in has the
// digest. The cut lies within the text.
bool digests_to(std::u16string_view text, std::size_t cut_start, std::u16string_view put_in, std::size_t cut_end,
                std::string_view digest);

// Matches, unchanged or differs for a read text, the inserted text expected
// at offset.
Readback judge(std::u16string_view read, JudgeMode mode, std::int64_t offset, std::u16string_view inserted,
               const std::optional<std::string>& window_digest, const std::optional<std::string>& around_digest);

// For a window one unit shorter than expected: whether the editor swallowed
// or replaced one line feed, space or no-break space next to the insertion.
bool less_one(std::u16string_view read, std::int64_t offset, std::u16string_view inserted,
              const std::optional<std::string>& around_digest);

// Where a read text departs from the inserted text.
protocol::generated::ReliabilityReadbackDifference difference(std::u16string_view read, std::u16string_view inserted);

}  // namespace velunor::session::execution::readback

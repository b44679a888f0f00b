#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "velunor/protocol/generated/application_policy.hpp"

namespace velunor::protocol::views {

// Whether write operations may be used in an application.
enum class RestrictionVerdict : std::uint8_t {
  // No requested operation is refused for the application.
  Allowed = 0,
  // At least one requested operation is refused.
  Denied = 1,
  // The view is closed, or the time lies outside its window.
  NotApplicable = 2,
};

std::ostream& operator<<(std::ostream& out, RestrictionVerdict verdict);

// What a view restricts, independent of when and under which generation or
// digest it was built: a SHA-256 digest over the closed flag and the entries.
using RestrictionIdentity = std::array<std::uint8_t, 32>;

// The read-only lookup asked before each write: the operations the committed
// denials refuse per application, valid from five minutes before to seven
// days after the time its policy was stored. An immutable value; a changed
// policy gives a new view.
//
// Keys: a macOS application is looked up by its bundle id, an iOS keyboard
// context by its comparison key (views::application::ios_key); both are
// lower-cased (full Unicode mapping, root locale) when the view is built and
// when it is asked. Denials of Windows applications have no entry.
class ApplicationRestrictionView {
 public:
  static constexpr std::int64_t kOpensBeforeAnchorMs = 300'000;
  static constexpr std::int64_t kClosesAfterAnchorMs = 604'800'000;

  // Times are milliseconds since the Unix epoch. With an anchor the window
  // is [anchor - 5 min, anchor + 7 days), saturated at the ends of the 64-bit
  // range; without one there is no window. Never fails.
  static ApplicationRestrictionView make(std::optional<std::string> scope_hash, std::uint64_t generation, bool closed,
                                         std::optional<std::int64_t> anchor,
                                         std::span<const generated::ApplicationDenial> denials);
  // The initial view: closed, no window, no entries, generation 0.
  static ApplicationRestrictionView none();

  // A copy stamped with another generation.
  ApplicationRestrictionView with_generation(std::uint64_t generation) const;

  // NotApplicable when closed or outside the window; else Denied when one of
  // the operations is refused for the application, else Allowed (also for an
  // empty list and for an application without an entry).
  RestrictionVerdict verdict(std::u16string_view application_key,
                             std::span<const generated::ApplicationPolicyOperation> operations, std::int64_t now) const;

  std::optional<std::int64_t> valid_from() const noexcept { return valid_from_; }
  std::optional<std::int64_t> valid_until() const noexcept { return valid_until_; }
  // Carried for the holder; verdicts never read it.
  const std::optional<std::string>& scope_hash() const noexcept { return scope_hash_; }
  std::uint64_t generation() const noexcept { return generation_; }
  bool closed() const noexcept { return closed_; }
  // None for an open view without entries (it restricts nothing). Otherwise
  // the digest of the closed flag and of every entry in key order with its
  // refused operations: re-adopting the same policy keeps it, while any
  // changed entry or flag changes it. An entry refusing no operation counts
  // as no entry.
  const std::optional<RestrictionIdentity>& restriction_identity() const noexcept { return restriction_identity_; }

  friend bool operator==(const ApplicationRestrictionView&, const ApplicationRestrictionView&) = default;

 private:
  ApplicationRestrictionView() = default;

  std::optional<std::int64_t> valid_from_;
  std::optional<std::int64_t> valid_until_;
  std::optional<std::string> scope_hash_;
  // Lower-cased key to the refused operations, one bit per operation case.
  std::unordered_map<std::u16string, std::uint8_t> denied_;
  std::optional<RestrictionIdentity> restriction_identity_;
  std::uint64_t generation_ = 0;
  bool closed_ = true;
};

}  // namespace velunor::protocol::views

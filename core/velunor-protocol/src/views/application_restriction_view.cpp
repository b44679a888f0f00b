#include "velunor/protocol/views/application_restriction_view.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <openssl/sha.h>

#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::protocol::views {
namespace {

using generated::ApplicationPolicyOperation;
using Limits = std::numeric_limits<std::int64_t>;

std::uint8_t bit(ApplicationPolicyOperation operation) {
  return static_cast<std::uint8_t>(1U << static_cast<unsigned>(operation.value()));
}

// The entry key of a denied application; none for a Windows application.
std::optional<std::u16string> entry_key(const generated::PlatformApplication& application) {
  if (const auto* mac = std::get_if<generated::MacApplication>(&application.value())) {
    return runtime::unicode::lower_case(mac->bundle_id().units);
  }
  if (const auto* ios = std::get_if<generated::IosApplication>(&application.value())) {
    return runtime::unicode::lower_case(text::utf16_from_utf8(application::ios_key(*ios)));
  }
  return std::nullopt;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? Limits::max() : Limits::min();
}

void append_u32(std::string& out, std::size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFU));
}

// Encoding: a version byte, the closed flag byte, the entry count, then per
// entry in key order its length in code units, its UTF-16 code units
// big-endian and its operation bits.
std::optional<RestrictionIdentity> identity_of(bool closed,
                                               const std::unordered_map<std::u16string, std::uint8_t>& denied) {
  std::vector<std::pair<std::u16string_view, std::uint8_t>> entries;
  for (const auto& [key, refused] : denied) {
    if (refused != 0) entries.emplace_back(key, refused);
  }
  if (!closed && entries.empty()) return std::nullopt;
  std::sort(entries.begin(), entries.end());
  std::string encoded;
  encoded.push_back('\x01');
  encoded.push_back(closed ? '\x01' : '\x00');
  append_u32(encoded, entries.size());
  for (const auto& [key, refused] : entries) {
    append_u32(encoded, key.size());
    for (const char16_t unit : key) {
      encoded.push_back(static_cast<char>((unit >> 8) & 0xFFU));
      encoded.push_back(static_cast<char>(unit & 0xFFU));
    }
    encoded.push_back(static_cast<char>(refused));
  }
  RestrictionIdentity identity{};
  SHA256(reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(), identity.data());
  return identity;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, RestrictionVerdict verdict) {
  switch (verdict) {
    case RestrictionVerdict::Allowed:
      return out << "Allowed";
    case RestrictionVerdict::Denied:
      return out << "Denied";
    case RestrictionVerdict::NotApplicable:
      return out << "NotApplicable";
  }
  return out << static_cast<unsigned>(verdict);
}

ApplicationRestrictionView ApplicationRestrictionView::make(std::optional<std::string> scope_hash,
                                                            std::uint64_t generation, bool closed,
                                                            std::optional<std::int64_t> anchor,
                                                            std::span<const generated::ApplicationDenial> denials) {
  ApplicationRestrictionView view;
  for (const auto& denial : denials) {
    auto key = entry_key(denial.application());
    if (!key) continue;
    std::uint8_t& refused = view.denied_[std::move(*key)];
    for (const auto operation : denial.operations()) refused |= bit(operation);
  }
  if (anchor) {
    view.valid_from_ = saturating_add(*anchor, -kOpensBeforeAnchorMs);
    view.valid_until_ = saturating_add(*anchor, kClosesAfterAnchorMs);
  }
  view.scope_hash_ = std::move(scope_hash);
  view.generation_ = generation;
  view.closed_ = closed;
  view.restriction_identity_ = identity_of(closed, view.denied_);
  return view;
}

ApplicationRestrictionView ApplicationRestrictionView::none() {
  ApplicationRestrictionView view;
  view.restriction_identity_ = identity_of(true, view.denied_);
  return view;
}

ApplicationRestrictionView ApplicationRestrictionView::with_generation(std::uint64_t generation) const {
  ApplicationRestrictionView copy = *this;
  copy.generation_ = generation;
  return copy;
}

RestrictionVerdict ApplicationRestrictionView::verdict(std::u16string_view application_key,
                                                       std::span<const ApplicationPolicyOperation> operations,
                                                       std::int64_t now) const {
  if (closed_) return RestrictionVerdict::NotApplicable;
  if (valid_from_ && now < *valid_from_) return RestrictionVerdict::NotApplicable;
  if (valid_until_ && now >= *valid_until_) return RestrictionVerdict::NotApplicable;
  const auto entry = denied_.find(runtime::unicode::lower_case(application_key));
  if (entry == denied_.end()) return RestrictionVerdict::Allowed;
  for (const auto operation : operations) {
    if ((entry->second & bit(operation)) != 0) return RestrictionVerdict::Denied;
  }
  return RestrictionVerdict::Allowed;
}

}  // namespace velunor::protocol::views

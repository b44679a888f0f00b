#include "velunor/protocol/views/application_restriction_view.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "runtime/unicode.hpp"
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
  return view;
}

ApplicationRestrictionView ApplicationRestrictionView::none() { return ApplicationRestrictionView(); }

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

#pragma once

// Helpers of the listing panes' debug forms: they show ids, generations,
// statuses and error codes, never what the user typed or stored.

#include <optional>
#include <ostream>
#include <string>

#include "velunor/features/lists/list_messages.hpp"

namespace velunor::features::lists::debug {

inline constexpr const char* kRedacted = "[REDACTED]";

template <typename... Handlers>
struct DebugCases : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
DebugCases(Handlers...) -> DebugCases<Handlers...>;

// Prints "[REDACTED]" for a present text and "None" for an absent one.
struct Secret {
  bool present;
};
inline std::ostream& operator<<(std::ostream& out, Secret secret) {
  return out << (secret.present ? kRedacted : "None");
}

inline Secret secret(const std::optional<std::string>& text) { return {text.has_value()}; }

// "Ok(" show(value) ")" or "Err(" error ")".
template <class T, class Show>
void answer(std::ostream& out, const Answer<T>& result, Show show) {
  if (result) {
    out << "Ok(";
    show(*result);
    out << ")";
  } else {
    out << "Err(" << result.error() << ")";
  }
}

// "Ok" or "Err(" error ")", for an answer that carries nothing.
inline void answer(std::ostream& out, const Answer<void>& result) {
  if (result) {
    out << "Ok";
  } else {
    out << "Err(" << result.error() << ")";
  }
}

// "Listed { ... }" with the listing's size and total, named by `noun`
// ("3 entries, total 7"); `sizes` gives both of a listing.
template <class Listing, class Sizes>
void listed(std::ostream& out, const Listed<Listing>& listed, const char* noun, Sizes sizes) {
  out << "Listed { query: " << secret(listed.query) << ", result: ";
  answer(out, listed.result, [&](const Listing& listing) {
    const auto [size, total] = sizes(listing);
    out << size << " " << noun << ", total " << total;
  });
  out << ", generation: " << listed.generation << " }";
}

}  // namespace velunor::features::lists::debug

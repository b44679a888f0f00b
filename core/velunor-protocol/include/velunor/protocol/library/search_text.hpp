#pragma once

#include <optional>
#include <string>

namespace velunor::protocol::library {

// The search text "q" of a dictionary or snippets listing query as UTF-8,
// each unpaired surrogate replaced by U+FFFD; nothing when the query asks for
// no search. One accessor for both queries, which share the member.
template <class Query>
  requires requires(const Query& query) { query.q()->text(); }
std::optional<std::string> q(const Query& query) {
  if (!query.q()) return std::nullopt;
  return query.q()->text();
}

}  // namespace velunor::protocol::library

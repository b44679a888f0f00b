#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/protocol/one_of.hpp"

// The calls, effects and inputs every searchable listing pane (the dictionary
// and the snippets) has in the same form: reading a page of the list for a
// query, counting, the search delay and its cancellations, and leaving for
// the shell's setup or the account page. Each pane names them as members of
// its own call, effect and input types; what differs stays in the pane.
namespace velunor::features::lists {

template <class T>
using Answer = std::expected<T, client::error::ClientError>;

// Reads one page of the list matching `query` (none: everything).
struct ListCall {
  std::optional<std::string> query;
  std::uint64_t generation = 0;
  std::uint64_t limit = 0;
  friend bool operator==(const ListCall&, const ListCall&) = default;
};

struct CountCall {
  std::uint64_t generation = 0;
  friend bool operator==(const CountCall&, const CountCall&) = default;
};

// Wait 300 ms, then answer SearchSettled with the generation.
struct DelaySearch {
  std::uint64_t generation = 0;
  friend bool operator==(const DelaySearch&, const DelaySearch&) = default;
};
struct CancelRead {
  friend bool operator==(const CancelRead&, const CancelRead&) = default;
};
struct CancelSearchDelay {
  friend bool operator==(const CancelSearchDelay&, const CancelSearchDelay&) = default;
};
struct CancelCount {
  friend bool operator==(const CancelCount&, const CancelCount&) = default;
};
struct Navigate {
  ports::ShellDestination destination = ports::ShellDestination::setup;
  friend bool operator==(const Navigate&, const Navigate&) = default;
};
struct OpenAccountPage {
  friend bool operator==(const OpenAccountPage&, const OpenAccountPage&) = default;
};

// What a listing pane asks for: one of its own calls (`PaneCall`), or one of
// the steps every listing pane takes.
template <class PaneCall>
struct ListEffect {
  struct Call {
    PaneCall call;
    friend bool operator==(const Call&, const Call&) = default;
  };
  using DelaySearch = lists::DelaySearch;
  using CancelRead = lists::CancelRead;
  using CancelSearchDelay = lists::CancelSearchDelay;
  using CancelCount = lists::CancelCount;
  using Navigate = lists::Navigate;
  using OpenAccountPage = lists::OpenAccountPage;
  velunor::protocol::OneOf<Call, DelaySearch, CancelRead, CancelSearchDelay, CancelCount, Navigate, OpenAccountPage>
      value;
  friend bool operator==(const ListEffect&, const ListEffect&) = default;
};

struct SignOut {};
struct SearchSettled {
  std::uint64_t generation = 0;
};
// The answer to a ListCall, with the query it was asked for.
template <class Listing>
struct Listed {
  std::optional<std::string> query;
  Answer<Listing> result;
  std::uint64_t generation = 0;
};
struct CountRead {
  Answer<std::int64_t> result;
  std::uint64_t generation = 0;
};

// Debug forms: a query prints "[REDACTED]" (or None), never its text.
std::ostream& operator<<(std::ostream& out, const ListCall& call);
std::ostream& operator<<(std::ostream& out, const CountCall& call);
std::ostream& operator<<(std::ostream& out, const DelaySearch& effect);
std::ostream& operator<<(std::ostream& out, CancelRead effect);
std::ostream& operator<<(std::ostream& out, CancelSearchDelay effect);
std::ostream& operator<<(std::ostream& out, CancelCount effect);
std::ostream& operator<<(std::ostream& out, const Navigate& effect);
std::ostream& operator<<(std::ostream& out, OpenAccountPage effect);
std::ostream& operator<<(std::ostream& out, SignOut input);
std::ostream& operator<<(std::ostream& out, const SearchSettled& input);
std::ostream& operator<<(std::ostream& out, const CountRead& input);

}  // namespace velunor::features::lists

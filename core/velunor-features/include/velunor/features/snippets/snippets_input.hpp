#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/snippets/snippet_input.hpp"
#include "velunor/client/snippets/snippets_client.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/lists/list_messages.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/one_of.hpp"

// What happens to the snippets pane (its inputs) and what it asks for (its
// effects and the calls it makes on the server). Every answer carries the
// generation or form id it was asked under. Debug forms never show what the
// user typed or stored: search texts, triggers and expansions print
// "[REDACTED]".
namespace velunor::features::snippets {

using Snippet = protocol::generated::Snippet;
using SnippetId = protocol::generated::SnippetId;
using Trigger = protocol::generated::SnippetTrigger;
using Expansion = protocol::generated::SnippetExpansion;
using client::error::ClientError;
using client::snippets::SnippetListing;
using client::snippets::SnippetMatch;
using client::snippets::SnippetRefusal;

using lists::Answer;

// Why a lookup was made.
enum class LookupReason : std::uint8_t { DuplicateOnCreate, UnknownOutcome, DuplicateOnUpdate };

std::ostream& operator<<(std::ostream& out, LookupReason reason);

struct SnippetsCall {
  using List = lists::ListCall;
  using Count = lists::CountCall;
  // The typed texts go to the server; the checked ones come back with the
  // answer.
  struct Create {
    std::string typed_trigger;
    std::string typed_expansion;
    Trigger trigger;
    Expansion expansion;
    std::uint64_t form = 0;
    friend bool operator==(const Create&, const Create&) = default;
  };
  // Only the texts that changed are sent.
  struct Update {
    Snippet snippet;
    Trigger trigger;
    Expansion expansion;
    std::optional<std::string> new_trigger;
    std::optional<std::string> new_expansion;
    std::uint64_t form = 0;
    friend bool operator==(const Update&, const Update&) = default;
  };
  struct Lookup {
    Trigger trigger;
    Expansion expansion;
    std::optional<SnippetId> excluded;
    std::uint64_t form = 0;
    LookupReason reason = LookupReason::DuplicateOnCreate;
    friend bool operator==(const Lookup&, const Lookup&) = default;
  };
  struct Delete {
    Snippet snippet;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  std::variant<List, Count, Create, Update, Lookup, Delete> value;
  friend bool operator==(const SnippetsCall&, const SnippetsCall&) = default;
};

using SnippetsEffect = lists::ListEffect<SnippetsCall>;

struct SnippetsInput {
  struct Intent {
    generated::SnippetsIntent intent;
  };
  using SignOut = lists::SignOut;
  // Whether snippets are offered to the account.
  struct Offered {
    bool offered = false;
  };
  using SearchSettled = lists::SearchSettled;
  using Listed = lists::Listed<SnippetListing>;
  using CountRead = lists::CountRead;
  struct Created {
    Trigger trigger;
    Expansion expansion;
    Answer<Snippet> result;
    std::uint64_t form = 0;
  };
  struct Updated {
    Snippet snippet;
    Trigger trigger;
    Expansion expansion;
    Answer<Snippet> result;
    std::uint64_t form = 0;
  };
  struct LookedUp {
    Answer<SnippetMatch> result;
    Trigger trigger;
    Expansion expansion;
    std::uint64_t form = 0;
    LookupReason reason = LookupReason::DuplicateOnCreate;
  };
  struct Deleted {
    Snippet snippet;
    Answer<void> result;
  };
  velunor::protocol::OneOf<Intent, SignOut, Offered, SearchSettled, Listed, CountRead, Created, Updated, LookedUp,
                           Deleted>
      value;
};

std::ostream& operator<<(std::ostream& out, const SnippetsCall& call);
std::ostream& operator<<(std::ostream& out, const SnippetsEffect& effect);
std::ostream& operator<<(std::ostream& out, const SnippetsInput& input);

}  // namespace velunor::features::snippets

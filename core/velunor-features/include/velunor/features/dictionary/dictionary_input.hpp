#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/client/dictionary/dictionary_client.hpp"
#include "velunor/client/dictionary/dictionary_reconciliation.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/features/generated/library_screens.hpp"
#include "velunor/features/lists/list_messages.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/one_of.hpp"

// What happens to the dictionary pane (its inputs) and what it asks for (its
// effects and the calls it makes on the server). Every answer carries the
// generation or sheet id it was asked under, so that a late answer to
// superseded work is recognised. Debug forms never show what the user typed
// or stored: search texts, phrases and entries print "[REDACTED]".
namespace velunor::features::dictionary {

using Entry = protocol::generated::DictionaryEntry;
using EntryId = protocol::generated::DictionaryEntryId;
using Phrase = protocol::generated::DictionaryPhrase;
using client::dictionary::DictionaryListing;
using client::dictionary::DictionaryMatch;
using client::error::ClientError;

using lists::Answer;

// Why a lookup was made.
enum class LookupReason : std::uint8_t { DuplicateOnCreate, UnknownOutcome, DuplicateOnRename };

std::ostream& operator<<(std::ostream& out, LookupReason reason);

struct DictionaryCall {
  using List = lists::ListCall;
  using Count = lists::CountCall;
  // `text` is the sheet's text as typed; `phrase` its validated form.
  struct Create {
    std::string text;
    Phrase phrase;
    std::uint64_t sheet = 0;
    friend bool operator==(const Create&, const Create&) = default;
  };
  struct Rename {
    Entry entry;
    std::string text;
    Phrase phrase;
    std::uint64_t sheet = 0;
    friend bool operator==(const Rename&, const Rename&) = default;
  };
  struct Lookup {
    Phrase phrase;
    std::optional<EntryId> excluded;
    std::uint64_t sheet = 0;
    LookupReason reason = LookupReason::DuplicateOnCreate;
    friend bool operator==(const Lookup&, const Lookup&) = default;
  };
  struct Delete {
    Entry entry;
    friend bool operator==(const Delete&, const Delete&) = default;
  };
  std::variant<List, Count, Create, Rename, Lookup, Delete> value;
  friend bool operator==(const DictionaryCall&, const DictionaryCall&) = default;
};

using DictionaryEffect = lists::ListEffect<DictionaryCall>;

struct DictionaryInput {
  struct Intent {
    generated::DictionaryIntent intent;
  };
  using SignOut = lists::SignOut;
  using SearchSettled = lists::SearchSettled;
  using Listed = lists::Listed<DictionaryListing>;
  using CountRead = lists::CountRead;
  struct Created {
    Phrase phrase;
    Answer<Entry> result;
    std::uint64_t sheet = 0;
  };
  struct Renamed {
    Entry entry;
    Phrase phrase;
    Answer<Entry> result;
    std::uint64_t sheet = 0;
  };
  struct LookedUp {
    Answer<DictionaryMatch> result;
    std::uint64_t sheet = 0;
    LookupReason reason = LookupReason::DuplicateOnCreate;
  };
  struct Deleted {
    Entry entry;
    Answer<void> result;
  };
  velunor::protocol::OneOf<Intent, SignOut, SearchSettled, Listed, CountRead, Created, Renamed, LookedUp, Deleted>
      value;
};

std::ostream& operator<<(std::ostream& out, const DictionaryCall& call);
std::ostream& operator<<(std::ostream& out, const DictionaryEffect& effect);
std::ostream& operator<<(std::ostream& out, const DictionaryInput& input);

}  // namespace velunor::features::dictionary

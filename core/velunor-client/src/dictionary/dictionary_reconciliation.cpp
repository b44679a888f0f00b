#include "velunor/client/dictionary/dictionary_reconciliation.hpp"

#include <utility>

#include "dictionary/listing_support.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::client::dictionary {

std::ostream& operator<<(std::ostream& out, const DictionaryMatch& match) {
  switch (match.kind) {
    case DictionaryMatch::Kind::Absent:
      return out << "Absent";
    case DictionaryMatch::Kind::Same:
      return out << "Same(" << *match.entry << ")";
    case DictionaryMatch::Kind::Differs:
      return out << "Differs(" << *match.entry << ")";
  }
  return out << "Absent";
}

DictionaryReconciliation DictionaryReconciliation::make(protocol::runtime::NativeText phrase) {
  auto normalized = protocol::text::normalize_phrase(phrase.text());
  auto search = listing::search_for(phrase);
  return DictionaryReconciliation{std::move(phrase), std::move(normalized), std::move(search)};
}

DictionaryMatch DictionaryReconciliation::match_entry(const protocol::generated::DictionaryEntry& entry) const {
  const auto kind = entry.phrase().value() == phrase ? DictionaryMatch::Kind::Same : DictionaryMatch::Kind::Differs;
  return DictionaryMatch{kind, entry};
}

}  // namespace velunor::client::dictionary

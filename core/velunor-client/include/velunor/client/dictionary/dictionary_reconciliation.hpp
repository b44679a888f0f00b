#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::dictionary {

// Whether a phrase typed on this device is already in the dictionary.
struct DictionaryMatch {
  enum class Kind : std::uint8_t {
    // No entry has the phrase's normalised form.
    Absent,
    // An entry has the normalised form and exactly the phrase's spelling.
    Same,
    // An entry has the normalised form, spelled differently.
    Differs,
  };
  Kind kind = Kind::Absent;
  // The entry found; none when Absent.
  std::optional<protocol::generated::DictionaryEntry> entry;

  friend bool operator==(const DictionaryMatch&, const DictionaryMatch&) = default;
  friend std::ostream& operator<<(std::ostream& out, const DictionaryMatch& match);
};

// One local phrase prepared for comparison with the server's entries.
struct DictionaryReconciliation {
  // The phrase as typed.
  protocol::runtime::NativeText phrase;
  // Its phrase normal form (UTF-8), which a matching entry's normalised form
  // equals byte for byte.
  std::string normalized;
  // The phrase itself when a listing query can carry it (at most 64 UTF-16
  // code units); none otherwise.
  std::optional<protocol::runtime::NativeText> search;

  static DictionaryReconciliation make(protocol::runtime::NativeText phrase);

  // Same when the entry (whose normalised form matched) is spelled exactly
  // like the phrase; Differs otherwise.
  DictionaryMatch match_entry(const protocol::generated::DictionaryEntry& entry) const;
};

}  // namespace velunor::client::dictionary

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "velunor/client/dictionary/text_refusal.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::snippets {

using dictionary::TextRefusal;

// Why a snippet the user typed cannot be saved.
struct SnippetRefusal {
  enum class Kind : std::uint8_t {
    // The trigger is refused; `text` says why (TooLong carries 64).
    Trigger,
    // The trigger has no letter and no digit.
    TriggerWithoutLetterOrDigit,
    // The expansion is refused; `text` says why (TooLong carries 4000).
    Expansion,
  };
  Kind kind = Kind::Trigger;
  // Set for Trigger and Expansion.
  std::optional<TextRefusal> text;

  static SnippetRefusal trigger(TextRefusal refusal) { return {Kind::Trigger, refusal}; }
  static SnippetRefusal without_letter_or_digit() { return {Kind::TriggerWithoutLetterOrDigit, std::nullopt}; }
  static SnippetRefusal expansion(TextRefusal refusal) { return {Kind::Expansion, refusal}; }

  friend bool operator==(const SnippetRefusal&, const SnippetRefusal&) = default;
  // Trigger(Empty), TriggerWithoutLetterOrDigit, Expansion(TooLong(4000))
  friend std::ostream& operator<<(std::ostream& out, const SnippetRefusal& refusal);
};

// A checked trigger and expansion, ready to send.
using CheckedSnippet = std::pair<protocol::generated::SnippetTrigger, protocol::generated::SnippetExpansion>;

// How an edit differs from the stored snippet.
struct SnippetChanges {
  bool trigger = false;
  bool expansion = false;

  friend bool operator==(const SnippetChanges&, const SnippetChanges&) = default;
};

// The expansion's length as the user sees it, against its limit.
struct ExpansionCount {
  std::int64_t count = 0;
  std::int64_t limit = 0;

  friend bool operator==(const ExpansionCount&, const ExpansionCount&) = default;
};

// The rules for what the user types on the snippets screen. Lengths of
// trigger and expansion are Unicode scalar values; only the search text
// counts UTF-16 code units. Texts are UTF-8 as typed. Pure.
struct SnippetInput {
  static constexpr std::uint64_t kTriggerLimit = 64;
  static constexpr std::uint64_t kExpansionLimit = 4000;

  // The trimmed trigger and the expansion in canonical form, or the first
  // refusal: the trigger is checked first and a refused trigger stops there.
  static std::expected<CheckedSnippet, SnippetRefusal> check(std::string_view trigger, std::string_view expansion);
  // The expansion's scalar count in canonical form, and 4000.
  static ExpansionCount count(std::string_view expansion);
  // None for a blank text; otherwise the text as typed when a listing query
  // can carry it, else TooLong(64).
  static std::expected<std::optional<protocol::runtime::NativeText>, TextRefusal> search(std::string_view typed);
  // Which of the checked texts differ from the stored snippet's, byte for byte.
  static SnippetChanges changes(const CheckedSnippet& checked, const protocol::generated::Snippet& stored);
  // The server's ValidationFailed at "trigger" or "expansion" as a refusal of
  // that field; none for anything else.
  static std::optional<SnippetRefusal> refusal(const protocol::generated::ApiError& error);
};

// The form in which an expansion is checked and stored: every carriage
// return and line feed pair, then every other carriage return, made one line
// feed; then trimmed.
std::string canonical_expansion(std::string_view expansion);

}  // namespace velunor::client::snippets

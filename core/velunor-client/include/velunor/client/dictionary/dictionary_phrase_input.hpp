#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "velunor/client/dictionary/text_refusal.hpp"
#include "velunor/protocol/generated/api_error.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::dictionary {

// The rules for what the user types on the dictionary screen. Texts are
// UTF-8 as typed. Pure.
struct DictionaryPhraseInput {
  // The longest phrase, in Unicode scalar values.
  static constexpr std::uint64_t kPhraseLimit = 64;

  // The trimmed phrase, or why the phrase's own rules refuse it.
  static std::expected<protocol::generated::DictionaryPhrase, TextRefusal> phrase(std::string_view typed);
  // None for a blank text; otherwise the text as typed (not trimmed) when a
  // listing query can carry it, else TooLong(64).
  static std::expected<std::optional<protocol::runtime::NativeText>, TextRefusal> search(std::string_view typed);
  // The server's ValidationFailed at exactly "phrase" as a refusal of the
  // phrase; none for anything else.
  static std::optional<TextRefusal> refusal(const protocol::generated::ApiError& error);
  // Whether the edited text may be saved: not blank, and, when a phrase is
  // stored, different from it once trimmed.
  static bool savable(std::string_view edited, const std::optional<protocol::generated::DictionaryPhrase>& stored);
};

}  // namespace velunor::client::dictionary

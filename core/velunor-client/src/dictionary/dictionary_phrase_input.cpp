#include "velunor/client/dictionary/dictionary_phrase_input.hpp"

#include <string>

#include "dictionary/listing_support.hpp"
#include "velunor/protocol/feedback/canonical_text_feedback.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::dictionary {

namespace generated = protocol::generated;
using protocol::feedback::CanonicalTextFeedback;

std::expected<generated::DictionaryPhrase, TextRefusal> DictionaryPhraseInput::phrase(std::string_view typed) {
  const std::string trimmed = protocol::text::trimmed(typed);
  const auto feedback = protocol::feedback::dictionary(trimmed, protocol::text::is_well_formed_utf8(trimmed));
  if (!feedback) return std::unexpected(TextRefusal::invalid());
  if (*feedback) {
    switch (**feedback) {
      case CanonicalTextFeedback::TrimmedNonEmpty:
        return std::unexpected(TextRefusal::empty());
      case CanonicalTextFeedback::NoControls:
        return std::unexpected(TextRefusal::control_characters());
      case CanonicalTextFeedback::ScalarMax:
        return std::unexpected(TextRefusal::too_long(kPhraseLimit));
      default:
        return std::unexpected(TextRefusal::invalid());
    }
  }
  auto made = generated::DictionaryPhrase::make(protocol::runtime::NativeText::from_text(trimmed));
  if (!made) return std::unexpected(TextRefusal::invalid());
  return std::move(*made);
}

std::expected<std::optional<protocol::runtime::NativeText>, TextRefusal> DictionaryPhraseInput::search(
    std::string_view typed) {
  return listing::typed_search<generated::DictionaryListQuery>(typed);
}

std::optional<TextRefusal> DictionaryPhraseInput::refusal(const generated::ApiError& error) {
  return refusal_at(error, "phrase", kPhraseLimit);
}

bool DictionaryPhraseInput::savable(std::string_view edited, const std::optional<generated::DictionaryPhrase>& stored) {
  const std::string trimmed = protocol::text::trimmed(edited);
  if (trimmed.empty()) return false;
  if (!stored) return true;
  return trimmed != stored->text();
}

}  // namespace velunor::client::dictionary

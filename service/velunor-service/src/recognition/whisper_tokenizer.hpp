#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velunor::service::recognition {

// A speech model's tokenizer as its own files give it: the byte-level BPE
// vocabulary (vocab.json, each token's bytes written as printable
// characters), the merge ranks (merges.txt) and the special tokens by name
// (added_tokens.json).
class WhisperTokenizer {
 public:
  static std::expected<WhisperTokenizer, std::string> load(const std::filesystem::path& folder);
  // The same from the files' texts.
  static std::expected<WhisperTokenizer, std::string> from_texts(std::string_view vocabulary, std::string_view merges,
                                                                 std::string_view added_tokens);

  // A special token's id by its name ("<|endoftext|>", "<|en|>").
  std::optional<std::int32_t> special(std::string_view name) const;
  bool is_special(std::int32_t id) const;
  // The text of the tokens, special ones left out.
  std::string decode(std::span<const std::int32_t> ids) const;
  // The tokens of a text: the text split as the model's tokenizer splits
  // it (contractions, runs of letters, of digits, of other signs, each with
  // the space before it), each piece merged by rank.
  std::vector<std::int32_t> encode(std::string_view text) const;

 private:
  std::vector<std::string> bytes_of_;                    // by id: the token's bytes
  std::unordered_map<std::string, std::int32_t> id_of_;  // by the token's printable form
  std::map<std::pair<std::string, std::string>, int> ranks_;
  std::map<std::string, std::int32_t, std::less<>> specials_;
  std::vector<bool> special_;
};

}  // namespace velunor::service::recognition

#pragma once

// Request bodies a fuzzer would send: valid seeds and corpus entries changed
// byte by byte (a byte replaced, a dictionary token put in, a range cut out
// or doubled, the end cut off), member by member (a value replaced by one
// of another type or size, a member dropped or one added), or spliced
// together. Deterministic for a seed.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/scanner.hpp"

namespace velunor::service::testing {

class RequestMutator {
 public:
  RequestMutator(std::uint64_t seed, std::vector<std::string> tokens, std::vector<std::string> corpus)
      : random_(seed), tokens_(std::move(tokens)), corpus_(std::move(corpus)) {
    if (tokens_.empty()) tokens_.push_back("{");
    if (corpus_.empty()) corpus_.push_back("{}");
  }

  // The tokens of a libFuzzer dictionary: one quoted text a line, with
  // \\, \" and \xNN escapes; comments and other lines are skipped.
  static std::vector<std::string> dictionary(const std::filesystem::path& file) {
    std::vector<std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      const auto open = line.find('"');
      const auto close = line.rfind('"');
      if (line.starts_with("#") || open == std::string::npos || close <= open) continue;
      std::string token;
      for (std::size_t i = open + 1; i < close; ++i) {
        if (line[i] != '\\' || i + 1 >= close) {
          token.push_back(line[i]);
        } else if (line[i + 1] == 'x' && i + 3 < close) {
          token.push_back(static_cast<char>(std::stoi(line.substr(i + 2, 2), nullptr, 16)));
          i += 3;
        } else {
          token.push_back(line[++i]);
        }
      }
      out.push_back(std::move(token));
    }
    return out;
  }

  // Every file of the folders, as a corpus.
  static std::vector<std::string> corpus_of(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> out;
    for (const auto& folder : folders) {
      std::error_code ignored;
      for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
    return out;
  }

  std::string body(const std::vector<std::string>& seeds) {
    const std::string& seed = seeds.empty() ? pick(corpus_) : pick(seeds);
    switch (below(10)) {
      case 0:
        return seed;
      case 1:
        return bytes_changed(pick(corpus_));
      case 2:
        return spliced(seed, pick(corpus_));
      case 3:
      case 4:
      case 5:
        return members_changed(seed);
      default:
        return bytes_changed(seed);
    }
  }

  // Any of `choices`; the random source is the mutator's.
  template <class T>
  const T& pick(const std::vector<T>& choices) {
    return choices[below(choices.size())];
  }
  std::size_t below(std::size_t n) {
    return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
  }

 private:
  std::string bytes_changed(std::string text) {
    for (std::size_t n = 1 + below(4); n > 0; --n) {
      const std::size_t at = below(text.size() + 1);
      switch (below(5)) {
        case 0:
          if (!text.empty()) text[std::min(at, text.size() - 1)] = static_cast<char>(below(256));
          break;
        case 1:
          text.insert(at, pick(tokens_));
          break;
        case 2:
          text.erase(at, below(16));
          break;
        case 3:
          text.insert(at, text.substr(at, below(32)));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    return text;
  }

  std::string spliced(const std::string& first, const std::string& second) {
    return first.substr(0, below(first.size() + 1)) + second.substr(below(second.size() + 1));
  }

  protocol::json::JsonValue odd_value() {
    using protocol::json::JsonValue;
    switch (below(12)) {
      case 0:
        return JsonValue::null();
      case 1:
        return JsonValue::boolean(below(2) == 1);
      case 2:
        return JsonValue::integer(-1);
      case 3:
        return JsonValue::integer(INT64_MAX);
      case 4:
        return JsonValue::string("");
      case 5:
        return JsonValue::string(std::string(1 + below(70'000), 'x'));
      case 6:
        return JsonValue::string("\xed\xa0\x80");
      case 7:
        return JsonValue::array();
      case 8:
        return JsonValue::ordered({});
      case 9:
        return JsonValue::string("00000000-0000-4000-8000-000000000000");
      default: {
        auto parsed = protocol::json::scanner::parse(pick(corpus_));
        return parsed ? std::move(*parsed) : JsonValue::null();
      }
    }
  }

  // A value somewhere inside `value` changed, dropped or given a sibling.
  void change_inside(protocol::json::JsonValue& value, int depth) {
    if (auto* members = value.if_object(); members != nullptr && !members->empty() && depth < 6) {
      const std::size_t at = below(members->size());
      switch (below(4)) {
        case 0:
          members->erase(members->begin() + static_cast<std::ptrdiff_t>(at));
          return;
        case 1:
          members->push_back(protocol::json::JsonEntry::make(pick(tokens_), odd_value()));
          return;
        case 2:
          (*members)[at].value = odd_value();
          return;
        default:
          change_inside((*members)[at].value, depth + 1);
          return;
      }
    }
    if (auto* items = value.if_array(); items != nullptr && !items->empty() && depth < 6) {
      auto& item = (*items)[below(items->size())];
      switch (below(3)) {
        case 0:
          items->push_back(item);
          return;
        case 1:
          item = odd_value();
          return;
        default:
          change_inside(item, depth + 1);
          return;
      }
    }
    value = odd_value();
  }

  std::string members_changed(const std::string& seed) {
    auto value = protocol::json::scanner::parse(seed);
    if (!value) return bytes_changed(seed);
    for (std::size_t n = 1 + below(3); n > 0; --n) change_inside(*value, 0);
    return protocol::json::canonical::serialize(*value);
  }

  std::mt19937_64 random_;
  std::vector<std::string> tokens_;
  std::vector<std::string> corpus_;
};

}  // namespace velunor::service::testing

#pragma once

#include <optional>
#include <utility>

#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::dictionary {

// Which part of the dictionary to list: all of it, or the entries matching a
// search text (sent as "q").
struct DictionarySearch {
  // The search text; none lists everything.
  std::optional<protocol::runtime::NativeText> matching;

  static DictionarySearch all() { return {}; }
  static DictionarySearch with(protocol::runtime::NativeText text) { return {std::move(text)}; }

  friend bool operator==(const DictionarySearch&, const DictionarySearch&) = default;
};

}  // namespace velunor::client::dictionary

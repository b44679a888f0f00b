#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "velunor/protocol/json/value.hpp"

namespace velunor::protocol::json::detail {

// The head of a chunk of blocks that the scanner hands out: how many of its
// blocks are still alive, plus a bias while the scanner may still add more.
// Each block is preceded by its chunk's address.
struct PoolChunk {
  std::atomic<std::size_t> live;
};

inline constexpr std::size_t pool_block_header = sizeof(PoolChunk*);

struct PooledParts {
  // Gives an empty string `count` units in a pooled block.
  static void adopt(JsonString& string, char16_t* units, std::size_t count) noexcept {
    string.set_heap(units, count, JsonString::pooled);
  }
  // Gives an empty list a pooled block with room for `capacity` items.
  template <class T>
  static void adopt(JsonList<T>& list, T* block, std::size_t capacity) noexcept {
    list.data_ = block;
    list.capacity_ = static_cast<std::uint32_t>(capacity) | JsonList<T>::pooled;
  }
};

}  // namespace velunor::protocol::json::detail

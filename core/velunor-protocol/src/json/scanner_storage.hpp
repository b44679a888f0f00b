#pragma once

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/pool.hpp"
#include "text/utf8.hpp"
#include "velunor/protocol/json/scanner.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// What the scanner keeps while it reads a document: the code units of its
// strings, the keys of its objects, the values it has built, and the
// scratch a thread keeps from one document to the next.
namespace velunor::protocol::json::scanner::storage {

inline bool is_digit(std::uint8_t c) noexcept { return c >= '0' && c <= '9'; }

inline int hex_value(std::uint8_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies `count` units, or bytes known to be ASCII widened to units. Keys
// and runs are mostly short, where a call to copy costs more than the copy:
// short counts take two fixed-size moves that overlap in the middle, and
// nothing is read or written outside the `count` units.
inline void copy_units(char16_t* out, const char16_t* units, std::size_t count) noexcept {
  if (count >= 4 && count <= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, units, 8);
    std::memcpy(&last, units + count - 4, 8);
    std::memcpy(out, &first, 8);
    std::memcpy(out + count - 4, &last, 8);
  } else if (count >= 2 && count < 4) {
    std::uint32_t first, last;
    std::memcpy(&first, units, 4);
    std::memcpy(&last, units + count - 2, 4);
    std::memcpy(out, &first, 4);
    std::memcpy(out + count - 2, &last, 4);
  } else if (count == 1) {
    out[0] = units[0];
  } else if (count > 8) {
    std::memcpy(out, units, count * sizeof(char16_t));
  }
}

inline void copy_units(char16_t* out, const std::uint8_t* bytes, std::size_t count) noexcept {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // Eight bytes widened to eight units.
  auto widen_eight = [zero](char16_t* to, const std::uint8_t* from) {
    const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(eight, zero));
  };
  if (count >= 8) {
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) widen_eight(out + k, bytes + k);
    if (k < count) widen_eight(out + count - 8, bytes + count - 8);
    return;
  }
  if (count >= 4) {
    // Four bytes widened to four units, twice.
    auto widen_four = [zero](char16_t* to, const std::uint8_t* from) {
      std::uint32_t four;
      std::memcpy(&four, from, 4);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero));
    };
    widen_four(out, bytes);
    widen_four(out + count - 4, bytes + count - 4);
    return;
  }
#endif
  for (std::size_t k = 0; k < count; ++k) out[k] = bytes[k];
}

// Appends units (or bytes known to be ASCII, as units) in one step.
template <class String, class Unit>
inline void append_units(String& out, const Unit* units, std::size_t count) {
  const std::size_t old = out.size();
  // The size is returned from the request, not from the callback's argument:
  // libstdc++ 12 passes the grown capacity there.
  out.resize_and_overwrite(old + count, [&](char16_t* data, std::size_t) {
    copy_units(data + old, units, count);
    return old + count;
  });
}

// Units gathered while scanning: std::u16string's own growth is out of
// line, and appending a short key or run to it cost more than the copy.
class UnitBuffer {
 public:
  UnitBuffer() noexcept = default;
  UnitBuffer(const UnitBuffer&) = delete;
  UnitBuffer& operator=(const UnitBuffer&) = delete;
  ~UnitBuffer() { ::operator delete(data_); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }
  const char16_t* data() const noexcept { return data_; }
  void clear() noexcept { size_ = 0; }
  void swap(UnitBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  // Room for `count` more units at the end, which the caller then writes.
  char16_t* extend(std::size_t count) {
    if (capacity_ - size_ < count) grow(count);
    char16_t* at = data_ + size_;
    size_ += count;
    return at;
  }
  void push_back(char16_t unit) { *extend(1) = unit; }
  // A code point as one or two units.
  void push_code_point(char32_t c) {
    if (c >= 0x10000) {
      c -= 0x10000;
      char16_t* at = extend(2);
      at[0] = static_cast<char16_t>(0xD800 + (c >> 10));
      at[1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      push_back(static_cast<char16_t>(c));
    }
  }

 private:
  [[gnu::noinline]] void grow(std::size_t count) {
    std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
    while (capacity - size_ < count) capacity *= 2;
    auto* data = static_cast<char16_t*>(::operator new(capacity * sizeof(char16_t)));
    if (size_ > 0) std::memcpy(data, data_, size_ * sizeof(char16_t));
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
  }

  char16_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

template <class Unit>
inline void append_units(UnitBuffer& out, const Unit* units, std::size_t count) {
  copy_units(out.extend(count), units, count);
}

// Where the key of one member of the object being scanned lies in its
// depth's key units.
struct KeySlice {
  std::size_t offset;
  std::size_t length;
};

// The keys of an object being scanned: their units one after another, and
// each member's slice of them. The units become the members' keys only when
// the object closes, each built once in its final place.
struct PendingKeys {
  UnitBuffer units;
  std::vector<KeySlice> slices;

  std::u16string_view key(std::size_t member) const noexcept {
    return {units.data() + slices[member].offset, slices[member].length};
  }
};

// The keys of one large object, as an open-addressing table of member
// numbers with a part of each key's hash, so that a probe rarely reads a key.
// Each member's whole hash is kept too, so that growing the table re-adds
// the members without reading or hashing their keys again.
class KeyTable {
 public:
  // Fills the table with the first `count` keys.
  void reset(const PendingKeys& keys, std::size_t count) {
    hashes_.clear();
    for (std::size_t i = 0; i < count; ++i) hashes_.push_back(hash(keys.key(i)));
    if (count > peak_) peak_ = count;
    std::size_t capacity = 64;
    while (capacity < count * 4) capacity *= 2;
    rebuild(capacity);
  }

  // True when a member before the one being added has this key (whose hash
  // is `h`).
  bool contains(const PendingKeys& keys, std::u16string_view key, std::uint64_t h) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t slot = static_cast<std::size_t>(h) & mask;; slot = (slot + 1) & mask) {
      const Slot entry = slots_[slot];
      if (entry.member == 0) return false;
      if (entry.tag == tag && keys.key(entry.member - 1) == key) return true;
    }
  }

  // Counts the table's memory into `kept`, or frees it: as for the scan's
  // lists, it is kept within `budget`, and beyond it (up to `ceiling`) while
  // the document's largest object filled at least half of it. True when the
  // table still holds memory.
  bool release_if(std::size_t& kept, std::size_t budget, std::size_t ceiling) noexcept {
    const std::size_t bytes = slots_.capacity() * sizeof(Slot) + hashes_.capacity() * sizeof(std::uint64_t);
    const bool in_budget = kept + bytes <= budget;
    const bool still_needed = peak_ * 2 >= hashes_.capacity() && kept + bytes <= ceiling;
    peak_ = 0;
    if (!in_budget && !still_needed) {
      std::vector<Slot>().swap(slots_);
      std::vector<std::uint64_t>().swap(hashes_);
      return false;
    }
    kept += bytes;
    return bytes > 0;
  }

  // Adds the next member (whose key, of hash `h`, is not in the table yet).
  void insert(std::uint64_t h) {
    hashes_.push_back(h);
    if (hashes_.size() > peak_) peak_ = hashes_.size();
    if (hashes_.size() * 2 > slots_.size()) {
      rebuild(slots_.size() * 4);
    } else {
      place(hashes_.size() - 1, h);
    }
  }

  // A 64-bit hash of the units (FNV-1a over whole units, then mixed so
  // that both halves depend on every unit).
  static std::uint64_t hash(std::u16string_view key) noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (const char16_t unit : key) h = (h ^ unit) * 1099511628211ull;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    return h ^ (h >> 32);
  }

 private:
  struct Slot {
    std::uint32_t member = 0;  // member number + 1; 0 when free
    std::uint32_t tag = 0;     // the high half of the key's hash
  };

  // Empties the table at `capacity` slots (a power of two) and adds every
  // member whose hash is kept.
  void rebuild(std::size_t capacity) {
    slots_.assign(capacity, Slot{});
    for (std::size_t i = 0; i < hashes_.size(); ++i) place(i, hashes_[i]);
  }

  void place(std::size_t index, std::uint64_t h) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = static_cast<std::size_t>(h) & mask;
    while (slots_[slot].member != 0) slot = (slot + 1) & mask;
    slots_[slot] = Slot{static_cast<std::uint32_t>(index + 1), static_cast<std::uint32_t>(h >> 32)};
  }

  std::vector<Slot> slots_;
  std::vector<std::uint64_t> hashes_;  // each member's, in member order
  std::size_t peak_ = 0;               // the most members held since the last release
};

// The unit that each one-letter escape stands for (0: not such an escape).
constexpr std::array<char16_t, 128> simple_escapes = [] {
  std::array<char16_t, 128> table{};
  table['"'] = u'"';
  table['/'] = u'/';
  table['\\'] = u'\\';
  table['b'] = u'\b';
  table['f'] = u'\f';
  table['n'] = u'\n';
  table['r'] = u'\r';
  table['t'] = u'\t';
  return table;
}();

// The blocks of one document's strings and lists, handed out from shared
// chunks rather than asked of the heap one by one: a tree's blocks are many
// and small, and allocating and freeing each was most of the cost of
// building and ending a large tree. Each chunk counts its live blocks and is
// freed with the last of them, wherever the values that hold them went (a
// value moved out of the tree keeps its chunk alive; an unused block's room
// is not reused).
class Pool {
 public:
  // The first chunk is sized for the tree of a document of `input_bytes`.
  explicit Pool(std::size_t input_bytes) noexcept
      : next_chunk_(input_bytes * 3 < min_chunk   ? min_chunk
                    : input_bytes * 3 > max_chunk ? max_chunk
                                                  : input_bytes * 3) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() { retire(); }

  // Room for `bytes` (aligned for any JSON item), or null for a block too
  // large to share a chunk, which its owner then takes from the heap alone.
  void* allocate(std::size_t bytes) {
    const std::size_t need = detail::pool_block_header + ((bytes + 7) & ~std::size_t{7});
    if (need > left_) {
      if (need > max_block) return nullptr;
      start_chunk(need);
    }
    unsigned char* block = cursor_;
    std::memcpy(block, &chunk_, sizeof chunk_);
    cursor_ += need;
    left_ -= need;
    ++blocks_;
    return block + detail::pool_block_header;
  }

  // A string of these units (inline when short enough).
  template <class Unit>
  JsonString string(const Unit* units, std::size_t count) {
    JsonString out;
    if (count <= JsonString::inline_capacity) {
      append_units(out, units, count);
    } else if (void* block = allocate(count * sizeof(char16_t))) {
      copy_units(static_cast<char16_t*>(block), units, count);
      detail::PooledParts::adopt(out, static_cast<char16_t*>(block), count);
    } else {
      append_units(out, units, count);
    }
    return out;
  }

  // Gives an empty list room for exactly `count` items.
  template <class T>
  void reserve(JsonList<T>& list, std::size_t count) {
    if (count == 0) return;
    if (void* block = allocate(count * sizeof(T))) {
      detail::PooledParts::adopt(list, static_cast<T*>(block), count);
    } else {
      list.reserve(count);
    }
  }

 private:
  static constexpr std::size_t min_chunk = 1 << 10;
  static constexpr std::size_t max_chunk = 256 << 10;
  static constexpr std::size_t max_block = 64 << 10;
  // Larger than any count of blocks one chunk can hold.
  static constexpr std::size_t bias = std::size_t{1} << 40;

  void start_chunk(std::size_t need) {
    retire();
    const std::size_t size =
        next_chunk_ > need + sizeof(detail::PoolChunk) ? next_chunk_ : need + sizeof(detail::PoolChunk);
    void* memory = ::operator new(size);
    chunk_ = ::new (memory) detail::PoolChunk{bias};
    cursor_ = static_cast<unsigned char*>(memory) + sizeof(detail::PoolChunk);
    left_ = size - sizeof(detail::PoolChunk);
    blocks_ = 0;
    next_chunk_ = next_chunk_ * 2 > max_chunk ? max_chunk : next_chunk_ * 2;
  }

  // Takes the bias off the current chunk: from now on its blocks alone keep it.
  void retire() noexcept {
    if (chunk_ == nullptr) return;
    const std::size_t unused = bias - blocks_;
    if (chunk_->live.fetch_sub(unused, std::memory_order_acq_rel) == unused) {
      chunk_->~PoolChunk();
      ::operator delete(chunk_);
    }
    chunk_ = nullptr;
    left_ = 0;
  }

  detail::PoolChunk* chunk_ = nullptr;
  unsigned char* cursor_ = nullptr;
  std::size_t left_ = 0;
  std::size_t blocks_ = 0;
  std::size_t next_chunk_;
};

// The values scanned so far at one depth. Unlike a vector, it moves its
// values out and ends each one in the same pass, and then is empty without
// reading them again: for the lists of a large document that read would be
// one more trip through memory.
class ValueList {
 public:
  ValueList() noexcept = default;
  ValueList(const ValueList&) = delete;
  ValueList& operator=(const ValueList&) = delete;
  ~ValueList() {
    clear();
    ::operator delete(data_);
  }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_; }

  template <class... Args>
  JsonValue& emplace_back(Args&&... args) {
    if (size_ == capacity_) grow();
    JsonValue* value = std::construct_at(data_ + size_, std::forward<Args>(args)...);
    ++size_;
    return *value;
  }

  JsonValue& front() noexcept { return data_[0]; }

  // Calls take(index, value) with each value as an rvalue, ending each right
  // after; the list is then empty.
  template <class Take>
  void move_each(Take&& take) {
    // Should take throw (memory), the values not yet taken are ended too.
    struct Rest {
      ValueList& list;
      std::size_t next = 0;
      ~Rest() {
        std::destroy(list.data_ + next, list.data_ + list.size_);
        list.size_ = 0;
      }
    } rest{*this};
    for (; rest.next < size_; ++rest.next) {
      take(rest.next, std::move(data_[rest.next]));
      std::destroy_at(data_ + rest.next);
    }
  }

  // Moves the values into `out` (empty), sized exactly; the list is then empty.
  void move_into(JsonArray& out, Pool& pool) {
    pool.reserve(out, size_);
    move_each([&out](std::size_t, JsonValue&& value) { out.emplace_back(std::move(value)); });
  }

  void clear() noexcept {
    std::destroy(data_, data_ + size_);
    size_ = 0;
  }

  // Gives the memory back (the list is empty).
  void free_memory() noexcept {
    clear();
    ::operator delete(data_);
    data_ = nullptr;
    capacity_ = 0;
  }

 private:
  void grow() {
    const std::size_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
    auto* data = static_cast<JsonValue*>(::operator new(capacity * sizeof(JsonValue)));
    std::uninitialized_move(data_, data_ + size_, data);
    std::destroy(data_, data_ + size_);
    ::operator delete(data_);
    data_ = data;
    capacity_ = capacity;
  }

  JsonValue* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Objects up to this many members check repeated keys by a linear scan; larger
// ones switch to a KeyTable.
constexpr std::size_t linear_key_limit = 16;

// The lists in which each depth collects the elements of the array or the
// member values and keys of the object open there, and its key table. Kept
// per thread between documents so that scanning does not grow them anew each
// time.
struct Scratch {
  std::vector<ValueList> values = std::vector<ValueList>(max_depth);
  std::vector<PendingKeys> keys = std::vector<PendingKeys>(max_depth);
  std::vector<KeyTable> key_tables = std::vector<KeyTable>(max_depth);
  // The units of a string value with escapes or non-ASCII bytes, gathered
  // here first so that the value is then built once at its final size.
  UnitBuffer string_units;
  // The most values, keys and key units each depth held in the current document.
  std::array<std::size_t, max_depth> values_used{};
  std::array<std::size_t, max_depth> slices_used{};
  std::array<std::size_t, max_depth> units_used{};
  // The depths below which a list may hold memory: those reached by this
  // document or kept from an earlier one. Deeper lists are empty and hold
  // nothing, so releasing them is skipped (small documents are scanned by
  // the thousand, and most are shallow).
  std::size_t depths_held = 0;
  bool in_use = false;

  void reach(std::size_t depth) noexcept {
    if (depth > depths_held) depths_held = depth;
  }

  // Empties the lists a failed scan left behind and decides which memory the
  // next document starts with: every list up to a fixed budget per thread,
  // shallow depths first, and beyond it (up to a ceiling) the lists this
  // document filled at least half of. Memory given back and taken again for
  // each large document costs the system's page faults on every byte of it;
  // a run of large documents (queue files, libraries) instead reuses the
  // lists of the one before, and one small document after them gives the
  // memory back.
  void release() noexcept {
    constexpr std::size_t budget_bytes = std::size_t{1} << 20;
    constexpr std::size_t ceiling_bytes = std::size_t{64} << 20;
    std::size_t kept = 0;
    auto keep_or_free = [&kept](auto& list, std::size_t& used, std::size_t slot_bytes) {
      list.clear();
      const std::size_t bytes = list.capacity() * slot_bytes;
      const bool in_budget = kept + bytes <= budget_bytes;
      const bool still_needed = used * 2 >= list.capacity() && kept + bytes <= ceiling_bytes;
      used = 0;
      if (in_budget || still_needed) {
        kept += bytes;
      } else if constexpr (std::is_same_v<std::remove_reference_t<decltype(list)>, ValueList>) {
        list.free_memory();
      } else {
        std::remove_reference_t<decltype(list)>().swap(list);
      }
    };
    std::size_t held = 0;
    for (std::size_t depth = 0; depth < depths_held; ++depth) {
      keep_or_free(values[depth], values_used[depth], sizeof(JsonValue));
      keep_or_free(keys[depth].slices, slices_used[depth], sizeof(KeySlice));
      keep_or_free(keys[depth].units, units_used[depth], sizeof(char16_t));
      if (key_tables[depth].release_if(kept, budget_bytes, ceiling_bytes) || values[depth].capacity() > 0 ||
          keys[depth].slices.capacity() > 0 || keys[depth].units.capacity() > 0) {
        held = depth + 1;
      }
    }
    depths_held = held;
    string_units.clear();
    if (string_units.capacity() * sizeof(char16_t) > budget_bytes) UnitBuffer().swap(string_units);
    in_use = false;
  }
};

}  // namespace velunor::protocol::json::scanner::storage

#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace velunor::protocol::json {

// Appends text to a std::string through a raw cursor: the string is opened
// to its full capacity while writing (without filling it) and cut to the
// written length at the end, so that small pieces (a comma, a number) cost a
// bounds check and a store rather than a call into std::string.
class TextSink {
 public:
  explicit TextSink(std::string& out) : out_(out), length_(out.size()) { open_to(out_.capacity()); }
  ~TextSink() { out_.resize(length_); }
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // Room for at least n more bytes; write there, then commit the end.
  char* reserve(std::size_t n) {
    if (out_.size() - length_ < n) grow(n);
    return out_.data() + length_;
  }
  void commit(const char* end) noexcept { length_ = static_cast<std::size_t>(end - out_.data()); }

  void put(char c) {
    *reserve(1) = c;
    ++length_;
  }
  void append(std::string_view text) {
    std::memcpy(reserve(text.size()), text.data(), text.size());
    length_ += text.size();
  }

 private:
  void grow(std::size_t n) {
    const std::size_t wanted = length_ + n;
    open_to(wanted > 2 * out_.size() ? wanted + 64 : 2 * out_.size());
  }

  // Sets the size to `size` without writing the new bytes; only the bytes
  // below length_ are ever read. (The size is returned from here rather than
  // from the callback's argument: libstdc++ 12 passes the grown capacity.)
  void open_to(std::size_t size) {
    out_.resize_and_overwrite(size, [size](char*, std::size_t) { return size; });
  }

  std::string& out_;
  std::size_t length_;
};

namespace ecmascript {

// The number and string forms written into a sink (see ecmascript.hpp).
void write_number(TextSink& out, double value);
void write_quoted(TextSink& out, std::u16string_view units);

}  // namespace ecmascript
}  // namespace velunor::protocol::json

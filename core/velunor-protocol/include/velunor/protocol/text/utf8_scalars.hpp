#pragma once

#include <string>
#include <string_view>
#include <vector>

// UTF-8 text taken apart into scalars and put back together; ill-formed bytes
// read as U+FFFD.
namespace velunor::protocol::text::utf8_scalars {

std::vector<char32_t> decode(std::string_view text);

void append(std::string& out, char32_t scalar);

std::string encode(const std::vector<char32_t>& scalars);

// Unicode White_Space, which covers U+0009 to U+000D, U+0020 and U+0085 up.
bool is_whitespace(char32_t scalar) noexcept;

}  // namespace velunor::protocol::text::utf8_scalars

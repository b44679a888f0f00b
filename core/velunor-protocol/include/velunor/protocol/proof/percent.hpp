#pragma once

#include <string>
#include <string_view>

namespace velunor::protocol::proof::percent {

// The bytes with every byte outside the unreserved set (A-Z a-z 0-9 - . _ ~)
// written as "%" and two uppercase hexadecimal digits, "/" and each byte of a
// multi-byte character included.
std::string encode(std::string_view bytes);

}  // namespace velunor::protocol::proof::percent

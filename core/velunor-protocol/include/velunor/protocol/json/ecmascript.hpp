#pragma once

#include <string>
#include <string_view>

namespace velunor::protocol::json::ecmascript {

// The ECMAScript Number-to-String layout of a binary64 value, with the fewest
// significant digits p (1 to 17) whose correctly rounded decimal reads back
// as the same value. Non-finite values give "null", both zeros "0".
std::string number(double value);
void append_number(std::string& out, double value);

// The JSON.stringify quoting of UTF-16 units, written as UTF-8: short escapes
// for \b \t \n \f \r \" \\, \u00xx for other control units and for every
// unpaired surrogate; everything else (surrogate pairs included) as UTF-8.
std::string quote(std::u16string_view units);
void append_quoted(std::string& out, std::u16string_view units);

}  // namespace velunor::protocol::json::ecmascript

// The client's dictionary search keeps its text as an optional: none lists
// everything.

#include <optional>

#include "velunor/ffi/generated/protocol_values_converters.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::ffi {

std::optional<client::dictionary::DictionarySearch> Converter<client::dictionary::DictionarySearch>::read(
    ByteReader& in) {
  auto number = in.read_case("DictionarySearch", 2);
  if (!number) return {};
  if (*number == 1) return client::dictionary::DictionarySearch::all();
  auto text = in.read_string();
  if (!text) return {};
  return client::dictionary::DictionarySearch::with(protocol::runtime::NativeText::from_text(*text));
}

}  // namespace velunor::ffi

#include "velunor/protocol/json/canonical.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "json/text_sink.hpp"

namespace velunor::protocol::json::canonical {
namespace {

constexpr std::uint64_t no_index = UINT64_MAX;

// The numeric value of a key that ECMAScript treats as an array index (1 to
// 10 decimal digits without a leading zero unless it is "0", at most
// 2^32 - 2), or no_index for an ordinary key.
std::uint64_t array_index(std::u16string_view key) noexcept {
  if (key.empty() || key.size() > 10 || key[0] < u'0' || key[0] > u'9') return no_index;
  if (key[0] == u'0' && key.size() > 1) return no_index;
  std::uint64_t value = 0;
  for (const char16_t u : key) {
    if (u < u'0' || u > u'9') return no_index;
    value = value * 10 + (u - u'0');
  }
  return value <= 4294967294u ? value : no_index;
}

void write_value(const JsonValue& value, TextSink& out);

void write_member(const JsonEntry& member, TextSink& out) {
  ecmascript::write_quoted(out, member.key_units);
  out.put(':');
  write_value(member.value, out);
}

void write_object(const JsonObject& members, TextSink& out) {
  out.put('{');
  // Array-index keys come first in ascending order; every other key keeps
  // its place. Objects without such keys (nearly all) need no ordering step.
  std::vector<std::pair<std::uint64_t, std::size_t>> indexed;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const std::uint64_t index = array_index(members[i].key_units);
    if (index != no_index) indexed.emplace_back(index, i);
  }
  bool first = true;
  if (!indexed.empty()) {
    // Ties (a key repeated by code) keep member order: pairs compare by
    // position second.
    std::sort(indexed.begin(), indexed.end());
    for (const auto& [index, position] : indexed) {
      if (!first) out.put(',');
      first = false;
      write_member(members[position], out);
    }
  }
  for (const auto& member : members) {
    if (!indexed.empty() && array_index(member.key_units) != no_index) continue;
    if (!first) out.put(',');
    first = false;
    write_member(member, out);
  }
  out.put('}');
}

void write_value(const JsonValue& value, TextSink& out) {
  switch (value.kind()) {
    case JsonKind::Null:
      out.append("null");
      return;
    case JsonKind::Bool:
      out.append(*value.if_bool() ? "true" : "false");
      return;
    case JsonKind::Integer:
      ecmascript::write_number(out, static_cast<double>(*value.if_integer()));
      return;
    case JsonKind::Float:
      ecmascript::write_number(out, *value.if_float());
      return;
    case JsonKind::String:
      ecmascript::write_quoted(out, *value.if_string());
      return;
    case JsonKind::Array: {
      out.put('[');
      bool first = true;
      for (const auto& element : *value.if_array()) {
        if (!first) out.put(',');
        first = false;
        write_value(element, out);
      }
      out.put(']');
      return;
    }
    case JsonKind::Object:
      write_object(*value.if_object(), out);
      return;
  }
}

}  // namespace

void write(const JsonValue& value, std::string& out) {
  TextSink sink(out);
  write_value(value, sink);
}

std::string serialize(const JsonValue& value) {
  // Written into a buffer kept per thread, then copied out at its exact
  // size: growing a fresh string step by step costs more than the writing
  // itself for large documents. The buffer is kept up to 1 MB, and beyond
  // that (up to 64 MB) while documents fill at least half of it, so that a
  // run of large documents reuses it and one small document gives it back.
  constexpr std::size_t budget = std::size_t{1} << 20;
  constexpr std::size_t ceiling = std::size_t{64} << 20;
  thread_local std::string kept;
  kept.clear();
  write(value, kept);
  std::string out(kept);
  const std::size_t capacity = kept.capacity();
  if (capacity > budget && (out.size() * 2 < capacity || capacity > ceiling)) std::string().swap(kept);
  return out;
}

}  // namespace velunor::protocol::json::canonical

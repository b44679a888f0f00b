#include "velunor/protocol/json/value.hpp"

#include <algorithm>
#include <stdexcept>

#include "json/pool.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::json {

namespace detail {
void throw_too_long() { throw std::length_error("a JSON string or list too long to hold"); }

void throw_out_of_range() { throw std::out_of_range("past the end of a JSON list"); }

void release_pooled(void* block) noexcept {
  PoolChunk* chunk;
  std::memcpy(&chunk, static_cast<unsigned char*>(block) - pool_block_header, sizeof chunk);
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    chunk->~PoolChunk();
    ::operator delete(chunk);
  }
}
}  // namespace detail

std::string string_text(std::u16string_view units) { return text::utf8_from_utf16(units); }

JsonValue JsonValue::string(std::string_view text) { return JsonValue(JsonString(text::utf16_from_utf8(text))); }

JsonObject JsonValue::ordered_members(std::vector<OrderedPair> pairs) {
  JsonObject members;
  members.reserve(pairs.size());
  for (auto& [key, value] : pairs) {
    if (value) members.emplace_back(text::utf16_from_utf8(key), std::move(*value));
  }
  return members;
}

JsonValue JsonValue::ordered(std::vector<OrderedPair> pairs) { return JsonValue(ordered_members(std::move(pairs))); }

JsonEntry JsonEntry::make(std::string_view key, JsonValue value) {
  return JsonEntry(text::utf16_from_utf8(key), std::move(value));
}

const JsonValue* JsonValue::get(std::string_view key) const {
  if (kind() != JsonKind::Object) return nullptr;
  return get_units(text::utf16_from_utf8(key));
}

const JsonValue* JsonValue::get_units(std::u16string_view key) const noexcept {
  const auto* members = if_object();
  if (members == nullptr) return nullptr;
  for (auto it = members->rbegin(); it != members->rend(); ++it) {
    if (it->key_units == key) return &it->value;
  }
  return nullptr;
}

std::optional<std::string> JsonValue::text() const {
  if (const auto* s = if_string()) return string_text(*s);
  return std::nullopt;
}

bool JsonValue::is_well_formed_text() const noexcept {
  if (const auto* s = if_string()) return text::is_well_formed_utf16(*s);
  return true;
}

bool operator==(const JsonValue& a, const JsonValue& b) noexcept {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonKind::Null:
      return true;
    case JsonKind::Bool:
      return a.bool_ == b.bool_;
    case JsonKind::Integer:
      return a.integer_ == b.integer_;
    case JsonKind::Float:
      // IEEE ==: NaN is unequal to itself and +0 equals -0.
      return a.float_ == b.float_;
    case JsonKind::String:
      return a.string_ == b.string_;
    case JsonKind::Array:
      return a.array_ == b.array_;
    case JsonKind::Object:
      return a.object_ == b.object_;
  }
  return false;
}

namespace {

bool number_equals(const JsonValue& a, const JsonValue& b) {
  const auto* ai = a.if_integer();
  const auto* bi = b.if_integer();
  if (ai && bi) return *ai == *bi;
  const double ad = ai ? static_cast<double>(*ai) : *a.if_float();
  const double bd = bi ? static_cast<double>(*bi) : *b.if_float();
  return ad == bd;
}

bool is_number(JsonKind k) { return k == JsonKind::Integer || k == JsonKind::Float; }

}  // namespace

bool JsonValue::semantically_equals(const JsonValue& other) const {
  const JsonKind ka = kind();
  const JsonKind kb = other.kind();
  if (is_number(ka) && is_number(kb)) return number_equals(*this, other);
  if (ka != kb) return false;
  switch (ka) {
    case JsonKind::Null:
      return true;
    case JsonKind::Bool:
      return *if_bool() == *other.if_bool();
    case JsonKind::String:
      return *if_string() == *other.if_string();
    case JsonKind::Array: {
      const auto& xs = *if_array();
      const auto& ys = *other.if_array();
      if (xs.size() != ys.size()) return false;
      for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!xs[i].semantically_equals(ys[i])) return false;
      }
      return true;
    }
    case JsonKind::Object: {
      const auto& xs = *if_object();
      const auto& ys = *other.if_object();
      auto distinct_keys = [](const JsonObject& members) {
        std::vector<std::u16string_view> keys;
        keys.reserve(members.size());
        for (const auto& m : members) keys.push_back(m.key_units);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        return keys;
      };
      const auto kx = distinct_keys(xs);
      const auto ky = distinct_keys(ys);
      if (kx != ky) return false;
      for (const auto key : kx) {
        const JsonValue* va = get_units(key);
        const JsonValue* vb = other.get_units(key);
        if (!va->semantically_equals(*vb)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace velunor::protocol::json

#pragma once

// Small wire types written the way generated ones are, to drive the runtime's
// shared walk in tests.

#include <array>
#include <optional>
#include <variant>
#include <vector>

#include "velunor/protocol/runtime/codec.hpp"

namespace velunor::protocol::testing {

using json::DataPath;
using json::JsonValue;
using runtime::Check;
using runtime::Context;
using runtime::DecodeError;
using runtime::NativeText;
namespace codec = runtime::codec;

inline std::vector<Check> device_name_checks() {
  return {Check::field("text.wellFormed", "String", JsonValue::object(), "well-formed Unicode text"),
          Check::field("text.trimmedNonEmpty", "String", JsonValue::object(), "a trimmed, non-empty device name")};
}

// {"name": text with checks, "secret"?: text}
struct Item {
  NativeText name;
  std::optional<NativeText> secret;

  static constexpr std::array<std::string_view, 2> keys{"name", "secret"};

  static std::expected<Item, DecodeError> decode(const JsonValue& value, const DataPath& path, const Context& context) {
    auto record = codec::Record::open(value, path, context, "Item", "$", keys);
    if (!record) return std::unexpected(record.error());
    auto name = record->required_with("name", [](const JsonValue& v, const DataPath& p, const Context& c) {
      return codec::text(v, p, c, device_name_checks());
    });
    if (!name) return std::unexpected(name.error());
    auto secret = record->optional<NativeText>("secret");
    if (!secret) return std::unexpected(secret.error());
    return record->finish(Item{std::move(*name), std::move(*secret)}, {});
  }
  JsonValue canonical_json() const {
    return JsonValue::ordered({{"name", codec::canonical(name)}, {"secret", codec::canonical(secret)}});
  }
  JsonValue decoded_json() const { return canonical_json(); }
  std::string debug() const {
    return codec::debug_record("Item", {{"name", codec::debug(name)}, {"secret", codec::redacted()}});
  }
  friend bool operator==(const Item&, const Item&) = default;
};

// {"type": "page", "total": whole number, "items": [Item], "changes"?: Item}
// with one record check.
struct Page {
  std::int64_t total = 0;
  std::vector<Item> items;
  std::optional<Item> changes;

  static constexpr std::array<std::string_view, 4> keys{"type", "total", "items", "changes"};

  static std::vector<Check> checks() {
    return {Check::record("page.total", JsonValue::object(), {"total"}, "total must count at least the page's items")};
  }
  static std::expected<Page, DecodeError> decode(const JsonValue& value, const DataPath& path, const Context& context) {
    auto record = codec::Record::open(value, path, context, "Page", "$", keys);
    if (!record) return std::unexpected(record.error());
    if (auto literal = record->literal("type", "page"); !literal) return std::unexpected(literal.error());
    auto total = record->required_with("total", [](const JsonValue& v, const DataPath& p, const Context& c) {
      return codec::whole_number(v, p, c,
                                 {Check::field("effect/schema/isInt", "Number", JsonValue::object(), "an integer")});
    });
    if (!total) return std::unexpected(total.error());
    auto items = record->required<std::vector<Item>>("items");
    if (!items) return std::unexpected(items.error());
    auto changes = record->optional<Item>("changes");
    if (!changes) return std::unexpected(changes.error());
    return record->finish(Page{*total, std::move(*items), std::move(*changes)}, checks());
  }
  JsonValue canonical_json() const {
    return JsonValue::ordered({{"type", JsonValue::string("page")},
                               {"total", codec::canonical(total)},
                               {"items", codec::canonical(items)},
                               {"changes", codec::canonical(changes)}});
  }
  JsonValue decoded_json() const { return canonical_json(); }
  friend bool operator==(const Page&, const Page&) = default;
};

// Two tagged records and the unions over them.
struct Circle {
  std::int64_t radius = 0;
  static constexpr std::array<std::string_view, 2> keys{"type", "radius"};
  static std::expected<Circle, DecodeError> decode(const JsonValue& value, const DataPath& path,
                                                   const Context& context) {
    auto record = codec::Record::open(value, path, context, "Circle", "$", keys);
    if (!record) return std::unexpected(record.error());
    if (auto literal = record->literal("type", "circle"); !literal) return std::unexpected(literal.error());
    auto radius = record->required<std::int64_t>("radius");
    if (!radius) return std::unexpected(radius.error());
    return Circle{*radius};
  }
  JsonValue canonical_json() const {
    return JsonValue::ordered({{"type", JsonValue::string("circle")}, {"radius", codec::canonical(radius)}});
  }
  JsonValue decoded_json() const { return canonical_json(); }
};

struct Square {
  std::int64_t side = 0;
  static constexpr std::array<std::string_view, 2> keys{"type", "side"};
  static std::expected<Square, DecodeError> decode(const JsonValue& value, const DataPath& path,
                                                   const Context& context) {
    auto record = codec::Record::open(value, path, context, "Square", "$", keys);
    if (!record) return std::unexpected(record.error());
    if (auto literal = record->literal("type", "square"); !literal) return std::unexpected(literal.error());
    auto side = record->required<std::int64_t>("side");
    if (!side) return std::unexpected(side.error());
    return Square{*side};
  }
  JsonValue canonical_json() const {
    return JsonValue::ordered({{"type", JsonValue::string("square")}, {"side", codec::canonical(side)}});
  }
  JsonValue decoded_json() const { return canonical_json(); }
};

struct Shape {
  std::variant<Circle, Square> value;
  Shape(Circle c) : value(c) {}
  Shape(Square s) : value(s) {}

  static std::expected<Shape, DecodeError> decode(const JsonValue& value, const DataPath& path,
                                                  const Context& context) {
    static constexpr std::array<codec::Alternative<Shape>, 2> alternatives{{
        {"circle", &codec::decode_case<Shape, Circle>},
        {"square", &codec::decode_case<Shape, Square>},
    }};
    return codec::discriminated<Shape>(value, path, context, "Shape", "$", "type", alternatives);
  }
  static std::expected<Shape, DecodeError> decode_in_turn(const JsonValue& value, const DataPath& path,
                                                          const Context& context) {
    static constexpr std::array<codec::Decoder<Shape>, 2> members{&codec::decode_case<Shape, Circle>,
                                                                  &codec::decode_case<Shape, Square>};
    return codec::first_match<Shape>(value, path, context, "Shape", "$", members);
  }
  JsonValue canonical_json() const {
    return std::visit([](const auto& member) { return member.canonical_json(); }, value);
  }
  JsonValue decoded_json() const { return canonical_json(); }
};

}  // namespace velunor::protocol::testing

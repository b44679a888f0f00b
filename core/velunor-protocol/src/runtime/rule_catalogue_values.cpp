#include <algorithm>
#include <array>
#include <cmath>

#include "runtime/rule_catalogue.hpp"
#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/runtime/pattern.hpp"
#include "velunor/protocol/runtime/rule_json.hpp"
#include "velunor/protocol/text/code_units.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::protocol::runtime::catalogue {

namespace code_units = protocol::text::code_units;

namespace {

// ---- Numbers ----------------------------------------------------------------

Verdict is_int(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(n, read.n(&v));
  return std::isfinite(n) && std::trunc(n) == n && std::fabs(n) <= 9007199254740991.0;
}

Verdict is_greater_than(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(n, read.n(&v));
  VELUNOR_READ(bound, read.n(p.get("exclusiveMinimum")));
  return n > bound;
}

Verdict is_greater_than_or_equal_to(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(n, read.n(&v));
  VELUNOR_READ(bound, read.n(p.get("minimum")));
  return n >= bound;
}

Verdict is_less_than_or_equal_to(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(n, read.n(&v));
  VELUNOR_READ(bound, read.n(p.get("maximum")));
  return n <= bound;
}

Verdict is_between(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(n, read.n(&v));
  VELUNOR_READ(minimum, read.n(p.get("minimum")));
  if (n < minimum) return false;
  VELUNOR_READ(maximum, read.n(p.get("maximum")));
  return n <= maximum;
}

// ---- Lengths ----------------------------------------------------------------

// The length in the unit the parameters name: UTF-16 units of a string, or
// elements of an array.
std::expected<double, RuleRuntimeError> length(const RuleValue& v, const RuleValue& p, const Reader& read) {
  const RuleValue* unit = p.get("unit");
  if (rules::eq(unit, "utf16CodeUnits")) {
    VELUNOR_READ(units, read.u(&v));
    return static_cast<double>(units.size());
  }
  if (rules::eq(unit, "elements")) {
    VELUNOR_READ(elements, read.a(&v));
    return static_cast<double>(elements.size());
  }
  return std::unexpected(read.input_error());
}

Verdict is_max_length(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(size, length(v, p, read));
  VELUNOR_READ(bound, read.n(p.get("maxLength")));
  return size <= bound;
}

Verdict is_min_length(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(size, length(v, p, read));
  VELUNOR_READ(bound, read.n(p.get("minLength")));
  return size >= bound;
}

Verdict is_length_between(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(size, length(v, p, read));
  VELUNOR_READ(minimum, read.n(p.get("minimum")));
  if (size < minimum) return false;
  VELUNOR_READ(maximum, read.n(p.get("maximum")));
  return size <= maximum;
}

Verdict is_pattern(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(source_units, read.u(p.get("source")));
  VELUNOR_READ(flags_units, read.u(p.get("flags")));
  VELUNOR_READ(units, read.u(&v));
  // Well-formed texts are used as they are; others go through UTF-8 first,
  // which replaces their lone surrogates as the pattern's text has it.
  const bool well_formed = code_units::well_formed(source_units) && code_units::well_formed(flags_units);
  auto matched = well_formed ? text::pattern(source_units, flags_units, units)
                             : text::pattern(protocol::text::utf8_from_utf16(source_units),
                                             protocol::text::utf8_from_utf16(flags_units), units);
  if (!matched) return std::unexpected(RuleRuntimeError{std::move(matched.error())});
  return *matched;
}

// ---- Text -------------------------------------------------------------------

// Reads P.maximum and compares a measure with it.
Verdict at_most_maximum(double measure, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(maximum, read.n(p.get("maximum")));
  return maximum >= measure;
}

Verdict well_formed(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return code_units::well_formed(units);
}

Verdict trimmed_non_empty(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return !units.empty() && code_units::trim(units).size() == units.size();
}

Verdict non_blank(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return !code_units::trim(units).empty();
}

Verdict no_controls(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  return protocol::text::has_no_controls(text);
}

Verdict single_line(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  return !unicode::any_code_point(text, [](char32_t c) {
    return unicode::is_control(c) || unicode::is_format(c) || unicode::is_line_or_paragraph_separator(c);
  });
}

// Both measure the value's UTF-8 form, counted on the units themselves.
Verdict scalar_max(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return at_most_maximum(static_cast<double>(code_units::scalar_count(units)), p, read);
}

Verdict utf8_max(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return at_most_maximum(static_cast<double>(code_units::utf8_length(units)), p, read);
}

// ---- Whole values -----------------------------------------------------------

Verdict json_utf8_max(const RuleValue& v, const RuleValue& p, const Reader& read) {
  return at_most_maximum(static_cast<double>(rule_json::stringify(v).size()), p, read);
}

Verdict allowed_keys(const RuleValue& v, const RuleValue& p, const Reader& read) {
  const auto* entries = v.if_object();
  if (entries == nullptr) return std::unexpected(read.input_error());
  VELUNOR_READ(keys, read.a(p.get("keys")));
  for (const auto& key : keys) {
    if (key.if_string() == nullptr) return std::unexpected(read.input_error());
  }
  return std::all_of(entries->begin(), entries->end(), [&](const RuleEntry& entry) {
    return std::any_of(keys.begin(), keys.end(), [&](const RuleValue& key) { return *key.if_string() == entry.key; });
  });
}

Verdict minimum_keys(const RuleValue& v, const RuleValue& p, const Reader& read) {
  const auto* entries = v.if_object();
  if (entries == nullptr) return std::unexpected(read.input_error());
  VELUNOR_READ(minimum, read.n(p.get("minimum")));
  return static_cast<double>(entries->size()) >= minimum;
}

Verdict array_unique(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(elements, read.a(&v));
  return rules::unique(elements);
}

// ---- Text contexts, ranges and actions --------------------------------------

Verdict total_utf8_max(const RuleValue& v, const RuleValue& p, const Reader& read) {
  VELUNOR_READ(before, read.s(v.get("before")));
  VELUNOR_READ(selected, read.s(v.get("selected")));
  VELUNOR_READ(after, read.s(v.get("after")));
  return at_most_maximum(static_cast<double>(before.size() + selected.size() + after.size()), p, read);
}

Verdict revision_required(const RuleValue& v, const RuleValue&, const Reader&) { return v.has("revision"); }

Verdict range_ordered(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(start, read.n(v.get("start")));
  VELUNOR_READ(end, read.n(v.get("end")));
  return start <= end;
}

Verdict range_non_empty(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(start, read.n(v.get("start")));
  VELUNOR_READ(end, read.n(v.get("end")));
  return start < end;
}

Verdict caret_anchor(const RuleValue& v, const RuleValue&, const Reader& read) {
  const RuleValue* range = member(v.get("precondition"), "selectionRange");
  VELUNOR_READ(start, read.n(member(range, "start")));
  VELUNOR_READ(end, read.n(member(range, "end")));
  return start == end;
}

Verdict selection_anchor(const RuleValue& v, const RuleValue&, const Reader& read) {
  const RuleValue* range = member(v.get("precondition"), "selectionRange");
  VELUNOR_READ(start, read.n(member(range, "start")));
  VELUNOR_READ(end, read.n(member(range, "end")));
  return start < end;
}

Verdict selection_width(const RuleValue& v, const RuleValue&, const Reader& read) {
  const RuleValue* range = v.get("selectionRange");
  if (range == nullptr) return true;
  VELUNOR_READ(before, read.u(v.get("before")));
  if (before.empty()) {
    VELUNOR_READ(selected, read.u(v.get("selected")));
    if (selected.empty()) {
      VELUNOR_READ(after, read.u(v.get("after")));
      if (after.empty()) return true;
    }
  }
  VELUNOR_READ(end, read.n(range->get("end")));
  VELUNOR_READ(start, read.n(range->get("start")));
  VELUNOR_READ(selected, read.u(v.get("selected")));
  return end - start == static_cast<double>(selected.size());
}

// ---- Identifiers and time ---------------------------------------------------

Verdict trace_nonzero(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(units, read.u(&v));
  return !(units.size() == 32 && std::all_of(units.begin(), units.end(), [](char16_t u) { return u == u'0'; }));
}

Verdict canonical_instant(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(text, read.s(&v));
  return code_units::instant(std::string_view(text)).has_value();
}

std::expected<double, RuleRuntimeError> instant_of(const RuleValue* value, const Reader& read) {
  VELUNOR_READ(text, read.s(value));
  const auto instant = code_units::instant(std::string_view(text));
  if (!instant) return std::unexpected(read.input_error());
  return *instant;
}

Verdict ordered_period(const RuleValue& v, const RuleValue&, const Reader& read) {
  VELUNOR_READ(start, instant_of(v.get("start"), read));
  VELUNOR_READ(end, instant_of(v.get("end"), read));
  return start <= end;
}

constexpr auto value_definitions = std::to_array<RuleDefinition>({
    {"action.caretAnchor", &caret_anchor},
    {"action.selectionAnchor", &selection_anchor},
    {"array.unique", &array_unique},
    {"context.revisionRequired", &revision_required},
    {"context.selectionWidth", &selection_width},
    {"context.totalUtf8Max", &total_utf8_max},
    {"effect/schema/isBetween", &is_between},
    {"effect/schema/isGreaterThan", &is_greater_than},
    {"effect/schema/isGreaterThanOrEqualTo", &is_greater_than_or_equal_to},
    {"effect/schema/isInt", &is_int},
    {"effect/schema/isLengthBetween", &is_length_between},
    {"effect/schema/isLessThanOrEqualTo", &is_less_than_or_equal_to},
    {"effect/schema/isMaxLength", &is_max_length},
    {"effect/schema/isMinLength", &is_min_length},
    {"effect/schema/isPattern", &is_pattern},
    {"json.utf8Max", &json_utf8_max},
    {"object.allowedKeys", &allowed_keys},
    {"object.minimumKeys", &minimum_keys},
    {"range.nonEmpty", &range_non_empty},
    {"range.ordered", &range_ordered},
    {"text.noControls", &no_controls},
    {"text.nonBlank", &non_blank},
    {"text.scalarMax", &scalar_max},
    {"text.singleLine", &single_line},
    {"text.trimmedNonEmpty", &trimmed_non_empty},
    {"text.utf8Max", &utf8_max},
    {"text.wellFormed", &well_formed},
    {"time.canonicalInstant", &canonical_instant},
    {"time.orderedPeriod", &ordered_period},
    {"trace.nonzero", &trace_nonzero},
});
static_assert(value_definitions.size() == 30);
static_assert(sorted_by_id(value_definitions));

}  // namespace

std::span<const RuleDefinition> value_rules() noexcept { return value_definitions; }

}  // namespace velunor::protocol::runtime::catalogue

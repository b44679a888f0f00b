#include "velunor/protocol/json/violation.hpp"

#include <array>

#include "json/debug_form.hpp"

namespace velunor::protocol::json {

using debug_form::append_list;
using debug_form::append_optional;

namespace {

constexpr std::array<std::string_view, 9> issue_names = {
    "InvalidType", "InvalidValue", "MissingKey", "UnexpectedKey", "Forbidden", "OneOf", "Filter", "AnyOf", "Composite",
};

}  // namespace

std::string display_path(const DataPath& path) {
  if (path.empty()) return "(root)";
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i != 0) out += '/';
    out += path[i];
  }
  return out;
}

std::string_view issue_name(Issue issue) noexcept {
  const auto index = static_cast<std::size_t>(issue);
  return index < issue_names.size() ? issue_names[index] : std::string_view("Unknown");
}

SchemaViolation SchemaViolation::at(DataPath path, Issue issue) {
  SchemaViolation violation;
  violation.path = std::move(path);
  violation.issue = issue;
  return violation;
}

std::string SchemaViolation::display() const {
  std::string out(issue_name(issue));
  out += " at ";
  out += display_path(path);
  if (expected) {
    out += ": expected ";
    out += *expected;
  }
  return out;
}

std::string SchemaViolation::debug() const {
  std::string out = "SchemaViolation { path: ";
  append_list(out, path);
  out += ", issue: ";
  out += issue_name(issue);
  out += ", expected: ";
  append_optional(out, expected);
  out += ", nested_path: ";
  append_list(out, nested_path);
  out += ", returned_issue: ";
  append_optional(out, returned_issue);
  out += " }";
  return out;
}

std::ostream& operator<<(std::ostream& out, Issue issue) { return out << issue_name(issue); }

std::ostream& operator<<(std::ostream& out, const SchemaViolation& violation) { return out << violation.display(); }

}  // namespace velunor::protocol::json

#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velunor::protocol::json {

// Where a value sits in a decoded document: member keys as written, array
// positions as decimal text. The document root is the empty path.
using DataPath = std::vector<std::string>;

// "a/b/0", or "(root)" for the empty path.
std::string display_path(const DataPath& path);

// The kind of a schema failure. The numbering is fixed: each value is its
// position in this list.
enum class Issue : std::uint8_t {
  InvalidType = 0,
  InvalidValue = 1,
  MissingKey = 2,
  UnexpectedKey = 3,
  Forbidden = 4,
  OneOf = 5,
  Filter = 6,
  AnyOf = 7,
  Composite = 8,
};

// The issue's name, which is also its display form.
std::string_view issue_name(Issue issue) noexcept;

// A schema failure at a data path.
struct SchemaViolation {
  DataPath path;
  Issue issue = Issue::InvalidType;
  // What was expected ("an integer"); absent for structural failures.
  std::optional<std::string> expected;
  // For a failed check: the member inside the failing value that it points at.
  DataPath nested_path;
  // For a failed check that carries one: the sentence of the broken constraint.
  std::optional<std::string> returned_issue;

  // A structural failure: no expectation, no nested path, no returned issue.
  static SchemaViolation at(DataPath path, Issue issue);

  // "MissingKey at apps/2/name", "Filter at name: expected an integer".
  std::string display() const;
  // SchemaViolation { path: [...], issue: ..., expected: ..., nested_path: [...], returned_issue: ... }
  std::string debug() const;

  friend bool operator==(const SchemaViolation&, const SchemaViolation&) = default;
};

// A value its schema's filter refuses, at `path`.
inline SchemaViolation filter_at(DataPath path) { return SchemaViolation::at(std::move(path), Issue::Filter); }

std::ostream& operator<<(std::ostream& out, Issue issue);
std::ostream& operator<<(std::ostream& out, const SchemaViolation& violation);

}  // namespace velunor::protocol::json

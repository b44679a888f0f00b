#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>

#include "velunor/protocol/generated/live_identifiers.hpp"

namespace velunor::session::target {

enum class ElementRole : std::uint8_t { textField, textArea, comboBox, webArea, group, window, other };
enum class ElementSubrole : std::uint8_t { none, searchField, secureTextField, other };

// The accessibility role and subrole of an element.
struct ElementShape {
  ElementRole role = ElementRole::other;
  ElementSubrole subrole = ElementSubrole::none;

  friend bool operator==(const ElementShape&, const ElementShape&) = default;
};

// What stands for one element: the shell's object behind the boundary, or
// a stand-in of the core's own (tests). Whoever made it knows its kind, by
// its dynamic type; its debug form is that kind's name, never the element.
class ForeignElement {
 public:
  virtual ~ForeignElement() = default;
  virtual std::string_view kind() const noexcept { return "ForeignElement"; }

  friend std::ostream& operator<<(std::ostream& out, const ForeignElement& element) { return out << element.kind(); }
};

// An opaque shell object standing for one element. The core only holds it
// and hands it back; copies share the one object, which lives until the last
// copy goes. Two handles are equal when they hold the same object.
class ForeignTargetHandle {
 public:
  ForeignTargetHandle() = default;
  explicit ForeignTargetHandle(std::shared_ptr<const ForeignElement> object) noexcept : object_(std::move(object)) {}

  const void* get() const noexcept { return object_.get(); }
  const std::shared_ptr<const ForeignElement>& object() const noexcept { return object_; }
  // How many handles share the object (0 for an empty handle).
  long use_count() const noexcept { return object_.use_count(); }

  friend bool operator==(const ForeignTargetHandle& a, const ForeignTargetHandle& b) noexcept {
    return a.object_ == b.object_;
  }

 private:
  std::shared_ptr<const ForeignElement> object_;
};

// The element behind a captured field.
struct TargetIdentity {
  ElementShape shape;
  // The element is the practice field of the setup flow.
  bool practice_field = false;
  // The element is the template preview field.
  bool preview_field = false;
  ForeignTargetHandle handle;

  // A fresh target id: a version-4 UUID from the system's random source, as
  // lowercase canonical text; none when the source fails.
  static std::optional<protocol::generated::TargetId> mint_id();

  friend bool operator==(const TargetIdentity&, const TargetIdentity&) = default;
};

std::string_view name(ElementRole role) noexcept;
std::string_view name(ElementSubrole subrole) noexcept;
std::ostream& operator<<(std::ostream& out, ElementRole role);
std::ostream& operator<<(std::ostream& out, ElementSubrole subrole);

}  // namespace velunor::session::target

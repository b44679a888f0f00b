#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "velunor/features/bar/records.hpp"
#include "velunor/session/session/template_held.hpp"

namespace velunor::features::bar {

// Which look the template frame takes.
enum class BarHeldTemplateKind : std::uint8_t {
  // The template's output went in; the other version may be switched to.
  inserted,
  // A switch failed because the field's text changed: the other version is
  // offered for copying.
  textChanged,
  // A switch could not write: the other version is offered for copying.
  copyOnly,
  // The learning question: stop using the template here automatically?
  asking,
  // The answer to "Keep".
  kept,
};

// The template frame's content, taken from the session's held template.
struct BarHeldTemplate {
  std::string name;
  // Sections the user did not dictate.
  std::vector<std::string> missing;
  std::optional<std::string> application;
  std::uint32_t words = 0;
  // The text went in laid out by the template.
  bool formatted = false;
  bool sign_off_unreadable = false;
  // The replace-selection shortcut is registered.
  bool replace_registered = false;
  bool switchable = false;
  BarHeldTemplateKind kind = BarHeldTemplateKind::inserted;

  static BarHeldTemplate of(const session::TemplateView& view, std::optional<std::string> application,
                            bool replace_registered);

  // The frame that answers "Keep": name, words, layout and application only.
  BarHeldTemplate kept() const;

  std::string headline() const;
  std::vector<std::string> details() const;
  BarTemplate frame() const;
  // The headline followed by the details, joined with ". ".
  std::string spoken() const;

  friend bool operator==(const BarHeldTemplate&, const BarHeldTemplate&) = default;
};

// A short note about templates after a dictation.
struct BarTemplateNoteKind {
  struct NewMessageOnly {
    friend bool operator==(const NewMessageOnly&, const NewMessageOnly&) = default;
  };
  struct NotInApp {
    std::string application;
    friend bool operator==(const NotInApp&, const NotInApp&) = default;
  };
  struct CouldNotApply {
    friend bool operator==(const CouldNotApply&, const CouldNotApply&) = default;
  };
  // The heard text was copied instead of replacing the selection.
  struct CopiedInstead {
    friend bool operator==(const CopiedInstead&, const CopiedInstead&) = default;
  };
  std::variant<NewMessageOnly, NotInApp, CouldNotApply, CopiedInstead> value;

  std::string headline() const;

  friend bool operator==(const BarTemplateNoteKind&, const BarTemplateNoteKind&) = default;
};

}  // namespace velunor::features::bar

#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "velunor/features/templates/templates_input.hpp"

// The library as the pane shows it, the pages of the pane and the editor's
// draft, with the rules that compare applications and names.
namespace velunor::features::templates {

// What the library and a draft may hold.
inline constexpr std::size_t kMaxTemplates = 20;
inline constexpr std::size_t kMaxKeptHeadings = 12;
inline constexpr std::size_t kMaxLines = 3;
inline constexpr std::size_t kMaxApps = 50;
// The longest example read, in Unicode scalar values.
inline constexpr std::size_t kMaxExampleScalars = 8000;

// One read of the library with its starters.
struct ShownLibrary {
  std::vector<Template> templates;
  std::vector<wire::LearnedRule> learned;
  std::vector<wire::SwitchCount> switches;
  std::int64_t revision = 0;
  std::vector<Template> starters;

  static ShownLibrary of(const TemplatesResponse& response);
  friend bool operator==(const ShownLibrary&, const ShownLibrary&) = default;
};

struct TemplatesShown {
  std::optional<ShownLibrary> library;
  ServiceStatus status = ServiceStatus::checking;
  friend bool operator==(const TemplatesShown&, const TemplatesShown&) = default;
};

struct DraftHeading {
  // As typed.
  std::string text;
  // A heading the example proposed becomes part of the template only once
  // kept; a stored template's headings open kept.
  bool kept = false;
  friend bool operator==(const DraftHeading&, const DraftHeading&) = default;
};

// The template the editor shapes. Texts are as typed, untrimmed.
struct TemplateDraft {
  // The id the template is stored under, made before the editor opened for
  // a new one.
  std::u16string id;
  std::string name;
  // In the order toggled on.
  std::vector<wire::TemplateTrait> traits;
  std::vector<DraftHeading> headings;
  std::vector<std::string> lines;
  std::vector<std::string> suggestions;
  std::vector<std::string> apps;
  // Applications whose learned rule for this template goes on save.
  std::vector<std::string> restored;
  std::optional<Template> stored;
  // Set once a voice try began.
  std::optional<std::string> preview;
  std::uint64_t editor = 0;
  wire::TemplateWording wording = wire::TemplateWording::keep;
  std::optional<wire::StarterId> starter;
  friend bool operator==(const TemplateDraft&, const TemplateDraft&) = default;
};

struct TemplatesPage {
  struct List {
    friend bool operator==(const List&, const List&) = default;
  };
  struct Example {
    bool reading = false;
    std::uint64_t request = 0;
    // As typed.
    std::string text;
    friend bool operator==(const Example&, const Example&) = default;
  };
  struct Editor {
    TemplateDraft draft;
    friend bool operator==(const Editor&, const Editor&) = default;
  };
  std::variant<List, Example, Editor> value;

  template <class Case>
  bool is() const noexcept {
    return std::holds_alternative<Case>(value);
  }
  template <class Case>
  const Case* as() const noexcept {
    return std::get_if<Case>(&value);
  }
  template <class Case>
  Case* as() noexcept {
    return std::get_if<Case>(&value);
  }
  friend bool operator==(const TemplatesPage&, const TemplatesPage&) = default;
};

// The checked parts of a template the draft describes.
struct DraftParts {
  wire::TemplateName name;
  std::vector<wire::TemplateTrait> traits;
  std::vector<wire::TemplateHeading> headings;
  std::vector<wire::AlwaysIncludeLine> lines;
};

// Both texts in full lower case (root locale), then equal.
bool same_app(std::string_view a, std::string_view b);
// Both texts in their phrase normal form, byte for byte equal.
bool same_name(std::string_view a, std::string_view b);
// Whether the library holds the candidate: its id, its starter, or a name
// that is the same name.
bool in_library(const ShownLibrary& library, const Template& candidate);
// The template's applications without those naming one of `bundle_ids`
// after lower-casing both.
std::vector<wire::TemplateAutomaticInElement> without_apps(const Template& stored,
                                                           const std::vector<std::string>& bundle_ids);
std::expected<DraftParts, TemplatesNotice> draft_parts(const TemplateDraft& draft);
std::expected<Template, TemplatesNotice> draft_template(const TemplateDraft& draft);

// The draft's fields; its lines, suggestions and preview print "[REDACTED]".
std::ostream& operator<<(std::ostream& out, const TemplateDraft& draft);
std::ostream& operator<<(std::ostream& out, const TemplatesPage& page);

}  // namespace velunor::features::templates

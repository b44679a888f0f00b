#include <algorithm>
#include <utility>

#include "velunor/features/templates/templates_draft.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/runtime/unicode.hpp"
#include "velunor/protocol/text/measures.hpp"

namespace velunor::features::templates {

namespace {

using protocol::runtime::NativeText;

// The order traits take when the user's toggling order is not kept.
constexpr wire::TemplateTrait::Case kTraitOrder[] = {
    wire::TemplateTrait::greetingOwnLine, wire::TemplateTrait::shortParagraphs, wire::TemplateTrait::actionsAsBullets,
    wire::TemplateTrait::signOffOwnLine, wire::TemplateTrait::numberedPoints};

bool has_trait(const std::vector<wire::TemplateTrait>& traits, wire::TemplateTrait trait) {
  return std::ranges::find(traits, trait) != traits.end();
}

std::vector<wire::TemplateTrait> ordered_traits(const TemplateDraft& draft) {
  if (draft.stored) {
    const auto& stored = draft.stored->traits();
    const bool same_set = stored.size() == draft.traits.size() &&
                          std::ranges::all_of(stored, [&](auto trait) { return has_trait(draft.traits, trait); });
    if (same_set) return stored;
  }
  std::vector<wire::TemplateTrait> out;
  for (const auto trait : kTraitOrder) {
    if (has_trait(draft.traits, trait)) out.emplace_back(trait);
  }
  return out;
}

}  // namespace

bool TemplatesNotice::is_validation() const noexcept {
  return is<NameMissing>() || is<NameTooLong>() || is<NameTaken>() || is<HeadingTooLong>() || is<LineTooLong>();
}

ShownLibrary ShownLibrary::of(const TemplatesResponse& response) {
  const auto& library = response.library();
  return {library.templates(), library.learned(), library.switches(), library.revision(), response.starters()};
}

bool same_app(std::string_view a, std::string_view b) {
  return protocol::runtime::unicode::lower_case(a) == protocol::runtime::unicode::lower_case(b);
}

bool same_name(std::string_view a, std::string_view b) {
  return protocol::text::normalize_phrase(a) == protocol::text::normalize_phrase(b);
}

bool in_library(const ShownLibrary& library, const Template& candidate) {
  const std::string name = candidate.name().text();
  return std::ranges::any_of(library.templates, [&](const Template& held) {
    if (held.template_id() == candidate.template_id()) return true;
    if (candidate.starter() && held.starter() == candidate.starter()) return true;
    return same_name(held.name().text(), name);
  });
}

std::vector<wire::TemplateAutomaticInElement> without_apps(const Template& stored,
                                                           const std::vector<std::string>& bundle_ids) {
  std::vector<wire::TemplateAutomaticInElement> out;
  for (const auto& app : stored.automatic_in()) {
    const std::string text = app.text();
    if (std::ranges::none_of(bundle_ids, [&](const std::string& id) { return same_app(text, id); })) {
      out.push_back(app);
    }
  }
  return out;
}

std::expected<DraftParts, TemplatesNotice> draft_parts(const TemplateDraft& draft) {
  const std::string name_text = protocol::text::trimmed(draft.name);
  if (name_text.empty()) return std::unexpected(TemplatesNotice{TemplatesNotice::NameMissing{}});
  auto name = wire::TemplateName::make(NativeText::from_text(name_text));
  if (!name) return std::unexpected(TemplatesNotice{TemplatesNotice::NameTooLong{}});

  std::vector<wire::TemplateHeading> headings;
  for (const auto& heading : draft.headings) {
    if (!heading.kept) continue;
    const std::string text = protocol::text::trimmed(heading.text);
    if (text.empty()) continue;
    auto made = wire::TemplateHeading::make(NativeText::from_text(text));
    if (!made) return std::unexpected(TemplatesNotice{TemplatesNotice::HeadingTooLong{}});
    headings.push_back(std::move(*made));
  }

  std::vector<wire::AlwaysIncludeLine> lines;
  for (const auto& line : draft.lines) {
    auto made = wire::AlwaysIncludeLine::make(NativeText::from_text(protocol::text::trimmed(line)));
    if (!made) return std::unexpected(TemplatesNotice{TemplatesNotice::LineTooLong{}});
    lines.push_back(std::move(*made));
  }
  return DraftParts{std::move(*name), ordered_traits(draft), std::move(headings), std::move(lines)};
}

std::expected<Template, TemplatesNotice> draft_template(const TemplateDraft& draft) {
  auto parts = draft_parts(draft);
  if (!parts) return std::unexpected(parts.error());
  const TemplatesNotice refused{TemplatesNotice::SaveFailed{}};
  auto id = wire::TemplateId::make(NativeText(draft.id));
  if (!id) return std::unexpected(refused);
  std::vector<wire::TemplateAutomaticInElement> apps;
  for (const auto& app : draft.apps) {
    auto made = wire::TemplateAutomaticInElement::make(NativeText::from_text(app));
    if (!made) return std::unexpected(refused);
    apps.push_back(std::move(*made));
  }
  auto made = Template::make(std::move(*id), std::move(parts->name), draft.starter, std::move(parts->traits),
                             std::move(parts->headings), std::move(parts->lines), draft.wording, std::move(apps));
  if (!made) return std::unexpected(refused);
  return std::move(*made);
}

}  // namespace velunor::features::templates

#include "velunor/client/snippets/snippet_input.hpp"

#include <limits>

#include "dictionary/listing_support.hpp"
#include "velunor/protocol/feedback/canonical_text_feedback.hpp"
#include "velunor/protocol/generated/rules.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/protocol/text/utf16.hpp"

namespace velunor::client::snippets {

namespace generated = protocol::generated;
using protocol::runtime::NativeText;

namespace {

// The id of the first of the root's checks that refuses the text, walking
// groups in place; a check that cannot be evaluated refuses too (with no id).
// An unknown root refuses nothing.
std::optional<std::string> first_failing_rule(std::string_view root, const std::string& text) {
  const auto checks = generated::rules::root_checks(root);
  if (!checks) return std::nullopt;
  auto failure = protocol::feedback::first_failure(text, protocol::text::is_well_formed_utf8(text), *checks);
  if (!failure) return std::string();
  return *failure;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const SnippetRefusal& refusal) {
  switch (refusal.kind) {
    case SnippetRefusal::Kind::Trigger:
      return out << "Trigger(" << *refusal.text << ")";
    case SnippetRefusal::Kind::TriggerWithoutLetterOrDigit:
      return out << "TriggerWithoutLetterOrDigit";
    case SnippetRefusal::Kind::Expansion:
      return out << "Expansion(" << *refusal.text << ")";
  }
  return out;
}

std::string canonical_expansion(std::string_view expansion) {
  std::string lines;
  lines.reserve(expansion.size());
  for (std::size_t i = 0; i < expansion.size(); ++i) {
    if (expansion[i] != '\r') {
      lines += expansion[i];
      continue;
    }
    lines += '\n';
    if (i + 1 < expansion.size() && expansion[i + 1] == '\n') ++i;
  }
  return protocol::text::trimmed(lines);
}

std::expected<CheckedSnippet, SnippetRefusal> SnippetInput::check(std::string_view trigger,
                                                                  std::string_view expansion) {
  const std::string trimmed = protocol::text::trimmed(trigger);
  if (const auto rule = first_failing_rule("SnippetTrigger", trimmed)) {
    if (*rule == "text.trimmedNonEmpty") return std::unexpected(SnippetRefusal::trigger(TextRefusal::empty()));
    if (*rule == "text.noControls") {
      return std::unexpected(SnippetRefusal::trigger(TextRefusal::control_characters()));
    }
    if (*rule == "text.scalarMax") {
      return std::unexpected(SnippetRefusal::trigger(TextRefusal::too_long(kTriggerLimit)));
    }
    if (*rule == "snippet.triggerHasLetterOrDigit") return std::unexpected(SnippetRefusal::without_letter_or_digit());
    return std::unexpected(SnippetRefusal::trigger(TextRefusal::invalid()));
  }
  auto checked_trigger = generated::SnippetTrigger::make(NativeText::from_text(trimmed));
  if (!checked_trigger) return std::unexpected(SnippetRefusal::trigger(TextRefusal::invalid()));

  const std::string canonical = canonical_expansion(expansion);
  if (const auto rule = first_failing_rule("SnippetExpansion", canonical)) {
    if (*rule == "text.trimmedNonEmpty") return std::unexpected(SnippetRefusal::expansion(TextRefusal::empty()));
    if (*rule == "snippet.expansionNoControls") {
      return std::unexpected(SnippetRefusal::expansion(TextRefusal::control_characters()));
    }
    if (*rule == "text.scalarMax") {
      return std::unexpected(SnippetRefusal::expansion(TextRefusal::too_long(kExpansionLimit)));
    }
    return std::unexpected(SnippetRefusal::expansion(TextRefusal::invalid()));
  }
  auto checked_expansion = generated::SnippetExpansion::make(NativeText::from_text(canonical));
  if (!checked_expansion) return std::unexpected(SnippetRefusal::expansion(TextRefusal::invalid()));
  return CheckedSnippet{std::move(*checked_trigger), std::move(*checked_expansion)};
}

ExpansionCount SnippetInput::count(std::string_view expansion) {
  const std::size_t scalars = protocol::text::scalar_count(canonical_expansion(expansion));
  constexpr auto largest = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
  return ExpansionCount{static_cast<std::int64_t>(std::min(scalars, largest)),
                        static_cast<std::int64_t>(kExpansionLimit)};
}

std::expected<std::optional<NativeText>, TextRefusal> SnippetInput::search(std::string_view typed) {
  return dictionary::listing::typed_search<generated::SnippetListQuery>(typed);
}

SnippetChanges SnippetInput::changes(const CheckedSnippet& checked, const generated::Snippet& stored) {
  return SnippetChanges{checked.first.value() != stored.trigger().value(),
                        checked.second.value() != stored.expansion().value()};
}

std::optional<SnippetRefusal> SnippetInput::refusal(const generated::ApiError& error) {
  if (auto trigger = dictionary::refusal_at(error, "trigger", kTriggerLimit)) {
    return SnippetRefusal::trigger(*trigger);
  }
  if (auto expansion = dictionary::refusal_at(error, "expansion", kExpansionLimit)) {
    return SnippetRefusal::expansion(*expansion);
  }
  return std::nullopt;
}

}  // namespace velunor::client::snippets

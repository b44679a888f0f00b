#include "velunor/protocol/feedback/canonical_text_feedback.hpp"

#include <array>
#include <utility>

#include "velunor/protocol/generated/rules.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/runtime/rules.hpp"
#include "velunor/protocol/runtime/value.hpp"

namespace velunor::protocol::feedback {

namespace {

using runtime::Check;
using runtime::RuleValue;
using Walk = std::expected<std::optional<std::string>, FeedbackFailure>;

struct Mapping {
  std::string_view rule_id;
  CanonicalTextFeedback feedback;
};

constexpr std::array<Mapping, 4> kDictionary{{
    {"text.wellFormed", CanonicalTextFeedback::WellFormed},
    {"text.trimmedNonEmpty", CanonicalTextFeedback::TrimmedNonEmpty},
    {"text.noControls", CanonicalTextFeedback::NoControls},
    {"text.scalarMax", CanonicalTextFeedback::ScalarMax},
}};

constexpr std::array<Mapping, 3> kDescription{{
    {"text.wellFormed", CanonicalTextFeedback::WellFormed},
    {"text.nonBlank", CanonicalTextFeedback::NonBlank},
    {"text.utf8Max", CanonicalTextFeedback::Utf8Max},
}};

RuleValue examined(std::string_view text, bool well_formed) {
  if (!well_formed) return RuleValue(std::u16string(1, char16_t{0xD800}));
  return RuleValue(runtime::NativeText::from_text(text).units);
}

// The depth-first walk: the first refusing rule's id, none, or the engine's
// own failure.
Walk failed(const std::vector<Check>& checks, const RuleValue& value) {
  for (const auto& check : checks) {
    if (const auto* group = check.if_group()) {
      auto inner = failed(group->checks, value);
      if (!inner || *inner) return inner;
      continue;
    }
    const auto& rule = check.if_leaf()->rule;
    auto accepted = runtime::rules::accepts(rule, value);
    if (!accepted) return std::unexpected(FeedbackFailure{accepted.error().description});
    if (!*accepted) return rule.id;
  }
  return std::nullopt;
}

template <std::size_t N>
Feedback mapped(Walk walk, const std::array<Mapping, N>& table, std::string_view unmapped) {
  if (!walk) return std::unexpected(std::move(walk.error()));
  if (!*walk) return std::nullopt;
  for (const auto& [rule_id, feedback] : table) {
    if (**walk == rule_id) return feedback;
  }
  return std::unexpected(FeedbackFailure{std::string(unmapped)});
}

std::expected<std::vector<Check>, FeedbackFailure> root_checks(std::string_view type_name) {
  auto checks = generated::rules::root_checks(type_name);
  if (!checks) return std::unexpected(FeedbackFailure{"missing generated feedback root"});
  return std::move(*checks);
}

}  // namespace

const char* name(CanonicalTextFeedback feedback) noexcept {
  switch (feedback) {
    case CanonicalTextFeedback::WellFormed:
      return "WellFormed";
    case CanonicalTextFeedback::TrimmedNonEmpty:
      return "TrimmedNonEmpty";
    case CanonicalTextFeedback::NoControls:
      return "NoControls";
    case CanonicalTextFeedback::ScalarMax:
      return "ScalarMax";
    case CanonicalTextFeedback::NonBlank:
      return "NonBlank";
    case CanonicalTextFeedback::Utf8Max:
      return "Utf8Max";
  }
  return "WellFormed";
}

std::ostream& operator<<(std::ostream& out, CanonicalTextFeedback feedback) { return out << name(feedback); }

std::ostream& operator<<(std::ostream& out, const FeedbackFailure& failure) {
  return out << "FeedbackFailure { message: \"" << failure.message << "\" }";
}

std::expected<std::optional<std::string>, FeedbackFailure> first_failure(std::string_view text, bool well_formed,
                                                                         const std::vector<Check>& checks) {
  return failed(checks, examined(text, well_formed));
}

Feedback dictionary_with_checks(std::string_view text, bool well_formed, const std::vector<Check>& checks) {
  return mapped(first_failure(text, well_formed, checks), kDictionary, "unmapped dictionary feedback rule");
}

Feedback dictionary(std::string_view text, bool well_formed) {
  auto checks = root_checks("DictionaryPhrase");
  if (!checks) return std::unexpected(std::move(checks.error()));
  return dictionary_with_checks(text, well_formed, *checks);
}

Feedback description(std::string_view text, bool well_formed) {
  auto checks = root_checks("ProblemReportDescription");
  if (!checks) return std::unexpected(std::move(checks.error()));
  return mapped(first_failure(text, well_formed, *checks), kDescription, "unmapped description feedback rule");
}

}  // namespace velunor::protocol::feedback

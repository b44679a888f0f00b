#include "velunor/session/session/recovery.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <variant>

#include "velunor/protocol/text/utf16.hpp"

namespace velunor::session {

namespace wire = protocol::generated;

std::optional<RecoveryScope> RecoveryScope::of(const target::TargetFacts& facts,
                                               const client::policy::ApplicationPolicyAccess* access) {
  auto key = facts.policy_key();
  if (!key) return std::nullopt;
  RecoveryScope scope{std::move(*key), 0, std::nullopt};
  if (access != nullptr) {
    scope.epoch = access->epoch();
    scope.restriction = access->snapshot().restriction_identity();
  }
  return scope;
}

namespace recovery {

namespace {

// The text of an insertion or the replacement of a selection.
std::optional<std::string> planned_text(const std::optional<wire::DictationAction>& planned) {
  if (!planned) return std::nullopt;
  if (const auto* insert = std::get_if<wire::InsertText>(&planned->value())) {
    return std::string(insert->text().text());
  }
  if (const auto* replace = std::get_if<wire::ReplaceSelection>(&planned->value())) {
    return std::string(replace->text().text());
  }
  return std::nullopt;
}

}  // namespace

bool has_content(std::u16string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    UChar32 c = 0;
    U16_NEXT(text.data(), at, text.size(), c);
    if (!u_isUWhiteSpace(c)) return true;
  }
  return false;
}

bool recovery_allowed(const std::optional<RecoveryScope>& scope,
                      const client::policy::ApplicationPolicyAccess* access) {
  if (access == nullptr) return true;
  if (!scope) return false;
  if (scope->epoch != access->epoch()) return false;
  // Compared as they are: a policy that restricted nothing and now restricts
  // something has changed as much as one whose denials changed.
  if (access->snapshot().restriction_identity() != scope->restriction) return false;
  static constexpr std::array<wire::ApplicationPolicyOperation, 1> paste = {
      wire::ApplicationPolicyOperation::clipboardPaste};
  return access->allows(protocol::text::utf16_from_utf8(scope->policy_key), paste);
}

Kept kept(const DictationTerminal& terminal, const std::optional<wire::DictationAction>& planned,
          const std::optional<std::u16string>& final_text, const std::optional<std::u16string>& latest_partial) {
  const auto* outcome = std::get_if<wire::SessionOutcome>(&terminal.value);
  const bool failed = std::holds_alternative<DictationFailure>(terminal.value);
  const bool unwritten = failed || (outcome != nullptr && *outcome != wire::SessionOutcome::Applied);
  Kept kept;
  if (unwritten) {
    if (auto text = planned_text(planned)) {
      kept.recovery = std::move(text);
    } else if (final_text) {
      kept.recovery = protocol::text::utf8_from_utf16(*final_text);
    } else if (latest_partial && has_content(*latest_partial)) {
      kept.recovery = protocol::text::utf8_from_utf16(*latest_partial);
    }
  }
  if ((outcome != nullptr || failed) && final_text && has_content(*final_text)) {
    kept.heard = protocol::text::utf8_from_utf16(*final_text);
  } else if (failed && !final_text && latest_partial && has_content(*latest_partial)) {
    // A dictation that failed before its final text still shows what was
    // heard of it, so that no failure takes the person's words with it.
    kept.heard = protocol::text::utf8_from_utf16(*latest_partial);
  }
  return kept;
}

}  // namespace recovery

}  // namespace velunor::session

#include "velunor/session/target/opening.hpp"

#include <array>
#include <utility>

#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/live/legacy_target.hpp"
#include "velunor/protocol/live/platform_target.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/views/application.hpp"

namespace velunor::session::target {

namespace generated = protocol::generated;
using protocol::runtime::DecodeError;
using protocol::runtime::NativeText;
using Operation = generated::ApplicationPolicyOperation;

namespace {

std::expected<generated::Application, DecodeError> application_of(const TargetFacts& facts) {
  if (!facts.keyboard) return protocol::views::application::legacy_macos(NativeText::from_text(facts.bundle_id));
  auto ios = generated::IosApplication::make(facts.keyboard->keyboard_type, facts.keyboard->return_key_kind, {});
  if (!ios) return std::unexpected(std::move(ios.error()));
  return generated::Application(std::move(*ios));
}

bool allows(const PolicyCheck& policy, const std::string& key, std::initializer_list<Operation> operations) {
  const std::vector<Operation> list(operations);
  return policy(key, list);
}

// Builds the event of one contract form from its cast target.
template <class Event, class Target>
std::expected<Event, DecodeError> build(
    const ClearedTarget& target, const OpeningInputs& inputs,
    std::expected<Target, DecodeError> (*cast)(const protocol::live::SessionTarget&)) {
  auto described = wire(target, inputs.clipboard, inputs.policy);
  if (!described) return std::unexpected(std::move(described.error()));
  auto cast_target = cast(*described);
  if (!cast_target) return std::unexpected(std::move(cast_target.error()));
  auto context = text_context(target, inputs.context, inputs.operation, inputs.release);
  if (!context) return std::unexpected(std::move(context.error()));
  auto revision = generated::PreferenceRevision::make(inputs.release.preference_revision);
  if (!revision) return std::unexpected(std::move(revision.error()));
  const std::optional<generated::FieldState> field = inputs.field;
  return Event::make(inputs.operation, std::move(*cast_target), std::move(*context), std::move(*revision), field,
                     inputs.template_preview);
}

}  // namespace

std::expected<protocol::live::SessionTarget, DecodeError> wire(const ClearedTarget& target, bool clipboard,
                                                               const PolicyCheck& policy) {
  const TargetFacts& facts = target.target().facts;
  auto application = application_of(facts);
  if (!application) return std::unexpected(std::move(application.error()));
  auto key = facts.policy_key();
  if (!key) return std::unexpected(std::move(key.error()));

  const SupportedOperations& offered = facts.operations;
  bool insert_text = false;
  switch (facts.insertion) {
    case InsertionRoute::direct:
      insert_text = offered.insert_at_caret && allows(policy, *key, {Operation::directInsert});
      break;
    case InsertionRoute::pasteOnly:
      insert_text = clipboard && allows(policy, *key, {Operation::clipboardPaste});
      break;
    case InsertionRoute::clipboardEditor:
      insert_text = clipboard && offered.insert_at_caret && allows(policy, *key, {Operation::clipboardPaste});
      break;
    case InsertionRoute::none:
      break;
  }

  bool replace_selection = false;
  if (offered.replace_selection) {
    const bool pasted =
        facts.insertion == InsertionRoute::pasteOnly || facts.insertion == InsertionRoute::clipboardEditor;
    const bool allowed = pasted ? allows(policy, *key, {Operation::replaceSelection, Operation::clipboardPaste})
                                : allows(policy, *key, {Operation::replaceSelection});
    replace_selection = allowed && (facts.insertion != InsertionRoute::clipboardEditor || clipboard);
  }

  return protocol::live::SessionTarget{
      .target_id = target.target().id,
      .application = std::move(*application),
      .role = facts.role,
      .editable = facts.editable,
      .secure_state = generated::SecureState::unknown,
      .capabilities = generated::TargetCapabilities(offered.read_selection, offered.read_surrounding_text, insert_text,
                                                    replace_selection, false, false),
  };
}

std::expected<generated::TextContext, DecodeError> text_context(const ClearedTarget& target,
                                                                const CapturedContext& context,
                                                                generated::RequestedOperation operation,
                                                                const ContextRelease& release) {
  const generated::TargetId& id = target.target().id;
  std::optional<generated::SelectionRange> range;
  NativeText before;
  NativeText selected;
  NativeText after;
  if (context.target_id == id && release.target_id == id && context.operation == operation) {
    std::optional<Utf16Range> anchored;
    if (const auto* caret = std::get_if<ContextAnchor::Caret>(&context.anchor.value)) {
      anchored = Utf16Range{caret->offset, caret->offset};
    } else if (const auto* selection = std::get_if<ContextAnchor::Selection>(&context.anchor.value)) {
      anchored = selection->range;
    } else if (std::holds_alternative<ContextAnchor::FocusedWindow>(context.anchor.value)) {
      anchored = Utf16Range{0, 0};
    }
    if (anchored) {
      auto made = generated::SelectionRange::make(anchored->start, anchored->end);
      if (!made) return std::unexpected(std::move(made.error()));
      range = std::move(*made);
    }
    // A focused window sends no text; an unanchored context holds none.
    const bool focused_window = std::holds_alternative<ContextAnchor::FocusedWindow>(context.anchor.value);
    if (release.include_text && !focused_window) {
      before = NativeText::from_text(context.before);
      selected = NativeText::from_text(context.selected);
      after = NativeText::from_text(context.after);
    }
  }
  const std::optional<std::int64_t> revision;
  return generated::TextContext::make(std::move(before), std::move(selected), std::move(after), std::move(range),
                                      revision);
}

std::expected<generated::SessionStarted, DecodeError> legacy_opening(const ClearedTarget& target,
                                                                     const OpeningInputs& inputs) {
  return build<generated::SessionStarted, generated::LegacyTarget>(target, inputs, &protocol::live::legacy_target_from);
}

std::expected<generated::PlatformSessionStarted, DecodeError> selected_opening(const ClearedTarget& target,
                                                                               const OpeningInputs& inputs) {
  return build<generated::PlatformSessionStarted, generated::PlatformTarget>(target, inputs,
                                                                             &protocol::live::platform_target_from);
}

std::expected<OpeningEvent, DecodeError> opening(const ClearedTarget& target, const OpeningInputs& inputs) {
  if (target.target().facts.keyboard) {
    auto selected = selected_opening(target, inputs);
    if (!selected) return std::unexpected(std::move(selected.error()));
    return OpeningEvent{std::move(*selected)};
  }
  auto legacy = legacy_opening(target, inputs);
  if (!legacy) return std::unexpected(std::move(legacy.error()));
  return OpeningEvent{std::move(*legacy)};
}

}  // namespace velunor::session::target

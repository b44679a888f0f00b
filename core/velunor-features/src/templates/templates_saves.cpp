#include <algorithm>
#include <utility>

#include "velunor/features/templates/templates_saves.hpp"

namespace velunor::features::templates {

namespace {

namespace wire = protocol::generated;

TemplatesNotice save_failed(ServiceStatus status) {
  if (status == ServiceStatus::deviceKeyLocked) return {TemplatesNotice::Status{status}};
  return {TemplatesNotice::SaveFailed{}};
}

// What a refused save tells the user, and whether the library must be read
// again because the write may have been stored.
SaveOutcome client_failure(const ClientError& error, const Write& taken, std::optional<Write>& settling) {
  const ServiceStatus status = ServiceStatus::of(error);
  if (status.drops_held()) return {SaveOutcome::Drop{status}};
  if (error.is<ClientError::Indeterminate>() || error.is<ClientError::Transport>()) {
    settling = taken;
    return {SaveOutcome::Failed{save_failed(status), true}};
  }
  if (const auto* api = error.as<ClientError::Api>()) {
    const auto& body = api->body.value();
    if (std::holds_alternative<wire::ServiceUnavailable>(body) ||
        std::holds_alternative<wire::ServerOverloaded>(body)) {
      return {SaveOutcome::Failed{{TemplatesNotice::Busy{}}, false}};
    }
    if (const auto* limit = std::get_if<wire::LimitExceeded>(&body)) {
      return {SaveOutcome::Failed{{TemplatesNotice::Full{limit->max()}}, false}};
    }
    if (std::holds_alternative<wire::RateLimited>(body)) {
      return {SaveOutcome::Failed{{TemplatesNotice::TooManyRequests{}}, false}};
    }
  }
  return {SaveOutcome::Failed{save_failed(status), false}};
}

bool stored_in(const Write& write, const ShownLibrary& shown) {
  return std::visit(
      [&](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WriteKind::Delete>) {
          return std::ranges::none_of(shown.templates,
                                      [&](const Template& t) { return t.template_id().text() == kind.template_id; });
        } else if constexpr (std::is_same_v<K, WriteKind::Undo>) {
          return std::ranges::none_of(shown.learned, [&](const wire::LearnedRule& rule) {
            return rule.template_id().text() == kind.template_id && same_app(rule.application().text(), kind.bundle_id);
          });
        } else if constexpr (std::is_same_v<K, WriteKind::Adopt>) {
          return std::ranges::any_of(shown.starters, [&](const Template& starter) {
            return starter.starter() == kind.starter && in_library(shown, starter);
          });
        } else {
          static_assert(std::is_same_v<K, WriteKind::EditorSave>);
          return write.stored && std::ranges::any_of(shown.templates, [&](const Template& t) {
                   return t.template_id() == write.stored->template_id() && t == *write.stored;
                 });
        }
      },
      write.kind.value);
}

}  // namespace

std::uint64_t Saves::start_editor(std::uint64_t editor, Template stored) {
  ++count;
  current = Write{editor, std::move(stored), {WriteKind::EditorSave{}}, count};
  return count;
}

std::uint64_t Saves::start(WriteKind kind) {
  ++count;
  const std::uint64_t editor = current ? current->editor : 0;
  current = Write{editor, std::nullopt, std::move(kind), count};
  return count;
}

std::optional<SaveOutcome> Saves::answer(std::uint64_t id, std::expected<TemplatesResponse, SaveFailure> result) {
  if (!current || current->id != id) return std::nullopt;
  Write taken = std::move(*current);
  current.reset();
  if (result) {
    settling.reset();
    return SaveOutcome{SaveOutcome::Saved{std::move(*result), taken.kind.as<WriteKind::EditorSave>() != nullptr}};
  }
  if (const auto* outdated = result.error().as<SaveFailure::Outdated>()) {
    return SaveOutcome{SaveOutcome::Outdated{outdated->current}};
  }
  return client_failure(result.error().as<SaveFailure::Failed>()->error, taken, settling);
}

void Saves::forget() {
  ++count;
  current.reset();
  settling.reset();
}

Saves::Settled Saves::settle(const std::optional<ShownLibrary>& shown, const TemplatesPage& page) {
  if (!settling) return Settled::Nothing;
  const Write write = std::move(*settling);
  settling.reset();
  if (!shown || !stored_in(write, *shown)) return Settled::Nothing;
  const bool editor_save = write.kind.as<WriteKind::EditorSave>() != nullptr;
  if (page.is<TemplatesPage::List>()) return editor_save ? Settled::Nothing : Settled::Stored;
  const auto* editor = page.as<TemplatesPage::Editor>();
  if (editor == nullptr || !editor_save || write.editor != editor->draft.editor) return Settled::Nothing;
  const auto built = draft_template(editor->draft);
  if (!built) return Settled::Stored;
  return *built == *write.stored ? Settled::StoredAsEdited : Settled::Stored;
}

}  // namespace velunor::features::templates

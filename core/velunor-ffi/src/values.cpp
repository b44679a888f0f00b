#include "velunor/ffi/values.hpp"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velunor/ffi/errors.hpp"
#include "velunor/protocol/cases.hpp"

namespace velunor::ffi {

namespace pg = protocol::generated;
using protocol::runtime::DecodeError;
using protocol::runtime::NativeText;

namespace {

using velunor::protocol::Cases;

template <typename T>
std::optional<std::string> text_of(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return value->text();
}

// A value built by a protocol constructor, or the refusal's text under the
// protocol type's name.
template <typename To, typename From>
std::expected<To, std::string> checked(std::string_view type_name, std::expected<From, DecodeError> value) {
  if (!value) return std::unexpected(refused(type_name, value.error()));
  return To(std::move(*value));
}

generated::ActionAnchor anchor_of(const auto& action) {
  const auto& precondition = action.precondition();
  return {action.session_id(), action.action_id(), action.target_id(),
          generated::ActionPrecondition{{precondition.selection_range().start(), precondition.selection_range().end()},
                                        precondition.context_revision(),
                                        precondition.selected_text_hash(),
                                        precondition.surrounding_text_hash()}};
}

generated::SelectionRange range_of(const pg::NonEmptyRange& range) { return {range.start(), range.end()}; }

}  // namespace

generated::InsertionRequest insertion_request_from(const pg::DictationAction& action) {
  return std::visit(
      [](const auto& item) {
        using T = std::decay_t<decltype(item)>;
        using Edit = generated::ActionEdit;
        auto edit = [&item]() -> Edit {
          if constexpr (std::is_same_v<T, pg::InsertText>) {
            return {Edit::insertText{item.text()}};
          } else if constexpr (std::is_same_v<T, pg::ReplaceSelection>) {
            return {Edit::replaceSelection{item.text()}};
          } else if constexpr (std::is_same_v<T, pg::ReplaceRange>) {
            return {Edit::replaceRange{range_of(item.range()), item.text()}};
          } else if constexpr (std::is_same_v<T, pg::DeleteRange>) {
            return {Edit::deleteRange{range_of(item.range())}};
          } else if constexpr (std::is_same_v<T, pg::MoveCursor>) {
            return {Edit::moveCursor{item.offset()}};
          } else {
            return {Edit::keyCommand{item.command_id()}};
          }
        }();
        return generated::InsertionRequest{anchor_of(item), std::move(edit)};
      },
      action.value());
}

std::expected<pg::DictationAction, std::string> dictation_action_from(generated::InsertionRequest request) {
  using Result = std::expected<pg::DictationAction, std::string>;
  constexpr std::string_view kName = "DictationAction";
  auto& anchor = request.anchor;
  auto& wanted = anchor.precondition;
  auto range = pg::SelectionRange::make(wanted.selection_range.start, wanted.selection_range.end);
  if (!range) return std::unexpected(refused(kName, range.error()));
  auto precondition =
      pg::ActionPrecondition::make(std::move(*range), wanted.context_revision, std::move(wanted.selected_text_hash),
                                   std::move(wanted.surrounding_text_hash));
  if (!precondition) return std::unexpected(refused(kName, precondition.error()));
  auto& session = anchor.session_id;
  auto& action = anchor.action_id;
  auto& target = anchor.target_id;
  auto& checked_precondition = *precondition;

  // The range of a range edit is checked as a non-empty range, and the edit
  // then assembled from parts that are each valid.
  auto assembled = [&](const generated::SelectionRange& wanted_range, auto&& assemble) -> Result {
    auto non_empty = pg::NonEmptyRange::make(wanted_range.start, wanted_range.end);
    if (!non_empty) return std::unexpected(refused(kName, non_empty.error()));
    return pg::DictationAction(assemble(std::move(*non_empty)));
  };
  return std::visit(
      Cases{
          [&](generated::ActionEdit::insertText& edit) -> Result {
            return checked<pg::DictationAction>(
                kName, pg::InsertText::make(std::move(session), std::move(action), std::move(target),
                                            std::move(checked_precondition), std::move(edit.text)));
          },
          [&](generated::ActionEdit::replaceSelection& edit) -> Result {
            return checked<pg::DictationAction>(
                kName, pg::ReplaceSelection::make(std::move(session), std::move(action), std::move(target),
                                                  std::move(checked_precondition), std::move(edit.text)));
          },
          [&](generated::ActionEdit::replaceRange& edit) -> Result {
            return assembled(edit.range, [&](pg::NonEmptyRange non_empty) {
              return pg::ReplaceRange(std::move(session), std::move(action), std::move(target),
                                      std::move(checked_precondition), std::move(non_empty), std::move(edit.text));
            });
          },
          [&](generated::ActionEdit::deleteRange& edit) -> Result {
            return assembled(edit.range, [&](pg::NonEmptyRange non_empty) {
              return pg::DeleteRange(std::move(session), std::move(action), std::move(target),
                                     std::move(checked_precondition), std::move(non_empty));
            });
          },
          [&](generated::ActionEdit::moveCursor& edit) -> Result {
            return checked<pg::DictationAction>(
                kName, pg::MoveCursor::make(std::move(session), std::move(action), std::move(target),
                                            std::move(checked_precondition), edit.offset));
          },
          [&](generated::ActionEdit::keyCommand& edit) -> Result {
            return pg::DictationAction(pg::KeyCommand(std::move(session), std::move(action), std::move(target),
                                                      std::move(checked_precondition), edit.command_id));
          },
      },
      request.edit.value);
}

generated::ActionReport action_report_from(const pg::ActionResult& result) {
  using Report = generated::ActionReport;
  return std::visit(Cases{
                        [](const pg::ActionApplied& item) -> Report {
                          return {Report::applied{item.action_id(), item.observed_revision()}};
                        },
                        [](const pg::ActionFailed& item) -> Report {
                          return {Report::failed{item.action_id(), item.observed_revision(), item.error()}};
                        },
                        [](const pg::ActionUnverified& item) -> Report {
                          return {Report::unverified{item.action_id(), item.observed_revision(), item.error()}};
                        },
                        [](const pg::ActionStale& item) -> Report {
                          return {Report::stale{item.action_id(), item.observed_revision(), item.error()}};
                        },
                    },
                    result.value());
}

std::expected<pg::ActionResult, std::string> action_result_from(generated::ActionReport report) {
  using Result = std::expected<pg::ActionResult, std::string>;
  constexpr std::string_view kName = "ActionResult";
  using Report = generated::ActionReport;
  return std::visit(
      Cases{
          [&](Report::applied& item) -> Result {
            return checked<pg::ActionResult>(
                kName, pg::ActionApplied::make(std::move(item.action_id), item.observed_revision));
          },
          [&](Report::failed& item) -> Result {
            return checked<pg::ActionResult>(
                kName, pg::ActionFailed::make(std::move(item.action_id), item.observed_revision, item.error));
          },
          [&](Report::unverified& item) -> Result {
            return checked<pg::ActionResult>(
                kName, pg::ActionUnverified::make(std::move(item.action_id), item.observed_revision, item.error));
          },
          [&](Report::stale& item) -> Result {
            return checked<pg::ActionResult>(
                kName, pg::ActionStale::make(std::move(item.action_id), item.observed_revision, item.error));
          },
      },
      report.value);
}

generated::ApplicationValue application_value_from(const pg::Application& application) {
  using Value = generated::ApplicationValue;
  return std::visit(
      Cases{
          [](const pg::ApplicationMacosPayload& item) -> Value { return {Value::macos{item.bundle_id().text()}}; },
          [](const pg::WindowsPackagedApplication& item) -> Value {
            return {Value::packaged{item.package_family_name().text(), item.application_id().text()}};
          },
          [](const pg::WindowsUnpackagedApplication& item) -> Value {
            return {Value::unpackaged{item.app_user_model_id().text()}};
          },
          [](const pg::IosApplication& item) -> Value {
            return {Value::ios{item.keyboard_type(), item.return_key_kind()}};
          },
      },
      application.value());
}

std::expected<pg::Application, std::string> application_from(generated::ApplicationValue value) {
  using Result = std::expected<pg::Application, std::string>;
  constexpr std::string_view kName = "Application";
  using Value = generated::ApplicationValue;
  return std::visit(
      Cases{
          [&](const Value::macos& item) -> Result {
            return checked<pg::Application>(kName,
                                            pg::ApplicationMacosPayload::make(NativeText::from_text(item.bundle_id)));
          },
          [&](const Value::packaged& item) -> Result {
            return checked<pg::Application>(
                kName, pg::WindowsPackagedApplication::make(NativeText::from_text(item.package_family_name),
                                                            NativeText::from_text(item.application_id), {}));
          },
          [&](const Value::unpackaged& item) -> Result {
            return checked<pg::Application>(
                kName, pg::WindowsUnpackagedApplication::make(NativeText::from_text(item.app_user_model_id), {}));
          },
          [&](const Value::ios& item) -> Result {
            return checked<pg::Application>(kName,
                                            pg::IosApplication::make(item.keyboard_type, item.return_key_kind, {}));
          },
      },
      value.value);
}

generated::PreferencesValue preferences_value_from(const pg::Preferences& preferences) {
  const auto& style = preferences.writing_style();
  std::vector<generated::AppPreferenceValue> apps;
  apps.reserve(preferences.apps().size());
  for (const auto& app : preferences.apps()) {
    apps.push_back(generated::AppPreferenceValue{app.application(), app.style(), app.context_enabled()});
  }
  return {preferences.locale(),
          generated::WritingStyleValue{style.remove_disfluencies(), style.add_punctuation(),
                                       style.apply_spoken_corrections(), style.tidy_grammar(),
                                       style.numbers_as_digits(), style.allow_emoji(), style.profanity()},
          preferences.default_style(),
          preferences.context_enabled(),
          std::move(apps),
          preferences.revision().value(),
          preferences.updated_at(),
          preferences.profession(),
          preferences.profession_word_list()};
}

namespace {

std::expected<pg::WritingStyle, std::string> writing_style_from(std::string_view type_name,
                                                                const generated::WritingStyleValue& wanted) {
  auto style =
      pg::WritingStyle::make(wanted.remove_disfluencies, wanted.add_punctuation, wanted.apply_spoken_corrections,
                             wanted.tidy_grammar, wanted.numbers_as_digits, wanted.allow_emoji, wanted.profanity);
  if (!style) return std::unexpected(refused(type_name, style.error()));
  return std::move(*style);
}

std::expected<std::vector<pg::AppPreference>, std::string> app_preferences_from(
    std::string_view type_name, std::vector<generated::AppPreferenceValue> values) {
  std::vector<pg::AppPreference> apps;
  apps.reserve(values.size());
  for (auto& app : values) {
    auto preference = pg::AppPreference::make(std::move(app.application), app.style, app.context_enabled);
    if (!preference) return std::unexpected(refused(type_name, preference.error()));
    apps.push_back(std::move(*preference));
  }
  return apps;
}

}  // namespace

std::expected<pg::Preferences, std::string> preferences_from(generated::PreferencesValue value) {
  constexpr std::string_view kName = "Preferences";
  auto style = writing_style_from(kName, value.writing_style);
  if (!style) return std::unexpected(std::move(style.error()));
  auto apps = app_preferences_from(kName, std::move(value.apps));
  if (!apps) return std::unexpected(std::move(apps.error()));
  auto revision = pg::PreferenceRevision::make(value.revision);
  if (!revision) return std::unexpected(refused(kName, revision.error()));
  return checked<pg::Preferences>(
      kName, pg::Preferences::make(value.locale, std::move(*style), value.default_style, value.context_enabled,
                                   std::move(*apps), std::move(*revision), std::move(value.updated_at),
                                   value.profession, value.profession_word_list));
}

std::expected<client::preferences::PreferencesPatch, std::string> preferences_patch_from(
    generated::PreferencesPatch patch) {
  constexpr std::string_view kName = "PreferencesPatch";
  client::preferences::PreferencesPatch change;
  change.revision = patch.revision;
  change.locale = patch.locale;
  if (patch.writing_style) {
    auto style = writing_style_from(kName, *patch.writing_style);
    if (!style) return std::unexpected(std::move(style.error()));
    change.writing_style = std::move(*style);
  }
  change.default_style = patch.default_style;
  change.context_enabled = patch.context_enabled;
  if (patch.apps) {
    auto apps = app_preferences_from(kName, std::move(*patch.apps));
    if (!apps) return std::unexpected(std::move(apps.error()));
    change.apps = std::move(*apps);
  }
  change.profession = patch.profession;
  change.profession_word_list = patch.profession_word_list;
  return change;
}

generated::PlatformDeviceValue platform_device_value_from(const pg::PlatformDevice& device) {
  return {device.device_id().text(),     device.name().text(), device.platform(),
          device.agent_version().text(), device.status(),      device.last_seen_at().text(),
          text_of(device.revoked_at())};
}

generated::DictionaryEntryValue dictionary_entry_value_from(const pg::DictionaryEntry& entry) {
  return {entry.entry_id().text(), entry.phrase().text(), entry.weight().value(), entry.created_at().text(),
          entry.updated_at().text()};
}

}  // namespace velunor::ffi

namespace velunor::ffi::generated {

std::ostream& operator<<(std::ostream& out, const InsertionRequest& request) {
  const auto& anchor = request.anchor;
  const auto& precondition = anchor.precondition;
  out << "InsertionRequest { session: " << anchor.session_id.text() << ", action: " << anchor.action_id.text()
      << ", target: " << anchor.target_id.text() << ", selection: " << precondition.selection_range.start << ".."
      << precondition.selection_range.end << ", edit: ";
  std::visit(
      Cases{
          [&out](const ActionEdit::insertText& edit) { out << "insertText(" << edit.text.text().size() << " bytes)"; },
          [&out](const ActionEdit::replaceSelection& edit) {
            out << "replaceSelection(" << edit.text.text().size() << " bytes)";
          },
          [&out](const ActionEdit::replaceRange& edit) {
            out << "replaceRange(" << edit.range.start << ".." << edit.range.end << ", " << edit.text.text().size()
                << " bytes)";
          },
          [&out](const ActionEdit::deleteRange& edit) {
            out << "deleteRange(" << edit.range.start << ".." << edit.range.end << ")";
          },
          [&out](const ActionEdit::moveCursor& edit) { out << "moveCursor(" << edit.offset << ")"; },
          [&out](const ActionEdit::keyCommand& edit) { out << "keyCommand(" << edit.command_id << ")"; },
      },
      request.edit.value);
  return out << " }";
}

}  // namespace velunor::ffi::generated

#include <array>

#include "velunor/service/api/handlers.hpp"

namespace velunor::service::api::handlers {

Handler handler_for(Operation operation) noexcept {
  switch (operation) {
    case Operation::EnrollDevice:
      return &enroll_device;
    case Operation::ListDevices:
      return &list_devices;
    case Operation::RevokeDevice:
      return &revoke_device;
    case Operation::GetBootstrap:
      return &get_bootstrap;
    case Operation::GetUsageSummary:
      return &get_usage_summary;
    case Operation::GetPreferences:
      return &get_preferences;
    case Operation::UpdatePreferences:
      return &update_preferences;
    case Operation::ApplyPreferenceIntent:
      return &apply_preference_intent;
    case Operation::ListDictionary:
      return &list_dictionary;
    case Operation::CreateDictionaryEntry:
      return &create_dictionary_entry;
    case Operation::UpdateDictionaryEntry:
      return &update_dictionary_entry;
    case Operation::DeleteDictionaryEntry:
      return &delete_dictionary_entry;
    case Operation::ListSnippets:
      return &list_snippets;
    case Operation::CreateSnippet:
      return &create_snippet;
    case Operation::UpdateSnippet:
      return &update_snippet;
    case Operation::DeleteSnippet:
      return &delete_snippet;
    case Operation::SubmitProblemReport:
      return &submit_problem_report;
    case Operation::RequestAccountDeletion:
      return &request_account_deletion;
    case Operation::GetAccountDeletion:
      return &get_account_deletion;
    case Operation::SubmitReliabilityEvents:
      return &submit_reliability_events;
    case Operation::SubmitDictationTraces:
      return &submit_dictation_traces;
    case Operation::GetReliabilityDiagnosticCapabilities:
      return &get_reliability_capabilities;
    case Operation::GetReliabilityDiagnosticCapabilitiesV2:
      return &get_reliability_capabilities_v2;
    case Operation::GetReliabilityDiagnosticCapabilitiesV3:
      return &get_reliability_capabilities_v3;
    case Operation::GetTemplates:
      return &get_templates;
    case Operation::SaveTemplates:
      return &save_templates;
    case Operation::ReadTemplateExample:
      return &read_template_example;
    case Operation::RegisterKeyboardKey:
      return &register_keyboard_key;
    case Operation::RevokeKeyboardKey:
      return &revoke_keyboard_key;
    default:
      return nullptr;
  }
}

}  // namespace velunor::service::api::handlers

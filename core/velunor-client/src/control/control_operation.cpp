#include "velunor/client/control/control_operation.hpp"

namespace velunor::client::control {

namespace {

struct OperationFacts {
  std::string_view wire_name;
  bool safe_to_repeat;
};

constexpr std::array<OperationFacts, kControlOperationCount> kFacts{{
    {"enrollDevice", true},
    {"getBootstrap", true},
    {"listDevices", true},
    {"revokeDevice", true},
    {"getPreferences", true},
    {"updatePreferences", false},
    {"applyPreferenceIntent", false},
    {"listDictionary", true},
    {"createDictionaryEntry", false},
    {"updateDictionaryEntry", true},
    {"deleteDictionaryEntry", true},
    {"listSnippets", true},
    {"createSnippet", false},
    {"updateSnippet", true},
    {"deleteSnippet", true},
    {"getUsageSummary", true},
    {"submitProblemReport", false},
    {"requestAccountDeletion", false},
    {"getAccountDeletion", true},
    {"submitReliabilityEvents", true},
    {"getReliabilityDiagnosticCapabilities", true},
    {"getReliabilityDiagnosticCapabilitiesV2", true},
    {"getReliabilityDiagnosticCapabilitiesV3", true},
    {"getTemplates", true},
    {"saveTemplates", false},
    {"readTemplateExample", false},
    {"submitDictationTraces", true},
    {"registerKeyboardKey", true},
    {"revokeKeyboardKey", true},
}};

const OperationFacts& facts(ControlOperation operation) noexcept {
  return kFacts[static_cast<std::size_t>(operation)];
}

constexpr std::array<ControlOperation, kControlOperationCount> all_operations() noexcept {
  std::array<ControlOperation, kControlOperationCount> all{};
  for (std::size_t i = 0; i < kControlOperationCount; ++i) {
    all[i] = static_cast<ControlOperation>(i);
  }
  return all;
}

}  // namespace

const std::array<ControlOperation, kControlOperationCount> kControlOperations = all_operations();

std::string_view wire_name(ControlOperation operation) noexcept {
  return facts(operation).wire_name;
}

bool is_safe_to_repeat(ControlOperation operation) noexcept {
  return facts(operation).safe_to_repeat;
}

std::ostream& operator<<(std::ostream& out, ControlOperation operation) {
  return out << wire_name(operation);
}

}  // namespace velunor::client::control

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace velunor::client::control {

// Every call the control client makes to the server's control API, in a
// fixed order; the ordinal is the position. The case name is the operation's
// wire name.
enum class ControlOperation : std::uint8_t {
  enrollDevice,
  getBootstrap,
  listDevices,
  revokeDevice,
  getPreferences,
  updatePreferences,
  applyPreferenceIntent,
  listDictionary,
  createDictionaryEntry,
  updateDictionaryEntry,
  deleteDictionaryEntry,
  listSnippets,
  createSnippet,
  updateSnippet,
  deleteSnippet,
  getUsageSummary,
  submitProblemReport,
  requestAccountDeletion,
  getAccountDeletion,
  submitReliabilityEvents,
  getReliabilityDiagnosticCapabilities,
  getReliabilityDiagnosticCapabilitiesV2,
  getReliabilityDiagnosticCapabilitiesV3,
  getTemplates,
  saveTemplates,
  readTemplateExample,
  submitDictationTraces,
  registerKeyboardKey,
  revokeKeyboardKey,
};

inline constexpr std::size_t kControlOperationCount = 29;

// Every operation, in order.
extern const std::array<ControlOperation, kControlOperationCount> kControlOperations;

// The wire name ("updatePreferences").
std::string_view wire_name(ControlOperation operation) noexcept;

// Whether the operation may be sent again after a failure that leaves its
// outcome open. Only the retry policy asks.
bool is_safe_to_repeat(ControlOperation operation) noexcept;

std::ostream& operator<<(std::ostream& out, ControlOperation operation);

}  // namespace velunor::client::control

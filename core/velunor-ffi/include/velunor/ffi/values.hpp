#pragma once

#include <expected>
#include <ostream>
#include <string>

#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/ffi/generated/client_handles.hpp"
#include "velunor/ffi/generated/values.hpp"
#include "velunor/protocol/generated/action_result.hpp"
#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/generated/preferences.hpp"

// The protocol values that cross as boundary records of their own, both
// ways. The way out copies field for field and cannot fail; the way back
// runs the protocol's validating constructors, and the first that refuses
// ends the conversion with the refusal's text ("DictationAction: ...").
namespace velunor::ffi {

generated::InsertionRequest insertion_request_from(const protocol::generated::DictationAction& action);
// The selection range, the precondition, then the edit's own constructor
// (which also checks the anchor's identifiers); a range of a range edit
// must be non-empty; a key command needs no check of its own.
std::expected<protocol::generated::DictationAction, std::string> dictation_action_from(
    generated::InsertionRequest request);

generated::ActionReport action_report_from(const protocol::generated::ActionResult& result);
std::expected<protocol::generated::ActionResult, std::string> action_result_from(generated::ActionReport report);

generated::ApplicationValue application_value_from(const protocol::generated::Application& application);
std::expected<protocol::generated::Application, std::string> application_from(generated::ApplicationValue value);

generated::PreferencesValue preferences_value_from(const protocol::generated::Preferences& preferences);
std::expected<protocol::generated::Preferences, std::string> preferences_from(generated::PreferencesValue value);
// The change as the client sends it; its writing style and applications
// through their constructors. What the request may carry is the client's
// own check, when it sends.
std::expected<client::preferences::PreferencesPatch, std::string> preferences_patch_from(
    generated::PreferencesPatch patch);

generated::PlatformDeviceValue platform_device_value_from(const protocol::generated::PlatformDevice& device);
generated::DictionaryEntryValue dictionary_entry_value_from(const protocol::generated::DictionaryEntry& entry);

}  // namespace velunor::ffi

namespace velunor::ffi::generated {

// The anchor and the edit's kind, with the length of each text in bytes in
// place of the text: an action carries what the user dictated.
std::ostream& operator<<(std::ostream& out, const InsertionRequest& request);

}  // namespace velunor::ffi::generated

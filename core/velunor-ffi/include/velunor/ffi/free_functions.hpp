#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velunor/client/config/device_key_address.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/setup/state.hpp"
#include "velunor/ffi/generated/reliability.hpp"
#include "velunor/session/generated/target_context.hpp"

// The boundary's free functions: single values checked or computed by the
// core's own rules, so the shell never repeats them. A check answers its
// input unchanged, byte for byte, or nothing; never a repaired form and never
// the reason.
namespace velunor::ffi {

// A text the protocol accepts as the text of an action.
std::optional<std::string> checked_action_text(std::string text);
// A text the protocol accepts as a macOS application's bundle identifier.
std::optional<std::string> checked_bundle_id(std::string bundle_id);
// A text the protocol accepts as an HTTPS URL.
std::optional<std::string> checked_https_url(std::string url);
// A text the client accepts as the HTTPS origin of the API.
std::optional<std::string> api_origin_checked(std::string text);

// The keychain address of the device key of this application and server;
// none when the bundle identifier cannot name a keychain item.
std::optional<client::config::DeviceKeyAddress> device_key_address(const std::string& bundle_identifier,
                                                                   const std::string& origin);

// SHA-256 of the text's UTF-8 bytes, as 64 lower-case hexadecimal digits.
std::string text_sha256_hex(const std::string& text);

// The supported application and application class of a bundle identifier.
generated::ReliabilityApplication reliability_application(const std::string& bundle_id);

// Erases the reliability queue's and then the dictation-trace queue's files
// that an earlier run left under the directory for the bundle identifier.
// A relative directory, a bundle identifier that cannot name a directory, a
// store held by another process or no store at all: nothing happens, and
// nothing is reported.
void reliability_queue_erase_if_present(const std::string& application_support_directory,
                                        const std::string& bundle_identifier);

// The name a hold key is stored and exchanged under.
std::string hold_key_raw(features::context::HoldKey key);

// Whether setup counts as completed on this desktop: finished, with a hold
// key stored.
bool setup_is_completed(bool setup_completed, bool has_hold_key);
// The same on the plan of these steps: a plan without the shortcut step
// needs no hold key.
bool setup_is_completed_for(const std::vector<features::setup::state::SetupStepKind>& steps, bool setup_completed,
                            bool has_hold_key);
// The steps of the desktop's and of the phone's setup, in order.
std::vector<features::setup::state::SetupStepKind> setup_steps_mac();
std::vector<features::setup::state::SetupStepKind> setup_steps_iphone();

// How far the shell reads around the focused field's insertion point, in
// UTF-16 units: the session's own limits, and their sum.
session::generated::ContextReadBounds context_read_bounds();

// The delays in milliseconds of the polls after an insertion, while the
// target settles.
std::vector<std::uint32_t> insertion_settle_polls_ms();
// How long after a dictation a template switch still applies to it.
std::uint64_t template_switch_window_ms();
// The version of the boundary's interface.
std::uint32_t ir_version();

}  // namespace velunor::ffi

#include "velunor/ffi/free_functions.hpp"

#include <utility>

#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/reliability/file_store.hpp"
#include "velunor/features/setup/flow.hpp"
#include "velunor/protocol/bundled/reliability_applications.hpp"
#include "velunor/protocol/generated/applications.hpp"
#include "velunor/protocol/generated/dictation_actions.hpp"
#include "velunor/protocol/generated/identity.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/protocol/text/measures.hpp"
#include "velunor/session/execution/direct_write.hpp"
#include "velunor/session/target/context_reading.hpp"

namespace velunor::ffi {

namespace pg = protocol::generated;
using protocol::runtime::NativeText;

namespace {

// The text itself when the check accepts it.
std::optional<std::string> kept_if(bool accepted, std::string text) {
  if (!accepted) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> checked_action_text(std::string text) {
  const bool accepted = pg::ActionText::make(NativeText::from_text(text)).has_value();
  return kept_if(accepted, std::move(text));
}

std::optional<std::string> checked_bundle_id(std::string bundle_id) {
  const bool accepted = pg::ApplicationMacosPayload::make(NativeText::from_text(bundle_id)).has_value();
  return kept_if(accepted, std::move(bundle_id));
}

std::optional<std::string> checked_https_url(std::string url) {
  const bool accepted = pg::HttpsUrl::make(NativeText::from_text(url)).has_value();
  return kept_if(accepted, std::move(url));
}

std::optional<std::string> api_origin_checked(std::string text) {
  const bool accepted = client::config::ApiOrigin::https(text).has_value();
  return kept_if(accepted, std::move(text));
}

std::optional<client::config::DeviceKeyAddress> device_key_address(const std::string& bundle_identifier,
                                                                   const std::string& origin) {
  return client::config::DeviceKeyAddress::make(bundle_identifier, origin);
}

std::string text_sha256_hex(const std::string& text) { return protocol::text::sha256_hex(text); }

generated::ReliabilityApplication reliability_application(const std::string& bundle_id) {
  const auto classification = protocol::bundled::ReliabilityApplications::classify(bundle_id);
  return {classification.supported_app, classification.app_class};
}

void reliability_queue_erase_if_present(const std::string& application_support_directory,
                                        const std::string& bundle_identifier) {
  client::reliability::store::FileReliabilityQueueStore::erase_if_present(application_support_directory,
                                                                          bundle_identifier);
  client::reliability::store::FileDictationTraceStore::erase_if_present(application_support_directory,
                                                                        bundle_identifier);
}

std::string hold_key_raw(features::context::HoldKey key) { return std::string(features::context::stored_name(key)); }

bool setup_is_completed(bool setup_completed, bool has_hold_key) {
  return features::setup::flow::SetupPlan::mac().completed(setup_completed, has_hold_key);
}

bool setup_is_completed_for(const std::vector<features::setup::state::SetupStepKind>& steps, bool setup_completed,
                            bool has_hold_key) {
  return features::setup::flow::SetupPlan{steps}.completed(setup_completed, has_hold_key);
}

std::vector<features::setup::state::SetupStepKind> setup_steps_mac() {
  return features::setup::flow::SetupPlan::mac().steps;
}

std::vector<features::setup::state::SetupStepKind> setup_steps_iphone() {
  return features::setup::flow::SetupPlan::iphone().steps;
}

session::generated::ContextReadBounds context_read_bounds() {
  using session::target::max_selection_units;
  using session::target::window_margin_units;
  return {window_margin_units, window_margin_units, max_selection_units,
          window_margin_units + window_margin_units + max_selection_units};
}

std::vector<std::uint32_t> insertion_settle_polls_ms() {
  std::vector<std::uint32_t> polls;
  for (const auto delay : session::execution::readback::settle_delays) {
    polls.push_back(static_cast<std::uint32_t>(delay.count()));
  }
  return polls;
}

std::uint64_t template_switch_window_ms() { return 8000; }

std::uint32_t ir_version() { return 1; }

}  // namespace velunor::ffi

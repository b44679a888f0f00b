#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/watch.hpp"
#include "velunor/client/config/client_configuration.hpp"
#include "velunor/client/control/answer_classification.hpp"
#include "velunor/client/control/contract_query.hpp"
#include "velunor/client/operations/control_operation.hpp"
#include "velunor/client/diagnostics/recent_diagnostics.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/http/endpoint_target.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/identity/device_key_store.hpp"
#include "velunor/client/live/keyboard_signer.hpp"
#include "velunor/client/snapshots/bootstrap_snapshot.hpp"
#include "velunor/client/snapshots/policy_client_metadata.hpp"
#include "velunor/client/snapshots/policy_snapshot.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/client/preferences/preferences_patch.hpp"
#include "velunor/client/signer/identity_provider.hpp"
#include "velunor/client/signer/request_signer.hpp"
#include "velunor/protocol/generated/devices.hpp"
#include "velunor/protocol/generated/dictionary.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/generated/problem_reports.hpp"
#include "velunor/protocol/generated/snippets.hpp"
#include "velunor/protocol/generated/template_example.hpp"
#include "velunor/protocol/generated/template_library.hpp"
#include "velunor/protocol/proof/target.hpp"
#include "velunor/protocol/runtime/schema.hpp"

namespace velunor::client::problem_reports {
class PreparedProblemReport;
}

namespace velunor::client::control {

using protocol::proof::RequestTarget;

// Turns a failed attempt into success: given the failure and the attempt's
// number (from 1).
using SettlePredicate = std::function<bool(const error::ClientError&, std::uint32_t)>;

// Answers false for every failure: what every call passes that has nothing
// to settle.
bool never(const error::ClientError& failure, std::uint32_t attempt) noexcept;

// A hook run after each attempt is signed and before it reaches the
// transport; a failure stops that attempt unsent. Shared between the copies
// that hold it.
using RequestGate =
    std::shared_ptr<const std::function<boost::asio::awaitable<std::expected<void, error::ClientError>>()>>;

// How each attempt of a call is authorised.
class ControlSigning {
 public:
  enum class Mode : std::uint8_t {
    // By the operation's own authorisation: device proof, enrolment proof or
    // the bearer token alone.
    asDeclared,
    // The keyboard key's proof only: no bearer token, no device proof.
    keyboardKey,
    // The device proof, with the keyboard key's proof headers added to it; a
    // header the device proof already set keeps its value.
    deviceWithKeyboardPossession,
  };

  static ControlSigning as_declared() { return ControlSigning(); }
  static ControlSigning keyboard_key(std::shared_ptr<const live::KeyboardRequestSigner> signer) {
    ControlSigning signing;
    signing.mode_ = Mode::keyboardKey;
    signing.keyboard_signer_ = std::move(signer);
    return signing;
  }
  static ControlSigning device_with_keyboard_possession(std::shared_ptr<live::KeyboardKeySigning> key) {
    ControlSigning signing;
    signing.mode_ = Mode::deviceWithKeyboardPossession;
    signing.keyboard_key_ = std::move(key);
    return signing;
  }

  Mode mode() const noexcept { return mode_; }
  // The signer of keyboardKey; null otherwise.
  const std::shared_ptr<const live::KeyboardRequestSigner>& keyboard_signer() const noexcept {
    return keyboard_signer_;
  }
  // The key of deviceWithKeyboardPossession; null otherwise.
  const std::shared_ptr<live::KeyboardKeySigning>& keyboard_key() const noexcept { return keyboard_key_; }

 private:
  ControlSigning() = default;
  Mode mode_ = Mode::asDeclared;
  std::shared_ptr<const live::KeyboardRequestSigner> keyboard_signer_;
  std::shared_ptr<live::KeyboardKeySigning> keyboard_key_;
};

// Whether snippets are offered to the account: unknown until the first
// bootstrap read, then offered (true) or not (false).
using SnippetsOffer = std::optional<bool>;

// The one object through which the core talks to the control API: it signs
// each request, sends it under the configured deadline, classifies the answer
// and retries, refreshes the token once, or settles, as the retry policy and
// the caller say. Copies share the transport, the keys, the clock, the
// snippets offer and the diagnostics sink. A call keeps using the client it
// was started on, which must outlive it.
class ControlClient {
 public:
  using PerformResult = std::expected<std::string, error::ClientError>;
  using BootstrapResult = std::expected<snapshots::BootstrapSnapshot, error::ClientError>;
  using PolicyResult = std::expected<snapshots::PolicySnapshot, error::ClientError>;

  // Fails with the configuration's own refusal when it does not validate.
  static std::expected<ControlClient, error::ClientError> make(
      config::ClientConfiguration configuration, std::shared_ptr<signer::IdentityProvider> identity_provider,
      std::shared_ptr<identity::DeviceKeyStore> key_store, std::shared_ptr<const http::HttpTransport> transport,
      std::shared_ptr<ports::ProofFreshness> freshness, std::shared_ptr<const async::ClientClock> clock);
  // A client with no signed-in user and no device key: it can only perform
  // with the keyboard key.
  static std::expected<ControlClient, error::ClientError> keyboard(config::ClientConfiguration configuration,
                                                                   std::shared_ptr<const http::HttpTransport> transport,
                                                                   std::shared_ptr<ports::ProofFreshness> freshness,
                                                                   std::shared_ptr<const async::ClientClock> clock);

  // The same client, recording answer identifiers into `sink`.
  ControlClient with_trace_sink(std::shared_ptr<diagnostics::RecentDiagnostics> sink) const;

  // The canonical target of the operation with these query pairs and path
  // parameters; the request-target builder's Local(invalidInput) otherwise.
  static std::expected<RequestTarget, error::ClientError> target(
      operations::ControlOperation operation, std::span<const RequestTarget::QueryPair> query = {},
      std::span<const http::endpoint_target::PathParameter> parameters = {});
  static std::expected<RequestTarget, error::ClientError> target(
      operations::ControlOperation operation, const OwnedQuery& query,
      std::span<const http::endpoint_target::PathParameter> parameters = {});

  // Runs the operation to its end: the accepted answer body (empty when the
  // answer has none) or the final failure. `target` and `body` are borrowed
  // for the whole call; `body` is copied into each signed attempt only.
  boost::asio::awaitable<PerformResult> perform(operations::ControlOperation operation, const RequestTarget& target,
                                                std::string_view body, SettlePredicate settle = never,
                                                RequestGate gate = nullptr) const;
  // The same, each attempt authorised as `signing` says.
  boost::asio::awaitable<PerformResult> perform_as(operations::ControlOperation operation, const RequestTarget& target,
                                                   std::string_view body, SettlePredicate settle, RequestGate gate,
                                                   ControlSigning signing) const;

  // Performs the operation without settling or a gate and decodes the answer
  // as T. An answer that does not decode is ProtocolViolation, or
  // Indeterminate for an operation whose lost answer leaves its outcome open.
  template <protocol::runtime::NativeSchema T>
  boost::asio::awaitable<std::expected<T, error::ClientError>> typed(operations::ControlOperation operation,
                                                                     const RequestTarget& target,
                                                                     std::string_view body = {}) const {
    auto performing = perform(operation, target, body);
    auto answer = co_await std::move(performing);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto decoded = protocol::runtime::schema::decode_canonical<T>(*answer);
    if (!decoded) co_return std::unexpected(undecodable(operation));
    co_return std::move(*decoded);
  }

  // The legacy bootstrap, with no query.
  boost::asio::awaitable<BootstrapResult> bootstrap() const;
  // The bootstrap under the "api-policy-1" contract, as a policy snapshot.
  boost::asio::awaitable<PolicyResult> policy_bootstrap(snapshots::PolicyClientMetadata metadata) const;
  // The bootstrap under the "api-policy-2" contract. A server that answers in
  // the legacy form gives a snapshot whose management is read-only.
  boost::asio::awaitable<BootstrapResult> platform_bootstrap(snapshots::PolicyClientMetadata metadata,
                                                             bool writing_tone_presets) const;

  // Enrols the device key under the configured platform's contract (the
  // legacy one on macos, "api-policy-2" on ios; windows is refused before
  // anything is sent) and records the server's device id with the key. An
  // answer naming a revoked device, another platform or another id than the
  // one already recorded is ProtocolViolation and nothing is recorded.
  boost::asio::awaitable<std::expected<protocol::generated::PlatformDevice, error::ClientError>> enroll_device(
      protocol::runtime::NativeText name, std::optional<protocol::runtime::NativeText> os_version) const;
  // Revokes a device, running `gate` before every attempt. A retried attempt
  // refused because this very device is already revoked counts as done.
  boost::asio::awaitable<std::expected<void, error::ClientError>> revoke_device(protocol::generated::DeviceId device_id,
                                                                                RequestGate gate = nullptr) const;
  // The platform-contract preferences write: the new preferences only when
  // they carry the patch's revision plus one, Indeterminate otherwise.
  // Bodies over 131,072 bytes are refused before anything is sent.
  boost::asio::awaitable<std::expected<protocol::generated::Preferences, error::ClientError>>
  update_platform_preferences(const preferences::PreferencesPatch& patch, bool writing_tone_presets,
                              RequestGate gate) const;
  // Applies a preference intent; the same answer rule, bodies over 4,096
  // bytes refused before anything is sent.
  boost::asio::awaitable<std::expected<protocol::generated::Preferences, error::ClientError>> apply_preference_intent(
      const protocol::generated::PlatformPreferenceIntentRequest& request, bool writing_tone_presets,
      RequestGate gate) const;
  // Registers the phone keyboard's key, its possession proven beside the
  // device proof: the fingerprint the server registered. An operation that
  // does not ask for possession, or an answer with another key's
  // fingerprint, is ProtocolViolation; a key that cannot give its public
  // half is Local(signing), one that is not a device public key
  // Local(invalidInput), and nothing is sent then.
  boost::asio::awaitable<std::expected<std::string, error::ClientError>> register_keyboard_key(
      std::shared_ptr<live::KeyboardKeySigning> key) const;
  // Revokes the phone keyboard's key, under the operation's own
  // authorisation.
  boost::asio::awaitable<std::expected<void, error::ClientError>> revoke_keyboard_key() const;
  // The usage summary's answer body.
  boost::asio::awaitable<PerformResult> policy_usage_summary() const;

  template <class T>
  using Result = std::expected<T, error::ClientError>;

  // The personal dictionary. A query or body that does not survive its
  // canonical round trip is Local(invalidInput) and nothing is sent. Pages
  // carry "cursor", "limit" and "q" in that order, each only when present;
  // writes select the raw-phrase contract ("contract" = "api-policy-1").
  boost::asio::awaitable<Result<protocol::generated::DictionaryListResponse>> dictionary(
      protocol::generated::DictionaryListQuery query) const;
  boost::asio::awaitable<Result<protocol::generated::DictionaryEntry>> create_raw_dictionary_entry(
      protocol::generated::CreateRawDictionaryEntryRequest request) const;
  boost::asio::awaitable<Result<protocol::generated::DictionaryEntry>> update_raw_dictionary_entry(
      protocol::generated::DictionaryEntryId entry_id,
      protocol::generated::UpdateRawDictionaryEntryRequest request) const;
  boost::asio::awaitable<Result<void>> delete_dictionary_entry(protocol::generated::DictionaryEntryId entry_id) const;

  // The snippets, in the same shape as the dictionary.
  boost::asio::awaitable<Result<protocol::generated::SnippetListResponse>> snippets(
      protocol::generated::SnippetListQuery query) const;
  boost::asio::awaitable<Result<protocol::generated::Snippet>> create_raw_snippet(
      protocol::generated::CreateRawSnippetRequest request) const;
  boost::asio::awaitable<Result<protocol::generated::Snippet>> update_raw_snippet(
      protocol::generated::SnippetId snippet_id, protocol::generated::UpdateRawSnippetRequest request) const;
  boost::asio::awaitable<Result<void>> delete_snippet(protocol::generated::SnippetId snippet_id) const;

  // The template library with the starters, as the server holds it.
  boost::asio::awaitable<Result<protocol::generated::TemplatesResponse>> templates() const;
  // Stores the library under its revision; the server answers what it holds.
  boost::asio::awaitable<Result<protocol::generated::TemplatesResponse>> save_templates(
      protocol::generated::SaveTemplateLibraryRequest request) const;
  // The server's reading of an example text.
  boost::asio::awaitable<Result<protocol::generated::TemplateExampleReading>> read_template_example(
      protocol::generated::ReadTemplateExampleRequest request) const;

  // Sends exactly the prepared report's bytes, the text the user was shown;
  // a request whose canonical bytes differ from them is Local(invalidInput)
  // and nothing is sent.
  boost::asio::awaitable<Result<protocol::generated::ProblemReportReceipt>> submit_problem_report(
      problem_reports::PreparedProblemReport report) const;

  // Publishes whether the snapshot offers snippets ("snippets" is
  // "available"), waking every receiver even when nothing changed, and
  // returns the result unchanged; an error publishes nothing.
  BootstrapResult offered(BootstrapResult result) const;
  // A receiver of the snippets offer, which has seen the current value.
  async::watch::Receiver<SnippetsOffer> snippets_offer() const;

  // ControlClient { origin: https://api.velunor.test, .. }
  friend std::ostream& operator<<(std::ostream& out, const ControlClient& client);

 private:
  ControlClient(config::ClientConfiguration configuration, std::shared_ptr<signer::IdentityProvider> identity_provider,
                std::shared_ptr<identity::DeviceKeyStore> key_store,
                std::shared_ptr<const http::HttpTransport> transport, std::shared_ptr<ports::ProofFreshness> freshness,
                std::shared_ptr<const async::ClientClock> clock);

  static error::ClientError undecodable(operations::ControlOperation operation) noexcept;

  // The platform-contract branch of enroll_device.
  boost::asio::awaitable<std::expected<protocol::generated::PlatformDevice, error::ClientError>> enroll_selected(
      protocol::generated::DeviceName name, std::optional<protocol::runtime::NativeText> os_version,
      std::optional<protocol::generated::DeviceId> recorded, protocol::generated::DevicePublicKey public_key) const;
  // Sends a platform-contract preference change and reads the stored
  // preferences from its answer.
  boost::asio::awaitable<std::expected<protocol::generated::Preferences, error::ClientError>> preference_write(
      operations::ControlOperation operation, std::expected<std::string, error::ClientError> body, std::size_t max_body,
      std::int64_t revision, bool writing_tone_presets, RequestGate gate) const;

  // One attempt's signed request, or why it could not be signed.
  boost::asio::awaitable<std::expected<SignedRequest, error::ClientError>> signed_attempt(
      const std::string& method, operations::RequestAuthorization authorization, const RequestTarget& target,
      std::string_view body, bool refresh, const ControlSigning& signing) const;

  config::ClientConfiguration configuration_;
  signer::RequestSigner signer_;
  // Where enrolment records the server's device id.
  std::shared_ptr<identity::DeviceKeyStore> key_store_;
  std::shared_ptr<const http::HttpTransport> transport_;
  std::shared_ptr<const async::ClientClock> clock_;
  std::shared_ptr<async::watch::Sender<SnippetsOffer>> offer_;
  std::shared_ptr<diagnostics::RecentDiagnostics> trace_sink_;
  // The device-possession signing makes its keyboard proof with these.
  std::shared_ptr<ports::ProofFreshness> freshness_;
};

}  // namespace velunor::client::control

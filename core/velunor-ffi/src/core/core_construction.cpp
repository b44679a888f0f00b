// Building a core: the runtime first, then the server client from the shell's
// ports, each part from the ones before it, and with session ports the
// dictation session over the client. A failure after the runtime releases
// what was built; the runtime stops in the background as it goes.
#include "velunor/ffi/core/core.hpp"

#include <utility>

#include "core/core_screens.hpp"
#include "core/held_parts.hpp"
#include "velunor/async/client_clock.hpp"
#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/live/default_websocket_connector.hpp"
#include "velunor/client/live/dictation_client.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/client/templates/templates_client.hpp"
#include "velunor/client/tls/client_config.hpp"
#include "velunor/ffi/events/session_events.hpp"
#include "velunor/ffi/free_functions.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/ports/audio_bridges.hpp"
#include "velunor/ffi/ports/exclusion_bridge.hpp"
#include "velunor/ffi/ports/insertion.hpp"
#include "velunor/ffi/ports/signer_bridge.hpp"
#include "velunor/ffi/ports/store_bridge.hpp"
#include "velunor/ffi/ports/target.hpp"
#include "velunor/ffi/screens/bar/bar_slot.hpp"
#include "velunor/session/adapters/cached_session_account.hpp"
#include "velunor/session/adapters/client_live_opening.hpp"
#include "velunor/session/adapters/templates_client_store.hpp"

namespace velunor::ffi::core {

namespace {

using Made = Core::Made;

constexpr std::uint64_t kPolicyProtocolVersion = 1;

std::unexpected<CoreStartError> configuration_refused() { return std::unexpected(CoreStartError::Configuration); }

// What the core's connections trust: the system's anchors, or only the
// named authority of a service on this computer when the configuration
// gives one, which no other origin may use.
std::expected<client::tls::ClientConfig, CoreStartError> trusted_for(const generated::CoreConfig& config,
                                                                     const client::config::ApiOrigin& origin) {
  if (!config.service_authority) {
    auto system = client::tls::platform_client_config();
    if (!system) return configuration_refused();
    return std::move(*system);
  }
  if (!origin.names_this_computer()) return configuration_refused();
  auto own = client::tls::client_config_trusting_only(*config.service_authority);
  if (!own) return configuration_refused();
  return std::move(*own);
}

std::expected<std::shared_ptr<async::CoreRuntime>, CoreStartError> made_runtime(
    const CoreSeams::RuntimeFactory& factory) {
  auto runtime = factory ? factory() : async::CoreRuntime::with_workers(2, "velunor-core");
  if (!runtime) return std::unexpected(CoreStartError::Runtime);
  return std::move(*runtime);
}

// The clocks a test block chose, else the system's.
struct Clocks {
  std::shared_ptr<async::ClientClock> clock;
  std::shared_ptr<async::WallClock> wall;
  std::shared_ptr<client::ports::ProofFreshness> proof_time;
};

Clocks clocks_of(const harness::TestChoices& choices) {
  Clocks clocks{choices.clock, choices.wall, choices.proof_time};
  if (!clocks.clock) clocks.clock = std::make_shared<async::SystemClientClock>();
  if (!clocks.wall) clocks.wall = std::make_shared<async::SystemWallClock>();
  if (!clocks.proof_time) clocks.proof_time = std::make_shared<client::ports::SystemProofFreshness>();
  return clocks;
}

// What the connections to the origin trust, and the HTTP transport over
// that trust on the runtime's threads, wrapped by a test block's where it
// gives one.
struct Connection {
  client::tls::ClientConfig trust;
  std::shared_ptr<const client::http::HttpTransport> transport;
};

std::expected<Connection, CoreStartError> connection_to(const generated::CoreConfig& config,
                                                        const client::config::ApiOrigin& origin,
                                                        const harness::TestChoices& choices,
                                                        const std::shared_ptr<async::ClientClock>& clock,
                                                        const std::shared_ptr<async::CoreRuntime>& core_runtime) {
  auto trust = trusted_for(config, origin);
  if (!trust) return std::unexpected(trust.error());
  auto platform_transport = client::http::DefaultHttpTransport::create(*trust);
  if (!platform_transport) return configuration_refused();
  std::shared_ptr<const client::http::HttpTransport> transport = std::make_shared<client::http::DefaultHttpTransport>(
      platform_transport->on_runtime(client::http::RuntimeBinding::multi_thread(core_runtime->handle())));
  if (choices.transport) transport = choices.transport(std::move(transport), clock, core_runtime);
  return Connection{std::move(*trust), std::move(transport)};
}

// The application policy's access and state, the platform support over
// them, and the credentials and sign-out that go through both.
struct PolicySide {
  std::shared_ptr<client::policy::ApplicationPolicyAccess> access;
  client::policy::ApplicationPolicyState state;
  client::policy::PlatformSupportCoordinator support;
  client::credentials::DeviceCredentials credentials;
  client::credentials::AccountSignOut sign_out;
};

PolicySide policy_side(const client::control::ControlClient& control,
                       const client::snapshots::PolicyClientMetadata& metadata,
                       const std::shared_ptr<ports::IdentityBridge>& identity,
                       const std::shared_ptr<client::identity::SealedDeviceKeyStore>& key_store,
                       const client::cache::SnapshotCache& cache, const client::config::ApiOrigin& origin,
                       const std::shared_ptr<async::WallClock>& wall, const async::RuntimeHandle& runtime) {
  auto access = client::policy::ApplicationPolicyAccess::make(wall);
  auto state = client::policy::ApplicationPolicyState::make(client::policy::ApplicationPolicyState::Parts{
      .access = access,
      .origin = origin,
      .device_keys = key_store,
      .witness_store = key_store,
      .cache = cache,
      .metadata = metadata,
      .clock = wall,
      .runtime = runtime,
  });
  auto support =
      client::policy::PlatformSupportCoordinator::make(control, metadata, identity, key_store, state, runtime);
  auto credentials = client::credentials::DeviceCredentials(key_store, identity, cache)
                         .with_platform_support(support)
                         .with_application_policy(state)
                         .with_record_reading(key_store);
  auto sign_out = client::credentials::AccountSignOut(identity, cache)
                      .with_platform_support(support)
                      .with_application_policy(state);
  return PolicySide{std::move(access), std::move(state), std::move(support), std::move(credentials),
                    std::move(sign_out)};
}

// Steps 4 to 15: the client parts over the shell's four client ports.
std::expected<ClientParts, CoreStartError> built_client(
    const generated::CoreConfig& config, const generated::PlatformPorts& ports, client::config::ApiOrigin origin,
    harness::TestChoices choices, const std::shared_ptr<async::CoreRuntime>& core_runtime,
    const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics) {
  const async::RuntimeHandle& runtime = core_runtime->handle();
  auto identity = std::make_shared<ports::IdentityBridge>(ports.identity);
  auto signer = std::make_shared<ports::SignerBridge>(ports.key_signer);
  auto secure_store = std::make_shared<ports::StoreBridge>(ports.secure_store);
  auto exclusion = std::make_shared<ports::ExclusionBridge>(ports.backup_exclusion);

  auto key_store = std::make_shared<client::identity::SealedDeviceKeyStore>(secure_store, signer, runtime);
  auto files = client::cache::FileSnapshotStore::make(config.caches_directory, config.bundle_identifier, exclusion);
  if (!files) return configuration_refused();

  auto [clock, wall, proof_time] = clocks_of(choices);
  auto connection = connection_to(config, origin, choices, clock, core_runtime);
  if (!connection) return std::unexpected(connection.error());
  auto [trust, transport] = std::move(*connection);

  auto builder = client::cache::SnapshotCache::builder(*files, key_store, runtime);
  builder.witness(key_store).clock(wall).monotonic(clock);
  auto cache = std::move(builder).build();

  auto configuration = client::config::ClientConfiguration::for_core(origin, config.agent_version, config.platform);
  if (!configuration) return configuration_refused();
  auto made_control =
      client::control::ControlClient::make(*configuration, identity, key_store, transport, proof_time, clock);
  if (!made_control) return configuration_refused();
  const auto control = made_control->with_trace_sink(diagnostics);

  auto metadata = client::snapshots::PolicyClientMetadata::make(config.agent_version, wire_platform(config.platform),
                                                                kPolicyProtocolVersion);
  if (!metadata) return configuration_refused();

  auto policy = policy_side(control, *metadata, identity, key_store, cache, origin, wall, runtime);
  client::caching_control::CachingControlClient caching(control, cache, policy.credentials);

  return ClientParts{
      .runtime = runtime,
      .configuration = std::move(*configuration),
      .control = control,
      .credentials = std::move(policy.credentials),
      .sign_out = std::move(policy.sign_out),
      .caching = std::move(caching),
      .cache = std::move(cache),
      .policy_access = std::move(policy.access),
      .policy_state = std::move(policy.state),
      .platform_support = std::move(policy.support),
      .key_store = std::move(key_store),
      .identity = std::move(identity),
      .clock = std::move(clock),
      .wall = std::move(wall),
      .proof_time = std::move(proof_time),
      .transport = std::move(transport),
      .metadata = std::move(*metadata),
      .agent_version = config.agent_version,
      .origin = std::move(origin),
      .trust = std::move(trust),
  };
}

// The session's live-session opener and account: the scripted server of a
// test block, else the live client over the platform's WebSocket connector
// and the account over the cached control client.
struct LiveSide {
  std::shared_ptr<session::ports::LiveSessionOpening> opening;
  std::shared_ptr<session::ports::SessionAccount> account;
};

std::expected<LiveSide, CoreStartError> built_live_side(
    const ClientParts& client, const std::optional<std::shared_ptr<harness::TestDictationServerObject>>& server,
    const std::shared_ptr<harness::LiveTapObject>& tap,
    const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics) {
  if (server && *server) return LiveSide{(*server)->opening(), (*server)->account()};
  auto platform_connector = client::live::DefaultWebSocketConnector::create(client.runtime, client.trust);
  if (!platform_connector) return configuration_refused();
  std::shared_ptr<const client::live::WebSocketConnector> connector =
      std::make_shared<const client::live::DefaultWebSocketConnector>(std::move(*platform_connector));
  // A harness's tap sees every channel the live client opens.
  if (tap) connector = tap->connector(std::move(connector), client.runtime);
  auto live = client::live::DictationClient::make(
      client.configuration, client.identity, client.key_store, std::move(connector),
      client::live::DictationSeams{client.runtime, client.proof_time, client.clock,
                                   std::make_shared<const client::ports::SystemIdentifierSource>()});
  if (!live) return configuration_refused();
  auto account = session::adapters::CachedSessionAccount::make(client.caching, client.cache, client.credentials);
  return LiveSide{std::make_shared<session::adapters::ClientLiveOpening>(live->with_trace_sink(diagnostics)),
                  std::move(account)};
}

// The dictation session over the shell's session ports, its events fanned
// out to the shell's observer.
// Reliability diagnostics when the shell set them up; otherwise
// the upload queues an earlier run left behind are erased in the
// background.
std::expected<std::shared_ptr<reliability::CoreReliability>, CoreStartError> built_reliability(
    const ClientParts& client, const generated::SessionPorts& ports, const reliability::ReliabilityPlace& place) {
  if (!ports.reliability) {
    if (place.application_support_directory) {
      // Detached: nothing waits for the erasure and it reports nothing.
      (void)client.runtime.spawn_blocking(
          [directory = *place.application_support_directory, bundle = place.bundle_identifier] {
            reliability_queue_erase_if_present(directory, bundle);
          });
    }
    return nullptr;
  }
  auto assembled = reliability::CoreReliability::assemble(
      reliability::ReliabilityClient{
          .runtime = client.runtime,
          .configuration = client.configuration,
          .identity = client.identity,
          .key_store = client.key_store,
          .transport = client.transport,
          .proof_time = client.proof_time,
          .clock = client.clock,
          .wall = client.wall,
          .credentials = client.credentials,
      },
      place, *ports.reliability);
  if (!assembled) return std::unexpected(assembled.error());
  if (!*assembled) return nullptr;
  return std::move(**assembled);
}

std::expected<std::shared_ptr<SessionParts>, CoreStartError> built_session(
    const ClientParts& client, const generated::SessionPorts& ports, const reliability::ReliabilityPlace& place,
    const std::optional<std::shared_ptr<harness::TestDictationServerObject>>& server,
    const std::shared_ptr<harness::LiveTapObject>& tap, events::ScreenTaps taps) {
  const auto diagnostics = taps.diagnostics;
  auto kept_reliability = built_reliability(client, ports, place);
  if (!kept_reliability) return std::unexpected(kept_reliability.error());
  auto live = built_live_side(client, server, tap, diagnostics);
  if (!live) return std::unexpected(live.error());

  auto events = std::make_shared<events::SessionEvents>(ports.observer, std::move(taps), *kept_reliability);
  auto platform =
      session::SessionPlatform::make(session::MicrophoneSource{std::make_shared<ports::MicBridge>(ports.microphone),
                                                               std::make_shared<ports::ClockBridge>(ports.clock)},
                                     std::make_shared<ports::PermissionBridge>(ports.permission),
                                     std::make_shared<ports::InputsBridge>(ports.inputs),
                                     std::make_shared<ports::TargetBridge>(ports.targets))
          .with_inserter(std::make_shared<ports::InserterBridge>(ports.inserter))
          .with_prefs(std::make_shared<ports::PrefsBridge>(ports.prefs))
          .with_disruptions(std::make_shared<ports::DisruptionsBridge>(ports.disruptions))
          .with_observer(std::move(events));
  // The tap reports on each attempt's uplink; a replayed one gives the
  // session the long timings of slow test runs.
  auto timings = session::SessionTimings{};
  if (tap) {
    platform = std::move(platform).with_uplink_watch(tap->uplink_watch());
    if (tap->replayed()) timings = session::SessionTimings::for_tests();
  }
  auto templates = std::make_shared<const client::templates::TemplatesClient>(client.control);
  auto session_client = session::SessionClient::make(std::move(live->opening), std::move(live->account))
                            .with_clock(client.clock)
                            .with_templates(std::make_shared<session::adapters::TemplatesClientStore>(templates))
                            .with_wall_clock(client.wall)
                            .with_application_policy(client.policy_access);
  auto session = session::VelunorSession::make(std::move(platform), std::move(session_client), timings, client.runtime);
  auto practice = session::SessionPractice::make(session);
  auto parts = std::make_shared<SessionParts>(std::move(session), std::move(practice),
                                              std::make_shared<ports::TriggerBridge>(ports.trigger),
                                              std::make_shared<ports::CopyingBridge>(ports.copying));
  parts->reliability = std::move(*kept_reliability);
  return parts;
}

}  // namespace

protocol::generated::Platform wire_platform(protocol::copy::CopyPlatform platform) {
  switch (platform) {
    case protocol::copy::CopyPlatform::macos:
      return protocol::generated::Platform::macos;
    case protocol::copy::CopyPlatform::windows:
      return protocol::generated::Platform::windows;
    case protocol::copy::CopyPlatform::ios:
      return protocol::generated::Platform::ios;
  }
  return protocol::generated::Platform::macos;
}

std::string_view display(CoreStartError error) noexcept {
  return error == CoreStartError::Runtime ? "velunor: core runtime" : "velunor: core configuration";
}

Core::Core(std::shared_ptr<async::CoreRuntime> runtime,
           std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics, std::optional<ClientParts> client,
           std::shared_ptr<screens::BarSlot> bar, std::shared_ptr<SessionParts> session,
           std::unique_ptr<Screens> screens, std::unique_ptr<Held> held, bool test)
    : runtime_(std::move(runtime)),
      diagnostics_(std::move(diagnostics)),
      client_(std::move(client)),
      bar_(std::move(bar)),
      session_(std::move(session)),
      screens_(std::move(screens)),
      held_(std::move(held)),
      test_(test) {}

std::shared_ptr<Core> Core::registered(std::shared_ptr<Core> core) {
  // The screens' bridges reach the core through this cell only, so that no
  // screen keeps the core alive.
  if (core->screens_) (void)core->screens_->parts.session_ends->set(core);
  return core;
}

Core::~Core() = default;

Made Core::make(generated::CoreConfig config, generated::PlatformPorts ports) {
  CoreSeams seams;
  if (config.testing) seams.dictation = config.testing->dictation;
  return with_seams(std::move(config), std::move(ports), std::move(seams));
}

namespace {

// The origin a client is made for, and a test block's choices: the
// configuration's origin, else the test block's loopback one, else none.
struct OriginChosen {
  std::optional<client::config::ApiOrigin> origin;
  harness::TestChoices choices;
};

std::expected<OriginChosen, CoreStartError> origin_chosen(const generated::CoreConfig& config,
                                                          const harness::Harness& test_harness) {
  OriginChosen chosen;
  if (config.origin) {
    auto https = client::config::ApiOrigin::https(*config.origin);
    if (!https) return configuration_refused();
    chosen.origin = std::move(*https);
  }
  if (config.testing) {
    auto choices = test_harness.choices(*config.testing, chosen.origin.has_value());
    if (!choices) return std::unexpected(choices.error());
    chosen.choices = std::move(*choices);
    if (!chosen.origin) chosen.origin = std::move(chosen.choices.origin);
  }
  return chosen;
}

// The session side over the client parts and the session ports, its
// reliability kept where the configuration places it and its events
// tapped for the screens.
std::expected<std::shared_ptr<SessionParts>, CoreStartError> session_side(
    const generated::CoreConfig& config, const generated::PlatformPorts& ports, const CoreSeams& seams,
    const ClientParts& client, const Core::Screens* screens,
    const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics,
    const std::shared_ptr<screens::BarSlot>& bar) {
  const reliability::ReliabilityPlace place{
      .application_support_directory = config.application_support_directory,
      .bundle_identifier = config.bundle_identifier,
      .backup_exclusion = std::make_shared<ports::ExclusionBridge>(ports.backup_exclusion),
  };
  std::optional<features::service::ServiceLink> service;
  if (screens) service = service_link(*screens);
  return built_session(client, *ports.session, place, seams.dictation, config.live_tap ? *config.live_tap : nullptr,
                       events::ScreenTaps{diagnostics, bar, std::move(service)});
}

}  // namespace

Made Core::with_seams(generated::CoreConfig config, generated::PlatformPorts ports, CoreSeams seams) {
  const auto& test_harness = harness::harness();
  if (!test_harness.built() && (config.testing || config.live_tap)) return configuration_refused();

  // 1. The runtime; without it the ports and configuration go as they came.
  auto runtime = made_runtime(seams.runtime);
  if (!runtime) return std::unexpected(runtime.error());
  // A failure from here on stops the runtime; dropping the parts built on
  // it releases them.
  struct StopUnlessBuilt {
    async::CoreRuntime* runtime;
    bool built = false;
    ~StopUnlessBuilt() {
      if (!built) runtime->shutdown();
    }
  } stop{runtime->get()};
  // 2. The recent diagnostics.
  auto diagnostics = std::make_shared<client::diagnostics::RecentDiagnostics>();

  // 3. The origin: the configuration's, else a test block's loopback one,
  // else no client.
  auto chosen = origin_chosen(config, test_harness);
  if (!chosen) return std::unexpected(chosen.error());
  auto& [origin, choices] = *chosen;

  std::optional<ClientParts> client;
  if (origin) {
    auto parts = built_client(config, ports, std::move(*origin), std::move(choices), *runtime, diagnostics);
    if (!parts) return std::unexpected(parts.error());
    client = std::move(*parts);
  }

  // 16. The screen parts and the screens that report to the banner.
  std::unique_ptr<Screens> screens;
  if (ports.screens) {
    screens = built_account_screens((*runtime)->handle(), client, diagnostics, wire_platform(config.platform),
                                    config.links, config.build, std::move(*ports.screens));
    ports.screens.reset();
  }
  // 17. The slot of the screen that shows the session's dictations.
  auto bar = std::make_shared<screens::BarSlot>();

  // 18. The session side, only with client parts and session ports.
  std::shared_ptr<SessionParts> session;
  if (client && ports.session) {
    auto built = session_side(config, ports, seams, *client, screens.get(), diagnostics, bar);
    if (!built) return std::unexpected(built.error());
    session = std::move(*built);
  }
  // 19 and 20.
  if (screens) add_library_screens(*screens, (*runtime)->handle(), client);

  auto held = std::make_unique<Held>();
  held->platform = config.platform;
  held->links = std::move(config.links);
  held->build = std::move(config.build);
  held->application_support_directory = std::move(config.application_support_directory);
  held->live_tap = std::move(config.live_tap);
  if (config.testing) held->testing = std::move(config.testing);
  held->dictation = std::move(seams.dictation);
  // A reliability setup that set up no diagnostics lends the core nothing:
  // its two ports go back to the shell now, not when the core goes.
  if (ports.session && (!session || !session->reliability)) ports.session->reliability.reset();
  held->session = std::move(ports.session);
  const bool test = held->testing.has_value();
  stop.built = true;
  // 21 and 22.
  return registered(
      std::shared_ptr<Core>(new Core(std::move(*runtime), std::move(diagnostics), std::move(client), std::move(bar),
                                     std::move(session), std::move(screens), std::move(held), test)));
}

Made Core::without_client(protocol::copy::CopyPlatform platform, generated::CoreLinks links,
                          std::optional<features::context::BuildFacts> build, generated::ScreenPorts screens,
                          CoreSeams::RuntimeFactory runtime_factory) {
  auto runtime = made_runtime(runtime_factory);
  if (!runtime) return std::unexpected(runtime.error());
  auto diagnostics = std::make_shared<client::diagnostics::RecentDiagnostics>();
  const std::optional<ClientParts> no_client;
  auto made = built_account_screens((*runtime)->handle(), no_client, diagnostics, wire_platform(platform), links, build,
                                    std::move(screens));
  add_library_screens(*made, (*runtime)->handle(), no_client);
  auto held = std::make_unique<Held>();
  held->platform = platform;
  held->links = std::move(links);
  held->build = std::move(build);
  return registered(std::shared_ptr<Core>(new Core(std::move(*runtime), std::move(diagnostics), std::nullopt,
                                                   std::make_shared<screens::BarSlot>(), nullptr, std::move(made),
                                                   std::move(held), false)));
}

}  // namespace velunor::ffi::core

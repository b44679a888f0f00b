// Building a core: the runtime first, then the server client from the shell's
// ports, each part from the ones before it. A failure after the runtime
// releases what was built; the runtime stops in the background as it goes.
#include "velunor/ffi/core/core.hpp"

#include <utility>

#include "core/held_parts.hpp"
#include "velunor/async/client_clock.hpp"
#include "velunor/client/cache/file_store.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/ports/exclusion_bridge.hpp"
#include "velunor/ffi/ports/signer_bridge.hpp"
#include "velunor/ffi/ports/store_bridge.hpp"

namespace velunor::ffi::core {

namespace {

using Made = Core::Made;


constexpr std::uint64_t kPolicyProtocolVersion = 1;

std::unexpected<CoreStartError> configuration_refused() {
  return std::unexpected(CoreStartError::Configuration);
}

std::expected<std::shared_ptr<async::CoreRuntime>, CoreStartError> made_runtime(
    const CoreSeams::RuntimeFactory& factory) {
  auto runtime = factory ? factory() : async::CoreRuntime::with_workers(2, "velunor-core");
  if (!runtime) return std::unexpected(CoreStartError::Runtime);
  return std::move(*runtime);
}

protocol::generated::Platform wire_platform(protocol::copy::CopyPlatform platform) {
  switch (platform) {
    case protocol::copy::CopyPlatform::macos: return protocol::generated::Platform::macos;
    case protocol::copy::CopyPlatform::windows: return protocol::generated::Platform::windows;
    case protocol::copy::CopyPlatform::ios: return protocol::generated::Platform::ios;
  }
  return protocol::generated::Platform::macos;
}

// Steps 4 to 15: the client parts over the shell's four client ports.
std::expected<ClientParts, CoreStartError> built_client(const generated::CoreConfig& config,
                                                        const generated::PlatformPorts& ports,
                                                        client::config::ApiOrigin origin, harness::TestChoices choices,
                                                        const std::shared_ptr<async::CoreRuntime>& core_runtime,
                                                        const std::shared_ptr<client::diagnostics::RecentDiagnostics>& diagnostics) {
  const async::RuntimeHandle& runtime = core_runtime->handle();
  auto identity = std::make_shared<ports::IdentityBridge>(ports.identity);
  auto signer = std::make_shared<ports::SignerBridge>(ports.key_signer);
  auto secure_store = std::make_shared<ports::StoreBridge>(ports.secure_store);
  auto exclusion = std::make_shared<ports::ExclusionBridge>(ports.backup_exclusion);

  auto key_store = std::make_shared<client::identity::SealedDeviceKeyStore>(secure_store, signer, runtime);
  auto files = client::cache::FileSnapshotStore::make(config.caches_directory, config.bundle_identifier, exclusion);
  if (!files) return configuration_refused();

  std::shared_ptr<async::ClientClock> clock = choices.clock;
  if (!clock) clock = std::make_shared<async::SystemClientClock>();
  std::shared_ptr<async::WallClock> wall = choices.wall;
  if (!wall) wall = std::make_shared<async::SystemWallClock>();
  std::shared_ptr<client::ports::ProofFreshness> proof_time = choices.proof_time;
  if (!proof_time) proof_time = std::make_shared<client::ports::SystemProofFreshness>();

  auto platform_transport = client::http::DefaultHttpTransport::platform();
  if (!platform_transport) return configuration_refused();
  std::shared_ptr<const client::http::HttpTransport> transport = std::make_shared<client::http::DefaultHttpTransport>(
      platform_transport->on_runtime(client::http::RuntimeBinding::multi_thread(runtime)));
  if (choices.transport) transport = choices.transport(std::move(transport), clock, core_runtime);

  auto builder = client::cache::SnapshotCache::builder(*files, key_store, runtime);
  builder.witness(key_store).clock(wall).monotonic(clock);
  auto cache = std::move(builder).build();

  auto configuration = client::config::ClientConfiguration::for_core(origin, config.agent_version, config.platform);
  if (!configuration) return configuration_refused();
  auto made_control = client::control::ControlClient::make(*configuration, identity, key_store, transport,
                                                           proof_time, clock);
  if (!made_control) return configuration_refused();
  const auto control = made_control->with_trace_sink(diagnostics);

  auto metadata =
      client::snapshots::PolicyClientMetadata::make(config.agent_version, wire_platform(config.platform),
                                                    kPolicyProtocolVersion);
  if (!metadata) return configuration_refused();

  auto access = client::policy::ApplicationPolicyAccess::make(wall);
  auto state = client::policy::ApplicationPolicyState::make(client::policy::ApplicationPolicyState::Parts{
      .access = access,
      .origin = origin,
      .device_keys = key_store,
      .witness_store = key_store,
      .cache = cache,
      .metadata = *metadata,
      .clock = wall,
      .runtime = runtime,
  });
  auto support = client::policy::PlatformSupportCoordinator::make(control, *metadata, identity, key_store, state, runtime);
  auto credentials = client::credentials::DeviceCredentials(key_store, identity, cache)
                         .with_platform_support(support)
                         .with_application_policy(state)
                         .with_record_reading(key_store);
  auto sign_out = client::credentials::AccountSignOut(identity, cache)
                      .with_platform_support(support)
                      .with_application_policy(state);
  client::caching_control::CachingControlClient caching(control, cache, credentials);

  return ClientParts{
      .runtime = runtime,
      .configuration = std::move(*configuration),
      .control = control,
      .credentials = std::move(credentials),
      .sign_out = std::move(sign_out),
      .caching = std::move(caching),
      .cache = std::move(cache),
      .policy_access = std::move(access),
      .policy_state = std::move(state),
      .platform_support = std::move(support),
      .key_store = std::move(key_store),
      .identity = std::move(identity),
      .clock = std::move(clock),
      .wall = std::move(wall),
      .proof_time = std::move(proof_time),
      .transport = std::move(transport),
      .metadata = std::move(*metadata),
      .agent_version = config.agent_version,
      .origin = std::move(origin),
  };
}

}  // namespace

std::string_view display(CoreStartError error) noexcept {
  return error == CoreStartError::Runtime ? "velunor: core runtime" : "velunor: core configuration";
}

Core::Core(std::shared_ptr<async::CoreRuntime> runtime,
           std::shared_ptr<client::diagnostics::RecentDiagnostics> diagnostics, std::optional<ClientParts> client,
           std::unique_ptr<Held> held, bool test)
    : runtime_(std::move(runtime)),
      diagnostics_(std::move(diagnostics)),
      client_(std::move(client)),
      held_(std::move(held)),
      test_(test) {}

Core::~Core() = default;

Made Core::make(generated::CoreConfig config, generated::PlatformPorts ports) {
  CoreSeams seams;
  if (config.testing) seams.dictation = config.testing->dictation;
  return with_seams(std::move(config), std::move(ports), std::move(seams));
}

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
  std::optional<client::config::ApiOrigin> origin;
  harness::TestChoices choices;
  if (config.origin) {
    auto https = client::config::ApiOrigin::https(*config.origin);
    if (!https) return configuration_refused();
    origin = std::move(*https);
  }
  if (config.testing) {
    auto chosen = test_harness.choices(*config.testing, origin.has_value());
    if (!chosen) return std::unexpected(chosen.error());
    choices = std::move(*chosen);
    if (!origin) origin = std::move(choices.origin);
  }

  std::optional<ClientParts> client;
  if (origin) {
    auto parts = built_client(config, ports, std::move(*origin), std::move(choices), *runtime, diagnostics);
    if (!parts) return std::unexpected(parts.error());
    client = std::move(*parts);
  }

  auto held = std::make_unique<Held>();
  held->platform = config.platform;
  held->links = std::move(config.links);
  held->build = std::move(config.build);
  held->application_support_directory = std::move(config.application_support_directory);
  held->live_tap = std::move(config.live_tap);
  if (config.testing) held->testing = std::move(config.testing);
  held->dictation = std::move(seams.dictation);
  held->session = std::move(ports.session);
  held->screens = std::move(ports.screens);
  const bool test = held->testing.has_value();
  stop.built = true;
  return std::shared_ptr<Core>(
      new Core(std::move(*runtime), std::move(diagnostics), std::move(client), std::move(held), test));
}

Made Core::without_client(protocol::copy::CopyPlatform platform, generated::CoreLinks links,
                          std::optional<features::context::BuildFacts> build, generated::ScreenPorts screens,
                          CoreSeams::RuntimeFactory runtime_factory) {
  auto runtime = made_runtime(runtime_factory);
  if (!runtime) return std::unexpected(runtime.error());
  auto held = std::make_unique<Held>();
  held->platform = platform;
  held->links = std::move(links);
  held->build = std::move(build);
  held->screens = std::move(screens);
  return std::shared_ptr<Core>(new Core(std::move(*runtime), std::make_shared<client::diagnostics::RecentDiagnostics>(),
                                        std::nullopt, std::move(held), false));
}

}  // namespace velunor::ffi::core

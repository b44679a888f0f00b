#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velunor/async/client_clock.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/wall_clock.hpp"
#include "velunor/client/config/api_origin.hpp"
#include "velunor/client/http/http_transport.hpp"
#include "velunor/client/ports/proof_freshness.hpp"
#include "velunor/features/generated/screen_catalogue.hpp"
#include "velunor/features/generated/screen_values.hpp"
#include "velunor/features/generated/settings_ports.hpp"
#include "velunor/ffi/generated/core_config.hpp"
#include "velunor/ffi/harness/test_objects.hpp"

// The one way test behaviour reaches a core: what a test block means, and
// the test objects' constructors. The testing core library implements it;
// the product library's answer refuses everything, so that no test seam
// ships.
namespace velunor::ffi::core {
struct ClientParts;
}  // namespace velunor::ffi::core

namespace velunor::ffi::handles {
class CoreTestingDevices;
}  // namespace velunor::ffi::handles

namespace velunor::ffi::screens {
struct ScreenParts;
}  // namespace velunor::ffi::screens

namespace velunor::ffi::harness {

// Puts a test block's hook in front of the core's real transport; the hooked
// requests' deadlines run on the core's client clock.
using TransportHooking = std::function<std::shared_ptr<const client::http::HttpTransport>(
    std::shared_ptr<const client::http::HttpTransport> real, std::shared_ptr<async::ClientClock> clock,
    std::shared_ptr<async::CoreRuntime> runtime)>;

// What a core's test block replaces. A null member keeps the production
// choice.
struct TestChoices {
  // The plain-http loopback origin, when the configuration names none.
  std::optional<client::config::ApiOrigin> origin;
  std::shared_ptr<async::ClientClock> clock;
  std::shared_ptr<async::WallClock> wall;
  std::shared_ptr<client::ports::ProofFreshness> proof_time;
  TransportHooking transport;
};

class Harness {
 public:
  virtual ~Harness() = default;

  // Whether this library carries the test harness.
  virtual bool built() const noexcept = 0;
  // The choices of the test block; Configuration when it cannot be honoured
  // (a loopback port of 0 without an origin).
  virtual std::expected<TestChoices, generated::CoreStartError> choices(const generated::CoreTesting& testing,
                                                                        bool has_origin) const = 0;
  virtual std::shared_ptr<TestClockObject> test_clock() const = 0;
  virtual std::shared_ptr<TestWallClockObject> test_wall_clock(std::int64_t milliseconds) const = 0;
  // A test core's device removal over its client parts; null without the
  // test harness.
  virtual std::shared_ptr<handles::CoreTestingDevices> testing_devices(
      const core::ClientParts& parts, std::shared_ptr<async::CoreRuntime> runtime) const = 0;
  virtual std::shared_ptr<TestDictationServerObject> test_dictation_server() const = 0;
  virtual std::shared_ptr<LiveTapObject> live_tap(bool replayed) const = 0;

  // The screen catalogue of a core: `testing` says whether it was built with
  // a test block, `parts` are its screen parts (null without screen ports).
  // Without the test harness every call answers NotTesting.
  virtual std::expected<features::generated::ScreenCatalogue, features::generated::CatalogueError> screen_catalogue(
      bool testing, const screens::ScreenParts* parts, features::generated::ScreenName screen,
      std::span<const std::uint8_t> fixture) const = 0;
  virtual std::expected<std::vector<features::generated::ScreenVisibleEntry>, features::generated::CatalogueError>
  screen_visible_catalogue(bool testing, const screens::ScreenParts* parts, features::generated::ScreenName screen,
                           std::span<const std::uint8_t> fixture) const = 0;
  virtual std::expected<features::generated::ScreenVisibleEntry, features::generated::CatalogueError>
  microphone_visible(bool testing, std::string id, const features::generated::MicrophoneInputsState& state) const = 0;
};

// This library's harness. Defined once in each core library: the testing
// library's, or the product's refusing one.
const Harness& harness() noexcept;

}  // namespace velunor::ffi::harness

// The testing core's harness: the test block's loopback origin, clocks, proof
// time and HTTP hook, the test clocks and scripted server the harness
// makes, the live tap, the device removal and the screen catalogue of a test
// core.
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "velunor/async/instant_clock.hpp"
#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/ffi/harness/harness.hpp"
#include "velunor/ffi/testing/boundary_clocks.hpp"
#include "velunor/ffi/testing/handles/testing_devices.hpp"
#include "velunor/ffi/testing/http_hook.hpp"
#include "velunor/ffi/testing/boundary_dictation_server.hpp"
#include "velunor/ffi/testing/live_tap.hpp"
#include "velunor/ffi/testing/screens/screen_catalogue.hpp"

namespace velunor::ffi::harness {

namespace {

// A clock object the harness did not make here cannot be driven; refuse it.
template <typename Boundary, typename Object>
auto driven_clock(const std::shared_ptr<Object>& object) -> decltype(std::declval<Boundary&>().clock()) {
  auto* boundary = dynamic_cast<Boundary*>(object.get());
  if (boundary == nullptr) throw std::invalid_argument("velunor: a test clock of another library");
  return boundary->clock();
}

class TestingHarness final : public Harness {
 public:
  bool built() const noexcept override { return true; }

  std::expected<TestChoices, generated::CoreStartError> choices(const generated::CoreTesting& testing,
                                                                bool has_origin) const override {
    TestChoices choices;
    if (!has_origin) {
      auto origin = client::config::ApiOrigin::loopback(testing.loopback_port);
      if (!origin) return std::unexpected(generated::CoreStartError::Configuration);
      choices.origin = std::move(*origin);
    }
    if (testing.clock) {
      std::visit(
          [&](const auto& mode) {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, generated::TestClockMode::instant>) {
              choices.clock = std::make_shared<async::InstantClock>();
            } else if constexpr (std::is_same_v<Mode, generated::TestClockMode::manual>) {
              choices.clock = driven_clock<testing::BoundaryTestClock>(mode.clock);
            }
          },
          testing.clock->value);
    }
    if (testing.wall) {
      choices.wall = driven_clock<testing::BoundaryTestWallClock>(*testing.wall);
    } else if (testing.wall_time_ms) {
      choices.wall = std::make_shared<async::FixedWallClock>(*testing.wall_time_ms);
    }
    if (testing.proof_timestamp) {
      choices.proof_time = std::make_shared<::velunor::client::testing::FixedProofTime>(*testing.proof_timestamp);
    }
    if (testing.transport) {
      choices.transport = [hook = *testing.transport](std::shared_ptr<const client::http::HttpTransport> real,
                                                      std::shared_ptr<async::ClientClock> clock,
                                                      std::shared_ptr<async::CoreRuntime> runtime) {
        return std::make_shared<testing::HookTransport>(hook, std::move(real), std::move(clock), std::move(runtime));
      };
    }
    return choices;
  }

  std::shared_ptr<TestClockObject> test_clock() const override {
    return std::make_shared<testing::BoundaryTestClock>();
  }
  std::shared_ptr<TestWallClockObject> test_wall_clock(std::int64_t milliseconds) const override {
    return std::make_shared<testing::BoundaryTestWallClock>(milliseconds);
  }
  std::shared_ptr<handles::CoreTestingDevices> testing_devices(
      const core::ClientParts& parts, std::shared_ptr<async::CoreRuntime> runtime) const override {
    return std::make_shared<testing::TestingDevices>(parts, std::move(runtime));
  }
  std::shared_ptr<TestDictationServerObject> test_dictation_server() const override {
    return std::make_shared<testing::BoundaryDictationServer>();
  }
  std::shared_ptr<LiveTapObject> live_tap(bool replayed) const override { return testing::live_tap(replayed); }

  std::expected<features::generated::ScreenCatalogue, features::generated::CatalogueError> screen_catalogue(
      bool test_core, const screens::ScreenParts* parts, features::generated::ScreenName screen,
      std::span<const std::uint8_t> fixture) const override {
    return testing::screens::screen_catalogue({test_core, parts}, screen, fixture);
  }
  std::expected<std::vector<features::generated::ScreenVisibleEntry>, features::generated::CatalogueError>
  screen_visible_catalogue(bool test_core, const screens::ScreenParts* parts, features::generated::ScreenName screen,
                           std::span<const std::uint8_t> fixture) const override {
    return testing::screens::screen_visible_catalogue({test_core, parts}, screen, fixture);
  }
  std::expected<features::generated::ScreenVisibleEntry, features::generated::CatalogueError> microphone_visible(
      bool test_core, std::string id, const features::generated::MicrophoneInputsState& state) const override {
    return testing::screens::microphone_visible({test_core, nullptr}, std::move(id), state);
  }
};

}  // namespace

const Harness& harness() noexcept {
  static const TestingHarness testing;
  return testing;
}

}  // namespace velunor::ffi::harness

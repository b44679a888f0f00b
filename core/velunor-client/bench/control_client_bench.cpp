// The cost of one control call on loopback beside the bare HTTPS request it
// makes: the difference is signing (a key-store turn and a P-256 signature
// with its verification), classification and the pipeline's own work.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <memory>
#include <optional>
#include <stdexcept>

#include "bench_support.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/async/test_clock.hpp"
#include "velunor/client/control/control_client.hpp"
#include "velunor/client/http/default_http_transport.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/testing/test_http_server.hpp"

namespace {

namespace asio = boost::asio;
using namespace velunor;
using namespace velunor::client;

using bench::run;

struct Loopback {
  Loopback()
      : runtime(*async::CoreRuntime::with_workers(2, "velunor-core")),
        server(ca.issue_loopback()),
        transport(std::make_shared<http::DefaultHttpTransport>(
            http::DefaultHttpTransport::create(tls::client_config_trusting_only(ca.certificate_pem()).value())
                .value())),
        store(std::make_shared<identity::SealedDeviceKeyStore>(std::make_shared<testing::InMemorySecureStore>(log),
                                                               std::make_shared<testing::InMemoryKeySigner>(log),
                                                               runtime->handle())),
        client(control::ControlClient::make(
                   config::ClientConfiguration{
                       .origin = *config::ApiOrigin::https("https://127.0.0.1:" + std::to_string(server.port())),
                       .agent_version =
                           *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
                   },
                   std::make_shared<bench::SignedIn>(), store, transport,
                   std::make_shared<ports::SystemProofFreshness>(), std::make_shared<async::TestClock>())
                   .value()),
        target(control::ControlClient::target(operations::ControlOperation::listDevices).value()) {
    if (!run(*runtime, store->record_enrollment(*protocol::generated::DeviceId::make(
                           protocol::runtime::NativeText::from_text("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c"))))) {
      throw std::runtime_error("enrolment failed");
    }
  }

  testing::CallLog log = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<async::CoreRuntime> runtime;
  testing::TestCertificateAuthority ca;
  testing::TestHttpServer server;
  std::shared_ptr<http::DefaultHttpTransport> transport;
  std::shared_ptr<identity::SealedDeviceKeyStore> store;
  control::ControlClient client;
  control::RequestTarget target;
};

Loopback& loopback() {
  static Loopback* instance = new Loopback();
  return *instance;
}

// One listDevices call: signed, sent, classified, accepted.
void BM_PerformOneCall(benchmark::State& state) {
  auto& setup = loopback();
  for (auto _ : state) {
    auto answer =
        run(*setup.runtime, setup.client.perform(operations::ControlOperation::listDevices, setup.target, {}));
    if (!answer) throw std::runtime_error("the control call failed");
  }
}
BENCHMARK(BM_PerformOneCall)->Unit(benchmark::kMicrosecond);

// The same request, already signed, through the transport alone.
void BM_BareTransportRequest(benchmark::State& state) {
  auto& setup = loopback();
  SignedRequest request;
  request.method = "GET";
  request.path = setup.target.path();
  request.origin = "https://127.0.0.1:" + std::to_string(setup.server.port());
  request.deadline = async::Duration::from_seconds(30);
  request.headers = {{"authorization", protocol::Secret("Bearer bench.access.token")}};
  for (auto _ : state) {
    auto answer = run(*setup.runtime, setup.transport->send(request));
    if (!answer) throw std::runtime_error("the loopback request failed");
  }
}
BENCHMARK(BM_BareTransportRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

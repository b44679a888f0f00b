#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <memory>
#include <optional>

#include "bench_support.hpp"
#include "velunor/client/testing/fixed_proof_time.hpp"
#include "velunor/client/testing/in_memory_ports.hpp"
#include "velunor/async/core_runtime.hpp"
#include "velunor/client/identity/sealed_device_key_store.hpp"
#include "velunor/client/signer/request_signer.hpp"

namespace {

namespace asio = boost::asio;
using namespace velunor;
using namespace velunor::client;

using bench::run;

// One signed control request on a warm store: a blocking-pool turn that signs
// with a real P-256 key, then the signer's own verification.
void BM_SignOneRequest(benchmark::State& state) {
  auto runtime = *async::CoreRuntime::with_workers(2, "velunor-core");
  auto log = std::make_shared<std::vector<std::string>>();
  auto store = std::make_shared<identity::SealedDeviceKeyStore>(std::make_shared<testing::InMemorySecureStore>(log),
                                                                std::make_shared<testing::InMemoryKeySigner>(log),
                                                                runtime->handle());
  signer::RequestSigner request_signer(
      config::ClientConfiguration{
          .origin = *config::ApiOrigin::https("https://api.velunor.test"),
          .agent_version = *protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text("1.2.3")),
      },
      std::make_shared<bench::SignedIn>(), store,
      std::make_shared<::velunor::client::testing::FixedProofTime>(1'700'000'000));
  const std::string_view segments[] = {"v1", "dictionary", "phrases"};
  const auto target = *protocol::proof::RequestTarget::from_parts(segments);
  if (!run(*runtime, store->record_enrollment(*protocol::generated::DeviceId::make(
                         protocol::runtime::NativeText::from_text("0b7e6d4c-3a21-4f5e-9d8c-7b6a5f4e3d2c"))))) {
    state.SkipWithError("enrolment failed");
    return;
  }
  for (auto _ : state) {
    auto signed_request =
        run(*runtime, request_signer.sign(std::nullopt, "POST", target, protocol::Secret("{\"phrase\":\"x\"}"), false,
                                          operations::RequestAuthorization::deviceProof));
    if (!signed_request) {
      state.SkipWithError("signing failed");
      return;
    }
    log->clear();
    benchmark::DoNotOptimize(signed_request);
  }
}
BENCHMARK(BM_SignOneRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

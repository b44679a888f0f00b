#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velunor/async/wall_clock.hpp"
#include "velunor/client/policy/application_policy_access.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/views/application_policy.hpp"

namespace velunor::client::policy {
namespace {

using protocol::generated::ApplicationDenial;
using Operation = protocol::generated::ApplicationPolicyOperation;

std::u16string bundle_id(int i) {
  const std::string text = "com.example.app" + std::to_string(1000 + i);
  return {text.begin(), text.end()};
}

// A usable view of 200 denials, the most a record holds.
std::shared_ptr<ApplicationPolicyAccess> access_of_200_denials() {
  std::vector<ApplicationDenial> denials;
  for (int i = 0; i < 200; ++i) {
    const std::string text = R"({"application":{"platform":"macos","bundleId":"com.example.app)" +
                             std::to_string(1000 + i) + R"("},"operations":["directInsert"]})";
    auto denial = ApplicationDenial::decode(*protocol::json::scanner::parse(text), {}, {});
    if (!denial) std::abort();
    denials.push_back(*std::move(denial));
  }
  auto normal = protocol::views::application_policy::normalized(denials);
  if (!normal) std::abort();
  auto access = ApplicationPolicyAccess::make(std::make_shared<async::SystemWallClock>());
  access->publish(ApplicationPolicyAccess::View::make(std::nullopt, 0, false, std::nullopt, *normal), 0);
  return access;
}

void BM_VerdictOf200Denials(benchmark::State& state) {
  const auto access = access_of_200_denials();
  const std::u16string key = bundle_id(137);
  const std::vector<Operation> operations{Operation::replaceSelection, Operation::directInsert};
  for (auto _ : state) benchmark::DoNotOptimize(access->verdict(key, operations));
}
BENCHMARK(BM_VerdictOf200Denials);

// The floor under which the verdict's cost is judged: one lookup of the same
// key in a plain map.
void BM_PlainLookupOf200Keys(benchmark::State& state) {
  std::unordered_map<std::u16string, std::uint8_t> map;
  for (int i = 0; i < 200; ++i) map.emplace(bundle_id(i), 1);
  const std::u16string key = bundle_id(137);
  for (auto _ : state) benchmark::DoNotOptimize(map.find(key));
}
BENCHMARK(BM_PlainLookupOf200Keys);

}  // namespace
}  // namespace velunor::client::policy

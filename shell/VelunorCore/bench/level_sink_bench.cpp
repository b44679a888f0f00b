// What the level sink's buffer call costs, the hot path of a metering run,
// next to a plain call through a function pointer taking the same three
// values. The sink is a real one: the product core's microphone picker
// hands it to the bench's meter when it starts metering.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <vector>

#include "VelunorCore/generated/audio_ports_objects.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "VelunorCore/generated/microphone_ports_objects.hpp"
#include "VelunorCore/generated/screen_ports_objects.hpp"
#include "VelunorCore/generated/setup_ports_objects.hpp"

namespace {

using namespace VelunorCore;

float plainBuffer(float rms, std::uint32_t frames, double sampleRate) {
  return rms + static_cast<float>(frames / sampleRate);
}

void PlainFunctionPointerThreeValues(benchmark::State& state) {
  float (*volatile call)(float, std::uint32_t, double) = plainBuffer;
  for (auto _ : state) benchmark::DoNotOptimize(call(0.25F, 480, 48'000.0));
}
BENCHMARK(PlainFunctionPointerThreeValues);

class QuietFormatter final : public Formatter {
 public:
  std::string integer(std::int64_t value) override { return std::to_string(value); }
  std::string date(std::int64_t, const DateStyle&) override { return "today"; }
  std::int32_t year(std::int64_t) override { return 2024; }
  std::string elapsed(std::uint64_t seconds) override { return std::to_string(seconds); }
  std::vector<std::uint32_t> order(const std::vector<std::string>& texts, const Collation&) override {
    std::vector<std::uint32_t> kept(texts.size());
    std::iota(kept.begin(), kept.end(), 0U);
    return kept;
  }
};
class NowhereNavigator final : public Navigator {
 public:
  void navigate(const ShellDestination&) override {}
};
class NoLinks final : public LinkOpener {
 public:
  void openLink(const std::string&) override {}
};
class OneMicrophone final : public MicrophoneInputs {
 public:
  MicrophoneInputList available() override {
    return MicrophoneInputList{{MicrophoneInputInfo{"built-in", "Built-in Microphone", true}}, "built-in"};
  }
  void start(const std::shared_ptr<InputsListener>&) override {}
  void stop() override {}
};
class Allowed final : public MicrophonePermission {
 public:
  MicrophoneAuthorization status() override { return MicrophoneAuthorization::authorized; }
  void request(const std::shared_ptr<MicrophoneRequestReply>& reply) override {
    reply->finish(MicrophoneAuthorization::authorized);
  }
};
class SystemDefault final : public MicrophoneChoice {
 public:
  std::optional<std::string> chosenInput() override { return std::nullopt; }
  bool switchBack() override { return false; }
  void choose(const std::optional<std::string>&) override {}
};
class IgnoredLevels final : public LevelObserver {
 public:
  void level(float) override {}
};
// Keeps the sink of the run the picker starts.
class KeptSinkMeter final : public LevelMeter {
 public:
  std::optional<MicrophoneInputFailure> start(const std::string&, const std::shared_ptr<LevelSink>& meter) override {
    {
      std::lock_guard lock(mutex_);
      sink_ = meter;
    }
    started_.notify_all();
    return std::nullopt;
  }
  void stop() override {}
  std::shared_ptr<LevelSink> sink() {
    std::unique_lock lock(mutex_);
    started_.wait(lock, [&] { return sink_ != nullptr; });
    return sink_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_;
  std::shared_ptr<LevelSink> sink_;
};

void LevelSinkBuffer(benchmark::State& state) {
  auto core = Core::withoutClient(CopyPlatform::macos, CoreLinks{}, std::nullopt,
                                  ScreenPorts{std::make_shared<QuietFormatter>(), std::make_shared<NowhereNavigator>(),
                                              std::make_shared<NoLinks>(), std::nullopt});
  if (!core) {
    state.SkipWithError("the core was refused");
    return;
  }
  const auto meter = std::make_shared<KeptSinkMeter>();
  const auto picker = (*core)->microphoneInputsScreen(
      MicrophoneInputsHost::settings,
      MicrophoneInputsPorts{std::make_shared<OneMicrophone>(), meter, std::make_shared<Allowed>(),
                            std::make_shared<SystemDefault>(), std::make_shared<IgnoredLevels>()});
  if (!picker) {
    state.SkipWithError("no microphone picker");
    return;
  }
  (*picker)->send(MicrophoneInputsIntent{MicrophoneInputsIntent::enter{}});
  const auto sink = meter->sink();
  for (auto _ : state) sink->buffer(0.25F, 480, 48'000.0);
  (*picker)->send(MicrophoneInputsIntent{MicrophoneInputsIntent::leave{}});
  boost::asio::io_context context;
  auto stopped = boost::asio::co_spawn(context, (*core)->shutdownCompleted(), boost::asio::use_future);
  context.run();
  stopped.get();
}
BENCHMARK(LevelSinkBuffer);

}  // namespace

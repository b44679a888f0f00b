// The live sessions of the service over recognisers that cannot keep up with
// the speakers, are slow to finish or hear late, and the pool that lends the
// recognisers to the sessions.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "support/lent_recogniser.hpp"
#include "support/live_fixture.hpp"
#include "velunor/service/live/decoder_pool.hpp"

namespace velunor::service::testing {
namespace {

// A recogniser that hears nothing, for the pool's own bookkeeping.
class SilentRecogniser final : public recognition::Recogniser {
 public:
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return {}; }
  std::string finish() override { return {}; }
};

// A recogniser that cannot keep up: it hears nothing until the test lets
// it, and says when it was told that the audio ended.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool hurried = false;
};
// The lent recogniser behind a gate of the test's: it says at the gate
// when it was told that the audio ended.
class GatedRecogniser : public recognition::Recogniser {
 public:
  GatedRecogniser(std::unique_ptr<recognition::Recogniser> inner, std::shared_ptr<Gate> gate)
      : inner_(std::move(inner)), gate_(std::move(gate)) {}
  void begin() override { inner_->begin(); }
  void accept(std::span<const std::int16_t> samples) override { inner_->accept(samples); }
  std::string partial() override { return inner_->partial(); }
  std::string finish() override { return inner_->finish(); }
  void hurry() noexcept override {
    std::lock_guard lock(gate_->mutex);
    gate_->hurried = true;
    gate_->changed.notify_all();
  }

  // The live options' recognisers: each a lent one behind the gate.
  template <typename Gated>
  static auto factory(std::shared_ptr<Gate> gate) {
    return [gate = std::move(gate)]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      auto inner = LentRecogniser::factory()();
      if (!inner) return std::unexpected(inner.error());
      return std::make_unique<Gated>(std::move(*inner), gate);
    };
  }

 protected:
  std::unique_ptr<recognition::Recogniser> inner_;
  std::shared_ptr<Gate> gate_;
};

class StuckRecogniser final : public GatedRecogniser {
 public:
  using GatedRecogniser::GatedRecogniser;
  void accept(std::span<const std::int16_t> samples) override {
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return gate_->open; });
    lock.unlock();
    inner_->accept(samples);
  }
};

class BehindRecognisersTest : public LiveFixture {
 protected:
  BehindRecognisersTest() {
    live_options_.recognisers = GatedRecogniser::factory<StuckRecogniser>(gate_);
    live_options_.decoder_clock = [ahead = ahead_] { return std::chrono::steady_clock::time_point{} + ahead->load(); };
  }
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  // The decoders' clock: it moves only when the test moves it.
  std::shared_ptr<std::atomic<std::chrono::seconds>> ahead_ = std::make_shared<std::atomic<std::chrono::seconds>>();
};

TEST_F(BehindRecognisersTest, ANewSessionIsTurnedAwayWhileASpeakersAudioWaitsAndServedOnceItIsHeard) {
  // One speaker's three seconds wait for a recogniser that has heard none
  // of them a minute later: a second speaker is told at once that the
  // service is overloaded, not answered a minute late, though recognisers
  // are free. Audio sent faster than it is spoken, and decoded as fast, is
  // no reason (the other live tests send it so).
  const auto first_client = dictation_client(member_);
  auto second = enrolled("second@example.com");
  const auto second_client = dictation_client(second);
  auto pcm = wav_pcm(speech_file(2));
  pcm.resize(std::max<std::size_t>(pcm.size(), 3 * 32'000 + 3200), 0);
  DictationRun first;
  std::thread speaking([&] { first = dictate(first_client, pcm); });
  {
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return gate_->hurried; });
  }
  ahead_->store(std::chrono::seconds(60));
  // A minute behind, two seconds of it allowed: the client is told to
  // wait the other 58, and the log says why, once however often the client
  // asks again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const auto refused = dictate(second_client, wav_pcm(speech_file(4)));
    EXPECT_FALSE(refused.final_text);
    EXPECT_EQ(refused.failure, R"({"_tag":"ServerOverloaded","retryAfterMs":58000})") << refused.ending;
  }
  const auto lines = log_.lines();
  EXPECT_EQ(std::ranges::count_if(lines,
                                  [](const auto& line) {
                                    return line.find(
                                               "turned away, the speech recognisers are behind the speakers: "
                                               "1 since the last count") != std::string::npos;
                                  }),
            1)
      << ::testing::PrintToString(lines);
  {
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->changed.notify_all();
  }
  speaking.join();
  // The first speaker's words all come, and once they have, the next
  // speaker is served.
  EXPECT_TRUE(first.final_text) << first.ending;
  EXPECT_EQ(first.outcome, "applied");
  EXPECT_EQ(dictate(second_client, wav_pcm(speech_file(4))).planned, "The weather is nice today.");
}

// A recogniser slow to finish: it has heard "so far" from the first audio
// on, and its final words wait until the test lets them go.
class SlowToFinishRecogniser final : public GatedRecogniser {
 public:
  using GatedRecogniser::GatedRecogniser;
  std::string partial() override { return "so far"; }
  std::string finish() override {
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return gate_->open; });
    lock.unlock();
    return inner_->finish();
  }
};

class SlowToFinishTest : public LiveFixture {
 protected:
  SlowToFinishTest() { live_options_.recognisers = GatedRecogniser::factory<SlowToFinishRecogniser>(gate_); }
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(SlowToFinishTest, AClientWaitingForTheFinalWordsIsToldTheServiceIsStillAtWork) {
  // The final words are held until the client has been told again what was
  // heard so far, after the audio ended: the client of a busy service hears
  // it at work and waits for its words, which then come and are written.
  // While the audio comes "so far" is said once: a second time is the
  // service saying it is still at work.
  int told = 0;
  on_event_ = [&](const std::string& type) {
    if (type != "transcriptPartial" || ++told < 2) return;
    std::lock_guard lock(gate_->mutex);
    gate_->open = true;
    gate_->changed.notify_all();
  };
  const auto run = dictate(dictation_client(member_), wav_pcm(speech_file(4)));
  EXPECT_GE(told, 2);
  EXPECT_EQ(run.planned, "The weather is nice today.") << run.ending;
  EXPECT_EQ(run.outcome, "applied");
}

// A recogniser on a busy computer: what it heard while the audio came is
// only ready once the audio has ended (the service hurries it then).
class LateHeardRecogniser final : public GatedRecogniser {
 public:
  using GatedRecogniser::GatedRecogniser;
  std::string partial() override {
    std::unique_lock lock(gate_->mutex);
    gate_->changed.wait(lock, [this] { return gate_->hurried; });
    return "so far";
  }
};

class LateHeardTest : public LiveFixture {
 protected:
  LateHeardTest() { live_options_.recognisers = GatedRecogniser::factory<LateHeardRecogniser>(gate_); }
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(LateHeardTest, WordsHeardSoFarThatComeAfterTheAudioEndedAreStillToldWhileTheFinalWordsAreMade) {
  // What was heard so far is told to the client even when it is ready only
  // after the audio ended: it is what the service repeats while it is at
  // work on the final words, which a client of a busy service waits for.
  const auto run = dictate(dictation_client(member_), wav_pcm(speech_file(4)));
  ASSERT_FALSE(run.partials.empty()) << run.ending;
  EXPECT_EQ(run.partials.front(), "so far");
  EXPECT_EQ(run.planned, "The weather is nice today.") << run.ending;
  EXPECT_EQ(run.outcome, "applied");
}

TEST(DecoderPoolTest, TheRecogniserMadeAheadServesTheFirstSessionWhichWaitsForItRatherThanMakeAnother) {
  // The factory is held until the test lets it go, so the first session
  // surely comes while the one made ahead is still being made.
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  int made = 0;
  live::DecoderPool pool(
      [&]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
        std::unique_lock lock(mutex);
        ++made;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return std::make_unique<SilentRecogniser>();
      },
      2);
  pool.prepare();
  pool.prepare();  // one is being made already
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return made == 1; });
  }
  std::thread letGo([&] {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  });
  auto first = pool.acquire();
  letGo.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(made, 1);
  // A second session at once has none idle: it makes its own.
  auto second = pool.acquire();
  ASSERT_TRUE(second);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(pool.in_use(), 2U);
}

// A recogniser that remembers, for each piece of audio it hears, how much
// it was told waits behind it.
class WaitingRecogniser final : public recognition::Recogniser {
 public:
  explicit WaitingRecogniser(std::shared_ptr<std::vector<std::size_t>> told) : told_(std::move(told)) {}
  void begin() override {}
  void waiting(std::size_t samples) noexcept override { last_ = samples; }
  void accept(std::span<const std::int16_t>) override { told_->push_back(last_); }
  std::string partial() override { return {}; }
  std::string finish() override { return {}; }

 private:
  std::shared_ptr<std::vector<std::size_t>> told_;
  std::size_t last_ = 0;
};

TEST(DecoderPoolTest, ARecogniserIsToldHowMuchAudioWaitsBehindWhatItHears) {
  // Three frames handed over while the worker is held by a job before
  // them, as audio that comes faster than it is heard: the first is told
  // two frames wait behind it, the second one, the last none.
  auto told = std::make_shared<std::vector<std::size_t>>();
  live::DecoderPool pool(
      [told]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
        return std::make_unique<WaitingRecogniser>(told);
      },
      1);
  auto lease = pool.acquire();
  ASSERT_TRUE(lease);
  std::promise<void> let_go;
  auto held = let_go.get_future().share();
  (*lease)->run([held](recognition::Recogniser&) { held.wait(); });
  const std::vector<std::int16_t> frame(1600, 0);
  for (int i = 0; i < 3; ++i) (*lease)->run([&frame](recognition::Recogniser& r) { r.accept(frame); }, frame.size());
  std::promise<void> done;
  (*lease)->run([&done](recognition::Recogniser&) { done.set_value(); });
  let_go.set_value();
  done.get_future().wait();
  EXPECT_EQ(*told, (std::vector<std::size_t>{3200, 1600, 0}));
}

TEST(DecoderPoolTest, AModelThatCannotLoadAheadLeavesTheSessionToTryAgainAndSayWhy) {
  int tried = 0;
  live::DecoderPool pool(
      [&]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
        ++tried;
        return std::unexpected(std::string("the speech model is missing: /nowhere"));
      },
      1);
  // The service tells the failure as soon as the model made ahead fails.
  std::promise<std::string> told;
  auto heard = told.get_future();
  pool.prepare([&](const std::string& why) { told.set_value(why); });
  EXPECT_EQ(heard.get(), "the speech model is missing: /nowhere");
  EXPECT_EQ(pool.acquire().error().shortage, live::DecoderPool::Shortage::unavailable);
  EXPECT_EQ(tried, 2);
  EXPECT_EQ(pool.last_failure(), "the speech model is missing: /nowhere");
  EXPECT_EQ(pool.in_use(), 0U);
}

}  // namespace
}  // namespace velunor::service::testing

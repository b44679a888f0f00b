// The live dictation channel of the service: real speech through the real
// live client to a planned text, the formatting of that text, and clients
// that break the protocol.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <cctype>
#include <cstdio>
#include <thread>

#include "support/lent_recogniser.hpp"
#include "support/live_fixture.hpp"
#include "support/plain_words.hpp"
#include "support/test_keyboard_key.hpp"
#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/json/path.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/service/live/decoder_pool.hpp"
#include "velunor/service/text/plan_text.hpp"

namespace velunor::service::testing {
namespace {

namespace generated = protocol::generated;
using protocol::runtime::NativeText;

// Word-level edit distance between what was said and what was heard.
std::size_t word_errors(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
  return testing::edit_distance(said, heard);
}

std::vector<std::string> spoken_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// These sessions send their audio faster than it is spoken, several at once
// beside other tests, to a recogniser that may be slower than the speech on
// a busy machine: whether the service keeps up with its speakers is
// BehindRecognisersTest's to check, so here the decoders' clock stands still.
// The service takes as many sessions at once as it has decoders, one a core
// by default; here as many as the tests' users dictate at once, whatever
// the machine's cores. What was heard so far is not said again while the
// final words are made (SlowToFinishTest's to check): on a busy machine a
// repeat would come between partials heard late, and the partials are
// checked to change each time.
class LiveDictationTest : public LiveFixture {
 protected:
  static constexpr std::size_t kUsersAtOnce = 4;
  LiveDictationTest() {
    live_options_.decoder_clock = [] { return std::chrono::steady_clock::time_point{}; };
    live_options_.decoders = kUsersAtOnce;
    live_options_.still_finishing_time = std::chrono::hours(1);
  }
};

TEST_F(LiveDictationTest, OneDictationFromAudioToThePlannedText) {
  const auto client = dictation_client(member_);
  const auto run_once = dictate(client, wav_pcm(speech_file(2)));
  ASSERT_TRUE(run_once.final_text) << run_once.ending;
  // The voice is spoken afresh at build time, and its excitation noise
  // differs from one build to the next, so a word may be heard otherwise:
  // at most one of the seven, and the plan is the heard text, formatted.
  const auto said = spoken_words("please call me when you get home");
  const auto heard = spoken_words(*run_once.final_text);
  EXPECT_LE(word_errors(said, heard), 1u) << *run_once.final_text;
  std::string formatted = *run_once.final_text;
  if (!formatted.empty()) formatted[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(formatted[0])));
  EXPECT_EQ(run_once.planned, formatted + ".");
  EXPECT_EQ(run_once.outcome, "applied");
  // Every partial is a beginning of what the recogniser heard by then, none
  // of them the same as the one before.
  const auto& partials = run_once.partials;
  for (std::size_t i = 1; i < partials.size(); ++i) EXPECT_NE(partials[i], partials[i - 1]);
  // The recogniser went back to the pool, ready for the next session.
  EXPECT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
  // The same client dictates again on the same service.
  const auto again = dictate(client, wav_pcm(speech_file(4)));
  EXPECT_EQ(again.planned, "The weather is nice today.");
}

TEST_F(LiveDictationTest, AKeyboardDictatesUnderItsRegisteredKey) {
  auto key = std::make_shared<client::testing::TestKeyboardKey>();
  // Before the key is registered nobody knows it.
  const auto unknown = dictate_with_key(key);
  EXPECT_FALSE(unknown.final_text);
  EXPECT_NE(unknown.ending.find("DeviceProofRejected status=401"), std::string::npos) << unknown.ending;
  auto registered = run(*runtime_, member_.client->register_keyboard_key(key));
  ASSERT_TRUE(registered) << refusal_of(registered.error());
  EXPECT_EQ(dictate_with_key(key).planned, "The weather is nice today.");
}

// The word error rate over the spoken sentences, printed; the threshold is
// the measured figure with a little room.
TEST_F(LiveDictationTest, FestivalSentencesAreRecognisedWithALowWordErrorRate) {
  const auto sentences = speech_sentences();
  ASSERT_EQ(sentences.size(), 20U);
  // Four users dictating at once, each through its own client, so that the
  // decoding runs on several workers.
  std::vector<Member> members{member_};
  for (std::size_t i = 1; i < kUsersAtOnce; ++i) {
    members.push_back(
        enrolled("live" + std::to_string(i) + "@example.com", std::make_shared<std::vector<std::string>>()));
  }
  std::vector<std::optional<live_client::DictationClient>> clients;
  for (auto& member : members) clients.emplace_back(dictation_client(member));
  std::vector<std::string> heard(sentences.size());
  std::vector<std::thread> users;
  for (std::size_t u = 0; u < clients.size(); ++u) {
    users.emplace_back([&, u] {
      for (std::size_t n = u; n < sentences.size(); n += clients.size()) {
        heard[n] = dictate(*clients[u], wav_pcm(speech_file(n + 1))).final_text.value_or("");
      }
    });
  }
  for (auto& user : users) user.join();
  std::size_t errors = 0;
  std::size_t words = 0;
  for (std::size_t n = 0; n < sentences.size(); ++n) {
    const auto said = spoken_words(sentences[n]);
    errors += word_errors(said, spoken_words(heard[n]));
    words += said.size();
    if (heard[n] != sentences[n]) std::printf("said \"%s\", heard \"%s\"\n", sentences[n].c_str(), heard[n].c_str());
  }
  const double rate = static_cast<double>(errors) / static_cast<double>(words);
  std::printf("word error rate over %zu sentences: %.3f (%zu errors in %zu words)\n", sentences.size(), rate, errors,
              words);
  // Measured: 5 errors in 147 words (0.034).
  EXPECT_LT(rate, 0.05);
}

TEST_F(LiveDictationTest, TheUsersSnippetsAndDictionaryShapeThePlannedText) {
  auto snippet =
      run(*runtime_, member_.client->create_raw_snippet(generated::CreateRawSnippetRequest(
                         *generated::RawDictionaryPhrase::make(NativeText::from_text("best regards")),
                         *generated::RawSnippetExpansion::make(NativeText::from_text("warm wishes from Ana")))));
  ASSERT_TRUE(snippet) << refusal_of(snippet);
  auto entry =
      run(*runtime_, member_.client->create_raw_dictionary_entry(*generated::CreateRawDictionaryEntryRequest::make(
                         *generated::RawDictionaryPhrase::make(NativeText::from_text("Family")), std::nullopt)));
  ASSERT_TRUE(entry) << refusal_of(entry);
  const auto client = dictation_client(member_);
  const auto said = dictate(client, wav_pcm(speech_file(20)));
  ASSERT_EQ(said.final_text, "send my best regards to your family");
  EXPECT_EQ(said.planned, "Send my warm wishes from Ana to your Family.");
}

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

TEST(LivePlanTextTest, FormatsTheRecognisedWords) {
  text::UserPhrases phrases;
  phrases.spellings = {"Kubernetes", "New York", "iPhone"};
  phrases.snippets = {{"my address", "12 High Street, Leeds"}, {"sign off", "Best, Ana!"}, {"new", "NEW"}};
  const struct {
    const char* heard;
    const char* planned;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"hello world", "Hello world."},
      {"we run kubernetes", "We run Kubernetes."},
      // The longest phrase wins, and snippets before spellings.
      {"i live in new york", "I live in NEW york."},
      {"iphone for sale", "iPhone for sale."},
      {"send it to my address", "Send it to 12 High Street, Leeds."},
      // An expansion that ends in punctuation gets no full stop.
      {"thanks sign off", "Thanks Best, Ana!"},
      // Part of a word is no match.
      {"my addresses", "My addresses."},
  };
  for (const auto& c : cases) EXPECT_EQ(text::plan_text(c.heard, phrases), c.planned) << c.heard;
}

// A recogniser that hears the same word whatever it is given, costs
// nothing, and counts how many of it are alive.
class CountedRecogniser final : public recognition::Recogniser {
 public:
  explicit CountedRecogniser(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
  ~CountedRecogniser() override { --alive_; }
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return {}; }
  std::string finish() override { return "hello"; }

 private:
  std::atomic<int>& alive_;
};

std::string hostile_hello(int version = 1) {
  return R"({"type":"clientHello","protocolVersion":)" + std::to_string(version) +
         R"(,"agentVersion":"1.2.3","platform":"macos","capabilities":{"audioStreaming":true,)"
         R"("focusedElement":true,"readSelection":true,"readSurroundingText":true,"insertText":true,)"
         R"("syntheticKeys":false,"clipboard":false}})";
}

std::string hostile_event(std::string_view payload, std::string_view session = client::testing::kLiveSession) {
  return R"({"protocolVersion":1,"sessionId":")" + std::string(session) +
         R"(","eventId":"3b241101-e2bb-4255-8caf-000000000001","payload":)" + std::string(payload) + "}";
}

std::string hostile_start() {
  return hostile_event(protocol::json::canonical::serialize(client::testing::started().canonical_json()));
}

std::string hostile_frame(std::uint32_t sequence, std::size_t bytes = 3200) {
  const protocol::AudioFrame audio{
      *generated::EventId::make(NativeText::from_text("3b241101-e2bb-4255-8caf-000000000002")),
      std::vector<std::uint8_t>(bytes, 0), 1, sequence};
  auto encoded = audio.encode();
  if (encoded) return std::string(encoded->begin(), encoded->end());
  // Past the codec's own bound: the header of a frame, then the bytes.
  const protocol::AudioFrame header{audio.event_id, {}, 1, sequence};
  auto bare = header.encode();
  std::string raw(bare->begin(), bare->end());
  raw.append(bytes, '\0');
  return raw;
}

// One message of a hostile script: text, or binary.
struct Sent {
  std::string bytes;
  bool binary = false;
};

struct HostileCase {
  const char* name;
  // Whether the script starts after the hello and the accepted start.
  bool started;
  std::vector<Sent> messages;
  std::uint16_t code;
  // The close's reason by the client's name for it; empty when the client
  // has no name for it.
  std::string_view close_name;
  // What the error event before the close holds, if one is sent.
  std::string_view error;
};

const std::vector<HostileCase>& hostile_cases() {
  static const std::vector<HostileCase> cases{
      {"a frame out of order",
       true,
       {{hostile_frame(0), true}, {hostile_frame(2), true}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"sequenceGap"})"},
      {"a frame twice",
       true,
       {{hostile_frame(0), true}, {hostile_frame(0), true}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"duplicateSequence"})"},
      {"an oversized frame",
       true,
       {{hostile_frame(0, 40000), true}},
       1008,
       "",
       R"({"_tag":"PayloadTooLarge","limit":"audioFrame","maxBytes":32768})"},
      {"an odd frame",
       true,
       {{hostile_frame(0, 3201), true}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"unsupportedFormat"})"},
      {"a message over the limit", true, {{std::string(70000, 'x'), true}}, 1009, "tooLarge", ""},
      {"a frame after the end",
       true,
       {{hostile_frame(0), true}, {hostile_event(R"({"type":"audioEnded","frameCount":1})")}, {hostile_frame(1), true}},
       1008,
       "outOfOrder",
       R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})"},
      {"an end that miscounts the frames",
       true,
       {{hostile_frame(0), true}, {hostile_event(R"({"type":"audioEnded","frameCount":3})")}},
       1008,
       "",
       R"({"_tag":"InvalidAudio","reason":"sequenceGap"})"},
      {"a frame before the session", false, {{hostile_hello()}, {hostile_frame(0), true}}, 1008, "outOfOrder", ""},
      {"a frame before the hello", false, {{hostile_frame(0), true}}, 1003, "binaryFrame", ""},
      {"text that is no JSON", false, {{"{\"type\":"}}, 1008, "malformedJson", ""},
      {"a hello of another shape", false, {{R"({"type":"clientHello"})"}}, 1008, "schemaViolation", ""},
      {"a hello of another version", false, {{hostile_hello(2)}}, 1008, "unsupportedProtocolVersion", ""},
      {"an event the protocol does not know",
       true,
       {{hostile_event(R"({"type":"dance"})")}},
       1008,
       "unknownEvent",
       R"({"_tag":"InvalidProtocolMessage","reason":"unknownEvent"})"},
      {"an event of another session",
       true,
       {{hostile_event(R"({"type":"heartbeat"})", "3b241101-e2bb-4255-8caf-00000000dead")}},
       1008,
       "inconsistentIdentity",
       R"({"_tag":"InvalidProtocolMessage","reason":"inconsistentIdentity"})"},
      {"a second start",
       true,
       {{hostile_start()}},
       1008,
       "outOfOrder",
       R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})"},
      {"a result before any plan",
       true,
       {{hostile_event(
           R"({"type":"actionResult","result":{"status":"applied","actionId":"22222222-2222-4222-8222-222222222222"}})")}},
       1008,
       "outOfOrder",
       R"({"_tag":"InvalidProtocolMessage","reason":"outOfOrder"})"},
      {"more than the longest dictation", true,
       [] {
         // 300 s of audio in the largest frames, and one more.
         std::vector<Sent> frames;
         const std::size_t bytes = protocol::AudioFrame::max_pcm_bytes & ~std::size_t{1};
         const std::size_t count = 300 * 32000 / bytes + 1;
         for (std::uint32_t i = 0; i <= count; ++i) frames.push_back({hostile_frame(i, bytes), true});
         return frames;
       }(),
       1008, "", R"({"_tag":"DictationTooLong","maxDurationMs":300000})"},
  };
  return cases;
}

class HostileClientTest : public LiveFixture {
 protected:
  HostileClientTest() {
    live_options_.recognisers = [this]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      return std::make_unique<CountedRecogniser>(alive_);
    };
    live_options_.decoders = 4;
  }

  void send(live_client::WebSocketChannel& channel, const Sent& message) {
    (void)run(*runtime_, channel.send(message.binary ? live_client::WebSocketFrame::binary(message.bytes)
                                                     : live_client::WebSocketFrame::text(message.bytes)));
  }

  // A channel whose hello was answered and whose session was accepted.
  std::shared_ptr<live_client::WebSocketChannel> started_channel() { return started_channel(member_); }
  std::shared_ptr<live_client::WebSocketChannel> started_channel(Member& member) {
    auto channel = raw_channel(member);
    if (!channel) return nullptr;
    send(*channel, {hostile_hello()});
    auto answer = run(*runtime_, channel->receive());
    EXPECT_TRUE(answer && answer->bytes.find("serverHello") != std::string::npos);
    send(*channel, {hostile_start()});
    auto accepted = run(*runtime_, channel->receive());
    EXPECT_TRUE(accepted && accepted->bytes.find("sessionAccepted") != std::string::npos);
    return channel;
  }

  // What the server sent until it closed: its text messages, and the close
  // code and the client's name for it.
  struct Ending {
    std::vector<std::string> texts;
    std::optional<std::uint16_t> code;
    std::string name;
  };
  Ending read_to_close(live_client::WebSocketChannel& channel) {
    Ending out;
    while (true) {
      auto frame = run(*runtime_, channel.receive());
      if (frame) {
        out.texts.push_back(frame->bytes);
        continue;
      }
      if (const auto* closed = frame.error().as<client::error::ClientError::Disconnected>()) {
        out.code = closed->code;
        if (closed->frame) out.name = std::string(client::close_frames::wire_name(*closed->frame));
      }
      channel.close(1000);
      return out;
    }
  }

  // The session ends as the client ends it once the action planned in
  // this event has been applied, so that the next one of the same user is
  // not turned away while this one still counts. False when the event
  // holds no action.
  bool applied(live_client::WebSocketChannel& channel, const protocol::json::JsonValue& planned) {
    const auto* action = protocol::json::value_at(planned, {"payload", "action", "actionId"});
    if (action == nullptr) return false;
    send(channel, {hostile_event(R"({"type":"actionResult","result":{"status":"applied","actionId":")" +
                                 action->text().value_or("") + R"("}})")});
    (void)read_to_close(channel);
    return true;
  }

  Ending play(const HostileCase& c) { return play(c, member_); }
  Ending play(const HostileCase& c, Member& member) {
    auto channel = c.started ? started_channel(member) : raw_channel(member);
    if (!channel) return {};
    for (const auto& message : c.messages) send(*channel, message);
    return read_to_close(*channel);
  }

  std::atomic<int> alive_{0};
};

TEST_F(HostileClientTest, EachBreachIsClosedWithTheProtocolsCloseCode) {
  for (const auto& c : hostile_cases()) {
    SCOPED_TRACE(c.name);
    const auto ending = play(c);
    EXPECT_EQ(ending.code, c.code);
    EXPECT_EQ(ending.name, c.close_name);
    if (c.error.empty()) {
      for (const auto& text : ending.texts) EXPECT_EQ(text.find(R"("type":"error")"), std::string::npos) << text;
    } else {
      ASSERT_FALSE(ending.texts.empty());
      EXPECT_NE(ending.texts.back().find(R"("error":)" + std::string(c.error)), std::string::npos)
          << ending.texts.back();
    }
  }
  EXPECT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
}

// Two hundred in CI; VELUNOR_BROKEN_SESSIONS=1000 is the longer run by hand.
TEST_F(HostileClientTest, ManyBrokenSessionsAtOnceLeakNoRecogniser) {
  const int sessions = count_from_environment("VELUNOR_BROKEN_SESSIONS", 200);
  const std::vector<const HostileCase*> started = [] {
    std::vector<const HostileCase*> out;
    for (const auto& c : hostile_cases()) {
      if (c.started && c.messages.size() < 10) out.push_back(&c);
    }
    return out;
  }();
  // Four users at once, each breaking a quarter of the sessions.
  std::vector<Member> members{member_};
  for (int i = 1; i < 4; ++i) {
    members.push_back(
        enrolled("hostile" + std::to_string(i) + "@example.com", std::make_shared<std::vector<std::string>>()));
  }
  std::vector<std::thread> users;
  for (std::size_t u = 0; u < members.size(); ++u) {
    users.emplace_back([&, u] {
      for (std::size_t i = u; i < static_cast<std::size_t>(sessions); i += members.size())
        (void)play(*started[i % started.size()], members[u]);
    });
  }
  for (auto& user : users) user.join();
  ASSERT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
  EXPECT_EQ(service_->decoders().in_use(), 0U);
  // Kept for the next sessions, never more than the pool holds.
  EXPECT_LE(alive_.load(), 4);
}

TEST_F(HostileClientTest, AWholeSessionEndsWithItsSummaryAndAnOrderlyClose) {
  auto channel = started_channel();
  ASSERT_TRUE(channel);
  send(*channel, {hostile_frame(0), true});
  send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":1})")});
  std::vector<std::string> texts;
  std::string action;
  while (action.empty()) {
    auto frame = run(*runtime_, channel->receive());
    ASSERT_TRUE(frame);
    texts.push_back(frame->bytes);
    const auto at = frame->bytes.find(R"("actionId":")");
    if (frame->bytes.find("actionPlanned") != std::string::npos) action = frame->bytes.substr(at + 12, 36);
  }
  EXPECT_NE(texts.back().find(R"("text":"Hello.")"), std::string::npos) << texts.back();
  send(*channel,
       {hostile_event(R"({"type":"actionResult","result":{"status":"applied","actionId":")" + action + R"("}})")});
  const auto ending = read_to_close(*channel);
  EXPECT_EQ(ending.code, 1000);
  EXPECT_EQ(ending.name, "sessionEnded");
  ASSERT_EQ(ending.texts.size(), 1U);
  EXPECT_NE(ending.texts[0].find(R"("outcome":"applied")"), std::string::npos);
}

// A replacement is planned as the target can take it: a client that can
// replace the selection (every client of this system) replaces it, with
// the selection as its precondition; one that can only replace a range of
// the text is given the range.
TEST_F(HostileClientTest, AReplacedSelectionIsPlannedAsTheTargetCanReplaceIt) {
  struct Case {
    std::string_view capabilities;
    std::vector<std::string_view> planned;
  };
  const Case cases[] = {
      {R"("replaceSelection":true,"replaceRange":true)",
       {R"("type":"replaceSelection")", R"("precondition":{"selectionRange":{"start":5,"end":8}})"}},
      {R"("replaceSelection":true,"replaceRange":false)", {R"("type":"replaceSelection")"}},
      {R"("replaceSelection":false,"replaceRange":true)",
       {R"("type":"replaceRange")", R"("range":{"start":5,"end":8})"}},
  };
  for (const auto& one : cases) {
    SCOPED_TRACE(one.capabilities);
    auto channel = raw_channel(member_);
    ASSERT_TRUE(channel);
    send(*channel, {hostile_hello()});
    ASSERT_TRUE(run(*runtime_, channel->receive()));
    auto start = client::testing::started().canonical_json();
    std::string text = protocol::json::canonical::serialize(start);
    const auto replace = [&](std::string_view from, std::string_view to) {
      ASSERT_NE(text.find(from), std::string::npos) << from;
      text.replace(text.find(from), from.size(), to);
    };
    replace(R"("requestedOperation":"insert")", R"("requestedOperation":"replaceSelection")");
    replace(R"("before":"")", R"("before":"Dear ")");
    replace(R"("selected":"")", R"("selected":"Sir")");
    replace(R"("replaceSelection":true,"replaceRange":true)", one.capabilities);
    send(*channel, {hostile_event(text)});
    send(*channel, {hostile_frame(0), true});
    send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":1})")});
    std::string planned;
    while (planned.empty()) {
      auto frame = run(*runtime_, channel->receive());
      ASSERT_TRUE(frame);
      if (frame->bytes.find("actionPlanned") != std::string::npos) planned = frame->bytes;
    }
    for (const auto part : one.planned) EXPECT_NE(planned.find(part), std::string::npos) << planned;
    // The selection followed "Dear ", in the middle of a sentence.
    EXPECT_NE(planned.find(R"("text":"hello.")"), std::string::npos) << planned;
    // The action decodes as the client decodes it: a replacement of the
    // selection carries no range of its own.
    if (one.planned.front() == R"("type":"replaceSelection")") {
      EXPECT_EQ(planned.find(R"("range")"), std::string::npos) << planned;
    }
    auto event = protocol::json::scanner::parse(planned);
    ASSERT_TRUE(event);
    EXPECT_TRUE(applied(*channel, *event)) << planned;
  }
}

// A recogniser that hears what the test sets, written as the test says.
class ScriptedRecogniser final : public recognition::Recogniser {
 public:
  ScriptedRecogniser(const std::string& heard, const bool& formats) : heard_(heard), formats_(formats) {}
  void begin() override {}
  void accept(std::span<const std::int16_t>) override {}
  std::string partial() override { return {}; }
  std::string finish() override { return heard_; }
  bool formats_text() const override { return formats_; }

 private:
  const std::string& heard_;
  const bool& formats_;
};

class PlannedTextTest : public HostileClientTest {
 protected:
  PlannedTextTest() {
    live_options_.recognisers = [this]() -> std::expected<std::unique_ptr<recognition::Recogniser>, std::string> {
      return std::make_unique<ScriptedRecogniser>(heard_, formats_);
    };
  }

  // The text planned for a dictation into a field with this text around the
  // caret.
  std::string planned(std::string_view before, std::string_view after) {
    auto channel = raw_channel(member_);
    if (!channel) return "no channel";
    send(*channel, {hostile_hello()});
    if (!run(*runtime_, channel->receive())) return "no hello";
    std::string text = protocol::json::canonical::serialize(client::testing::started().canonical_json());
    const auto replace = [&](std::string_view from, std::string_view to) {
      text.replace(text.find(from), from.size(), to);
    };
    replace(R"("before":"")",
            R"("before":)" + protocol::json::canonical::serialize(protocol::json::JsonValue::string(before)));
    replace(R"("after":"")",
            R"("after":)" + protocol::json::canonical::serialize(protocol::json::JsonValue::string(after)));
    send(*channel, {hostile_event(text)});
    send(*channel, {hostile_frame(0), true});
    send(*channel, {hostile_event(R"({"type":"audioEnded","frameCount":1})")});
    while (true) {
      auto frame = run(*runtime_, channel->receive());
      if (!frame) return "closed";
      if (frame->bytes.find("actionPlanned") == std::string::npos) continue;
      auto event = protocol::json::scanner::parse(frame->bytes);
      if (!event) return "no JSON";
      const auto* planned = protocol::json::value_at(*event, {"payload", "action", "text"});
      if (planned == nullptr) return "no action";
      const auto written = planned->text().value_or("");
      if (!applied(*channel, *event)) return "no action";
      return written;
    }
  }

  std::string heard_;
  bool formats_ = false;
};

// The field's text that the client sends with the session shapes the text
// planned into it, for either kind of recogniser.
TEST_F(PlannedTextTest, TheTextAroundTheCaretShapesThePlannedText) {
  const struct {
    const char* before;
    const char* after;
    const char* heard;
    bool formats;
    const char* planned;
  } cases[] = {
      {"one ", " two", "please send a letter to my sister", false, "please send a letter to my sister"},
      {"one", "two", "please send a letter to my sister", false, " please send a letter to my sister "},
      {"one two", "", "the doctor will see you at noon", false, " the doctor will see you at noon."},
      {"It works.", "", "Thanks a lot.", true, " Thanks a lot."},
      {"I told him ", " before lunch", "Please call me.", true, "please call me"},
      {"", "", "move it to three thirty question mark", false, "Move it to 3:30?"},
  };
  for (const auto& c : cases) {
    heard_ = c.heard;
    formats_ = c.formats;
    EXPECT_EQ(planned(c.before, c.after), c.planned) << c.before << "|" << c.after;
  }
}

TEST_F(HostileClientTest, SessionsBeyondTheLimitsAreTurnedAway) {
  auto first = started_channel();
  ASSERT_TRUE(first);
  {
    SCOPED_TRACE("a second session of the same user");
    const HostileCase second{"", false, {{hostile_hello()}, {hostile_start()}}, 1008, "", ""};
    auto ending = play(second);
    ASSERT_FALSE(ending.texts.empty());
    EXPECT_NE(ending.texts.back().find(R"({"_tag":"SessionLimitExceeded","scope":"user","max":1})"), std::string::npos)
        << ending.texts.back();
  }
  {
    SCOPED_TRACE("every recogniser taken");
    std::vector<Member> others;
    std::vector<std::shared_ptr<live_client::WebSocketChannel>> open;
    for (int i = 0; i < 4; ++i) others.push_back(enrolled("busy" + std::to_string(i) + "@example.com"));
    for (int i = 0; i < 3; ++i) open.push_back(started_channel(others[static_cast<std::size_t>(i)]));
    // The fifth, asking again and again, is told each time to wait a
    // moment, and the log says once why.
    const HostileCase fifth{"", false, {{hostile_hello()}, {hostile_start()}}, 1008, "", ""};
    for (int attempt = 0; attempt < 3; ++attempt) {
      auto ending = play(fifth, others[3]);
      ASSERT_FALSE(ending.texts.empty());
      EXPECT_NE(ending.texts.back().find(R"({"_tag":"ServerOverloaded","retryAfterMs":2000})"), std::string::npos)
          << ending.texts.back();
    }
    const auto lines = log_.lines();
    const auto told = std::ranges::count_if(lines, [](const auto& line) {
      return line.find(
                 "live sessions turned away, every one of the 4 speech recognisers is in use: 1 since the last "
                 "count") != std::string::npos;
    });
    EXPECT_EQ(told, 1) << ::testing::PrintToString(lines);
  }
}

TEST_F(HostileClientTest, AStoppingServiceClosesItsLiveSessions) {
  auto channel = started_channel();
  ASSERT_TRUE(channel);
  std::thread stopping([this] { service_->stop(); });
  const auto ending = read_to_close(*channel);
  stopping.join();
  EXPECT_EQ(ending.code, 1001);
  EXPECT_EQ(ending.name, "serverShutdown");
}

// Short limits: each time-out is observed as the close it causes.
class LiveTimeOutTest : public HostileClientTest {
 protected:
  // A service whose one limit `time` is short and the others their own
  // length, so that a client a busy machine slows never meets a limit
  // other than the one a case waits for.
  void limited(std::chrono::milliseconds live::LiveOptions::*time) {
    const live::LiveOptions lengths;
    live_options_.hello_time = lengths.hello_time;
    live_options_.start_time = lengths.start_time;
    live_options_.quiet_time = lengths.quiet_time;
    live_options_.*time = std::chrono::milliseconds(50);
    service_->stop();
    service_.reset();
    start();
  }
};

TEST_F(LiveTimeOutTest, AClientThatStaysSilentIsClosed) {
  {
    SCOPED_TRACE("no hello");
    limited(&live::LiveOptions::hello_time);
    auto channel = raw_channel(member_);
    ASSERT_TRUE(channel);
    const auto ending = read_to_close(*channel);
    EXPECT_EQ(ending.name, "helloTimeout");
  }
  {
    SCOPED_TRACE("no start");
    limited(&live::LiveOptions::start_time);
    auto channel = raw_channel(member_);
    ASSERT_TRUE(channel);
    send(*channel, {hostile_hello()});
    const auto ending = read_to_close(*channel);
    EXPECT_EQ(ending.name, "sessionStartTimeout");
    EXPECT_EQ(ending.texts.size(), 1U);
  }
  {
    SCOPED_TRACE("a session that never ends");
    limited(&live::LiveOptions::quiet_time);
    auto channel = started_channel();
    ASSERT_TRUE(channel);
    send(*channel, {hostile_frame(0), true});
    const auto ending = read_to_close(*channel);
    EXPECT_EQ(ending.code, 1008);
    ASSERT_FALSE(ending.texts.empty());
    EXPECT_NE(ending.texts.back().find(R"({"_tag":"SessionCancelled","reason":"clientDisconnected"})"),
              std::string::npos);
  }
  EXPECT_TRUE(service_->decoders().wait_idle(std::chrono::seconds(30)));
}

TEST_F(HostileClientTest, AnUpgradeWithoutAValidDeviceProofIsRefused) {
  auto configuration = client::testing::loopback_configuration(origin());
  auto stranger = sign_in("stranger@example.com");
  attach_client(stranger);  // a device key that was never enrolled
  auto trust = client::tls::client_config_trusting_only(service_->authority_pem());
  auto connector = live_client::DefaultWebSocketConnector::create(runtime_->handle(), *trust, clock_);
  client::signer::RequestSigner signer(configuration, std::make_shared<TokenIdentity>(stranger.access_token),
                                       member_.keys, std::make_shared<client::ports::SystemProofFreshness>());
  const auto& descriptor = protocol::endpoints::descriptor(protocol::endpoints::Operation::ConnectDictation);
  auto target = client::http::endpoint_target::request_target(descriptor, {}, {});
  auto request =
      run(*runtime_, signer.sign(async::Duration::from_seconds(10), descriptor.method, *target, protocol::Secret(),
                                 false, client::operations::RequestAuthorization::deviceProof));
  ASSERT_TRUE(request);
  auto channel = run(*runtime_, connector->connect(*request, 1 << 20));
  ASSERT_FALSE(channel);
  const auto* refused = channel.error().as<client::error::ClientError::UpgradeRefused>();
  ASSERT_NE(refused, nullptr) << channel.error().display();
  EXPECT_EQ(refused->status, 401);
}

}  // namespace
}  // namespace velunor::service::testing

// The live dictation channel of the service: real speech through the real
// live client to a planned text, and the formatting of that text.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <thread>

#include "support/live_fixture.hpp"
#include "support/plain_words.hpp"
#include "support/test_keyboard_key.hpp"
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
  // The service keeps no copy of what was said: neither dictation's text
  // is in any of its files.
  ASSERT_TRUE(run_once.planned && again.planned);
  for (const auto& text : {*run_once.planned, *again.planned, *run_once.final_text}) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(found_in_data_files(text), 0u) << text;
  }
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

}  // namespace
}  // namespace velunor::service::testing

// The speech model's pieces (its weights file, tokenizer, settings and
// features) on small fixtures, and the recogniser against the model's
// reference implementation on test utterances: the same features within a
// stated tolerance, the same tokens.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>

#include "recognition/beam_search.hpp"
#include "recognition/log_mel.hpp"
#include "recognition/safetensors.hpp"
#include "recognition/transcript_check.hpp"
#include "recognition/vector_math.hpp"
#include "recognition/whisper_model.hpp"
#include "recognition/whisper_tokenizer.hpp"
#include "support/live_fixture.hpp"
#include "support/noisy_speech.hpp"
#include "support/plain_words.hpp"
#include "velunor/protocol/json/scanner.hpp"
#include "velunor/protocol/text/utf16.hpp"
#include "recognition/phrase_cutter.hpp"
#include "velunor/service/recognition/whisper_recogniser.hpp"

namespace velunor::service::recognition {
namespace {

std::string file_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A weights file's bytes: the header's length, the header, the data.
std::vector<std::byte> weights_file(std::string_view header, std::size_t data_bytes) {
  std::vector<std::byte> bytes(8 + header.size() + data_bytes, std::byte{0});
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::byte>(header.size() >> (8 * i) & 0xFF);
  std::memcpy(bytes.data() + 8, header.data(), header.size());
  return bytes;
}

TEST(SafeTensors, ReadsEachTensorsTypeShapeAndBytes) {
  auto bytes = weights_file(
      R"({"__metadata__":{"format":"pt"},"a":{"dtype":"F32","shape":[2,3],"data_offsets":[0,24]},)"
      R"("b":{"dtype":"F16","shape":[4],"data_offsets":[24,32]},"s":{"dtype":"I64","shape":[],"data_offsets":[32,40]}})",
      40);
  auto read = SafeTensors::parse(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->tensors().size(), 3u);
  const auto* a = read->find("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->dtype, "F32");
  EXPECT_EQ(a->shape, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(a->bytes.size(), 24u);
  EXPECT_EQ(a->bytes.data(), bytes.data() + 8 + (bytes.size() - 8 - 40));
  EXPECT_EQ(read->find("b")->bytes.data(), a->bytes.data() + 24);
  EXPECT_EQ(read->find("s")->elements(), 1);
  EXPECT_EQ(read->find("missing"), nullptr);
}

TEST(SafeTensors, RefusesFilesThatDoNotHoldWhatTheirHeaderSays) {
  struct Case {
    std::string header;
    std::size_t data;
    std::string_view why;
  };
  const std::vector<Case> cases{
      {R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,12]}})", 12, "another size"},
      {R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", 4, "outside"},
      {R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[8,0]}})", 8, "outside"},
      {R"({"a":{"dtype":"F32","shape":[-2],"data_offsets":[0,8]}})", 8, "not a count"},
      {R"({"a":{"dtype":"Q4","shape":[2],"data_offsets":[0,8]}})", 8, "does not know"},
      {R"({"a":{"dtype":"F32","shape":[2]}})", 8, "described"},
      {R"({"a":{"dtype":"F32","shape":[4294967296,4294967296],"data_offsets":[0,8]}})", 8, "too large"},
      {R"([1,2])", 0, "not an object"},
      {R"({"a":)", 0, "not JSON"},
  };
  for (const auto& c : cases) {
    auto read = SafeTensors::parse(weights_file(c.header, c.data));
    ASSERT_FALSE(read) << c.header;
    EXPECT_NE(read.error().find(c.why), std::string::npos) << c.header << ": " << read.error();
  }
  // A header length past the file's end.
  auto bytes = weights_file("{}", 0);
  bytes[0] = std::byte{0x40};
  EXPECT_FALSE(SafeTensors::parse(bytes));
  EXPECT_FALSE(SafeTensors::parse(std::span<const std::byte>(bytes.data(), 5)));
  EXPECT_FALSE(SafeTensors::open("/nonexistent/model.safetensors"));
}

TEST(EightBitProducts, ARowsCodesStopAt127AndGiveItBackWithinHalfAStep) {
  // Lengths past the vector widths, so that the tails are coded too.
  struct Case {
    std::string_view what;
    std::vector<float> row;
  };
  std::vector<float> outlier(37, 0.01f);
  outlier[20] = -40.0f;
  std::vector<float> mixed(41);
  for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = std::sin(static_cast<float>(i) * 1.7f) * 3.0f - 0.5f;
  const std::vector<Case> cases{
      {"values either side of zero", mixed},
      {"values above zero alone", std::vector<float>(33, 2.5f)},
      {"values below zero alone", {-1.0f, -2.0f, -0.5f, -3.0f, -0.25f, -1.5f, -2.5f, -0.75f, -1.25f}},
      {"zeros", std::vector<float>(19, 0.0f)},
      {"one large value among small ones", outlier},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> codes(c.row.size());
    const auto coded = code_row(c.row, codes.data(), 127.0f);
    for (std::size_t i = 0; i < c.row.size(); ++i) {
      EXPECT_LE(codes[i], 127) << c.what;
      const float back = coded.scale * static_cast<float>(static_cast<std::int32_t>(codes[i]) - coded.zero);
      EXPECT_NEAR(back, c.row[i], coded.scale * 0.501f + 1e-6f) << c.what << " at " << i;
    }
  }
}

TEST(EightBitProducts, ByteProductsAreExactAtTheCodesLimitsAndScaledBack) {
  // Codes at 127 against weights at either limit: each pair of products
  // sums to 32258, within 16 bits, so nothing saturates.
  for (const std::size_t size : {1u, 31u, 32u, 33u, 100u, 2048u}) {
    std::vector<std::uint8_t> codes(size, 127);
    for (const std::int8_t limit : {std::int8_t{127}, std::int8_t{-127}}) {
      const std::vector<std::int8_t> weights(size, limit);
      EXPECT_EQ(dot_bytes(codes.data(), weights.data(), size), static_cast<std::int32_t>(size) * 127 * limit) << size;
    }
    std::vector<std::int8_t> mixed(size);
    std::int32_t expected = 0;
    for (std::size_t i = 0; i < size; ++i) {
      codes[i] = static_cast<std::uint8_t>(i * 37 % 128);
      mixed[i] = static_cast<std::int8_t>(static_cast<int>(i * 53 % 255) - 127);
      expected += static_cast<std::int32_t>(codes[i]) * mixed[i];
    }
    EXPECT_EQ(dot_bytes(codes.data(), mixed.data(), size), expected) << size;
  }
  // The integer sums back in the row's and the weights' units, the row's
  // offset taken out: x = 0.5 * (code - 3), weights 0.25 * code.
  const std::vector<std::int32_t> sums{100, -40};
  const std::vector<std::int32_t> weight_sums{10, -2};
  const std::vector<float> weight_scales{0.25f, 0.25f};
  std::vector<float> out{1.0f, 1.0f};
  scale_sums(sums, {.scale = 0.5f, .zero = 3}, 2.0f, weight_sums.data(), weight_scales.data(), out.data(), false);
  EXPECT_FLOAT_EQ(out[0], 2.0f * 0.5f * 0.25f * (100 - 30));
  EXPECT_FLOAT_EQ(out[1], 2.0f * 0.5f * 0.25f * (-40 + 6));
  scale_sums(sums, {.scale = 0.5f, .zero = 3}, 2.0f, weight_sums.data(), weight_scales.data(), out.data(), true);
  EXPECT_FLOAT_EQ(out[0], 2.0f * 2.0f * 0.5f * 0.25f * (100 - 30));
}

// A vocabulary of single bytes and a few merges: "Ġ" is the space's
// printable form, "Ã©" the two bytes of "é".
WhisperTokenizer small_tokenizer() {
  auto made = WhisperTokenizer::from_texts(
      R"({"h":0,"e":1,"l":2,"o":3,"Ġ":4,"w":5,"r":6,"d":7,"he":8,"ll":9,"hell":10,"hello":11,"Ġw":12,"Ã":13,"©":14,"Ã©":15,"'":16,"s":17,"'s":18,"1":19,"2":20,"12":21,",":22})",
      "#version: 0.2\nh e\nl l\nhe ll\nhell o\nĠ w\nÃ ©\n' s\n1 2\n", R"({"<|endoftext|>":23,"<|en|>":24})");
  EXPECT_TRUE(made) << made.error();
  return std::move(*made);
}

TEST(WhisperTokenizer, MergesByRankAndDecodesBytes) {
  const auto tokenizer = small_tokenizer();
  struct Case {
    std::string text;
    std::vector<std::int32_t> ids;
  };
  const std::vector<Case> cases{
      {"hello", {11}},    {"hello world", {11, 12, 3, 6, 2, 7}}, {"hell's", {10, 18}}, {"he12,", {8, 21, 22}},
      {"\xC3\xA9", {15}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tokenizer.encode(c.text), c.ids) << c.text;
    EXPECT_EQ(tokenizer.decode(c.ids), c.text);
  }
  EXPECT_EQ(tokenizer.special("<|en|>"), 24);
  EXPECT_FALSE(tokenizer.special("<|fr|>"));
  EXPECT_TRUE(tokenizer.is_special(23));
  EXPECT_FALSE(tokenizer.is_special(11));
  // Special tokens are not text; a character cut in half becomes the
  // replacement character, as the reference's decoding writes it.
  EXPECT_EQ(tokenizer.decode(std::vector<std::int32_t>{24, 11, 23}), "hello");
  EXPECT_EQ(tokenizer.decode(std::vector<std::int32_t>{11, 13}), "hello\xEF\xBF\xBD");
}

TEST(WhisperTokenizer, RefusesFilesOfAnotherForm) {
  EXPECT_FALSE(WhisperTokenizer::from_texts("[]", "", "{}"));
  EXPECT_FALSE(WhisperTokenizer::from_texts(R"({"a":"x"})", "", "{}"));
  EXPECT_FALSE(WhisperTokenizer::from_texts(R"({"\u0000":1})", "", "{}"));
  EXPECT_FALSE(WhisperTokenizer::from_texts(R"({"a":0})", "a\n", "{}"));
  EXPECT_FALSE(WhisperTokenizer::load("/nonexistent"));
}

TEST(WhisperRecogniser, RunsTheEncoderOverTheAudioASecondOfSilenceAndHalfTheWindow) {
  struct Case {
    std::size_t samples;
    bool whole;
    std::size_t expected;
  };
  const std::vector<Case> cases{
      {0, false, 240'000},       {48000, false, 240'000},   {224'000, false, 240'000}, {224'001, false, 240'320},
      {300'000, false, 316'160}, {479'000, false, 480'000}, {700'000, false, 480'000}, {16000, true, 480'000},
  };
  for (const auto& c : cases) EXPECT_EQ(encoder_samples(c.samples, c.whole), c.expected) << c.samples;
}

// A pass that says the same words over and over is told from speech's
// words, and cut back to their first saying when no pass does better.
TEST(TranscriptCheck, ATextThatRepeatsItselfIsToldAndItsRepeatsCut) {
  std::string looped = " Thank you for the flowers, best regards";
  for (int i = 0; i < 15; ++i) looped += ", comma";
  const struct {
    std::string text;
    bool repeats;
  } texts[] = {
      {looped, true},
      {" P." + std::string(60, 'P'), true},
      {" Please call me when you get home.", false},
      {" Hi Sam, could you send me the report by Friday? We need the budget and the timeline. Would Tuesday at 2 "
       "p.m. work for you?",
       false},
      {" No, no, no, I said the other one.", false},
  };
  for (const auto& t : texts) EXPECT_EQ(compression_ratio(t.text) > 2.4, t.repeats) << t.text;
  EXPECT_EQ(compression_ratio(""), 0);

  const struct {
    std::vector<std::int32_t> tokens;
    std::vector<std::int32_t> kept;
  } cases[] = {
      // A run of two tokens said over and over, and one cut short by the
      // token limit, back to the first saying.
      {{5, 6, 7, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}, {5, 6, 7, 1, 2}},
      {{5, 6, 7, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}, {5, 6, 7, 1, 2, 3}},
      {{9, 4, 4, 4, 4, 4, 4, 4, 4}, {9, 4}},
      // Too few repeats to be a loop: words said twice or three times.
      {{5, 6, 1, 2, 1, 2, 1, 2}, {5, 6, 1, 2, 1, 2, 1, 2}},
      {{1, 2, 3, 4}, {1, 2, 3, 4}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(without_repeated_end(c.tokens), c.kept);
}

// A hand-made model's log shares by the sequence so far: the likeliest
// first token (1) leads nowhere likely, the second (2) to a sequence the
// model is sure of. Token 0 ends the text.
struct ScoredTree {
  std::map<std::vector<std::int32_t>, std::vector<std::pair<std::int32_t, double>>> shares{
      {{}, {{1, 0.5}, {2, 0.4}, {3, 0.1}}},
      {{1}, {{4, 0.35}, {5, 0.35}, {0, 0.3}}},
      {{1, 4}, {{0, 0.5}, {6, 0.5}}},
      {{2}, {{6, 0.9}, {0, 0.1}}},
      {{2, 6}, {{0, 0.95}, {7, 0.05}}},
      // Sure of a long way, unsure of a short one that ends sooner.
      {{3}, {{0, 0.2}, {8, 0.8}}},
  };
  // Whatever else follows: two tokens alike, neither the end.
  std::vector<std::pair<std::int32_t, double>> otherwise{{8, 0.5}, {9, 0.5}};
  std::vector<std::vector<std::vector<std::int32_t>>> steps;

  BeamModel model(std::size_t width) {
    return {.followers =
                [this, width](std::size_t, std::span<const std::int32_t> tokens) {
                  const auto found = shares.find({tokens.begin(), tokens.end()});
                  const auto& given = found == shares.end() ? otherwise : found->second;
                  std::vector<Follower> out;
                  for (const auto& [token, share] : given) out.push_back({token, std::log(share)});
                  if (out.size() > width + 1) out.resize(width + 1);
                  return out;
                },
            .moved =
                [this](std::span<const std::size_t> from, std::span<const Beam> going) {
                  // Each sequence going on is the one it came from and a token.
                  std::vector<std::vector<std::int32_t>> now;
                  for (std::size_t i = 0; i < going.size(); ++i) {
                    const std::vector<std::int32_t> before(going[i].tokens.begin(), going[i].tokens.end() - 1);
                    EXPECT_EQ(before, steps.empty() ? std::vector<std::int32_t>{} : steps.back().at(from[i]));
                    now.push_back(going[i].tokens);
                  }
                  steps.push_back(std::move(now));
                  return true;
                }};
  }
};

TEST(BeamSearch, KeepsTheLikeliestWaysAndChoosesTheBestMeanShareOfTheFinished) {
  const struct {
    std::size_t width;
    std::size_t most;
    std::vector<std::int32_t> tokens;
  } cases[] = {
      // One way kept is the greedy pass: the likeliest token each time.
      {1, 20, {1, 4}},
      // Two ways find the sequence the model is sure of.
      {2, 20, {2, 6}},
      {5, 20, {2, 6}},
      // Cut at one token, before any ends: the likeliest going on.
      {5, 1, {1}},
  };
  for (const auto& c : cases) {
    ScoredTree tree;
    const auto found = beam_search(c.width, 0, c.most, tree.model(c.width));
    ASSERT_TRUE(found) << c.width;
    EXPECT_EQ(found->tokens, c.tokens) << c.width << " ways, at most " << c.most;
  }
  // The sum of the log shares, the end's included.
  ScoredTree tree;
  EXPECT_NEAR(beam_search(5, 0, 20, tree.model(5))->log_probability, std::log(0.4 * 0.9 * 0.95), 1e-9);
  // The mean share a token, not the sum: a longer sure way over a short
  // unsure one.
  ScoredTree long_way;
  long_way.shares = {{{}, {{3, 1.0}}}, {{3}, {{0, 0.37}, {8, 0.63}}}, {{3, 8}, {{9, 0.9}}}, {{3, 8, 9}, {{0, 0.5}}}};
  EXPECT_EQ(beam_search(2, 0, 20, long_way.model(2))->tokens, (std::vector<std::int32_t>{3, 8, 9}));
  // A model that says to stop: nothing.
  ScoredTree stopped;
  auto model = stopped.model(5);
  model.moved = [](std::span<const std::size_t>, std::span<const Beam>) { return false; };
  EXPECT_FALSE(beam_search(5, 0, 20, model));
}

TEST(LogMel, FramesSilenceAndATone) {
  // Silence is the floor everywhere: log10(1e-10) held within 8 of itself.
  const std::vector<float> silence(16000, 0.0f);
  const auto quiet = log_mel(silence, 80, 0);
  EXPECT_EQ(quiet.frames, 100);
  EXPECT_EQ(quiet.mels, 80);
  EXPECT_FLOAT_EQ(quiet.at(0, 0), (-10.0f + 4.0f) / 4.0f);
  // Padding adds frames; a 1 kHz tone is loudest in the mel band around it.
  std::vector<float> tone(16000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / 16000.0));
  const auto heard = log_mel(tone, 80, 32000);
  EXPECT_EQ(heard.frames, 200);
  int loudest = 0;
  for (int m = 0; m < 80; ++m)
    if (heard.at(m, 50) > heard.at(loudest, 50)) loudest = m;
  const auto filters = mel_filters(80);
  // The 1 kHz bin is 25 of 201.
  int widest = 0;
  for (int m = 0; m < 80; ++m)
    if (filters[static_cast<std::size_t>(m) * kFrequencyBins + 25] >
        filters[static_cast<std::size_t>(widest) * kFrequencyBins + 25])
      widest = m;
  EXPECT_EQ(loudest, widest);
  // The frames past the tone hold silence, at most 8 below its loudest.
  EXPECT_FLOAT_EQ(heard.at(0, 190), heard.at(79, 190));
}

// The model's reference implementation's output, made by the build.
const std::filesystem::path kReference = VELUNOR_WHISPER_REFERENCE;

std::filesystem::path model_folder() {
  auto text = file_text(kReference / "model");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<std::int32_t> ids_of(std::string_view text) {
  std::vector<std::int32_t> ids;
  std::istringstream in{std::string(text)};
  for (std::int32_t id = 0; in >> id;) ids.push_back(id);
  return ids;
}

// The loop check over a model's own tokens: a saying repeated is seen
// whatever its case, the space before it and the marks between the
// sayings, and cut to its first saying; speech that says a few words again
// is kept whole.
TEST(TranscriptCheck, SayingsAreComparedCaseBlindAndWhateverMarkEndsThem) {
  auto tokenizer = WhisperTokenizer::load(model_folder());
  ASSERT_TRUE(tokenizer) << tokenizer.error();
  const struct {
    std::string_view text;
    std::string_view kept;
  } cases[] = {
      {"She bought a new car last week, she bought a new car last week, she bought a new car last week.",
       "She bought a new car last week,"},
      {" She bought a new car last week. She bought a new car last week. She bought a new car last week.",
       " She bought a new car last week."},
      {" Call me. call me, Call me; call me. Call me? Call me.", " Call me."},
      {" Thank you, best regards, Comma, comma. Comma, comma, Comma, comma.", " Thank you, best regards, Comma"},
      // A sentence said twice over: the model reading its audio again.
      {" We will meet at the office tomorrow morning. we will meet at the office tomorrow morning.",
       " We will meet at the office tomorrow morning."},
      {" we will meet at the office tomorrow morning. We wil meet at the office tomorrow morning.",
       " we will meet at the office tomorrow morning."},
      // A few words said again are speech, and so are sentences alike but
      // for a word.
      {" Call me, call me.", " Call me, call me."},
      {" The first option costs ten dollars. The second option costs ten dollars.",
       " The first option costs ten dollars. The second option costs ten dollars."},
      {" I will call you at noon today. I will call you at noon tomorrow.",
       " I will call you at noon today. I will call you at noon tomorrow."},
      {" No, no, no, I said the other one.", " No, no, no, I said the other one."},
      {" Please call me when you get home.", " Please call me when you get home."},
  };
  for (const auto& c : cases) {
    const auto tokens = tokenizer->encode(c.text);
    EXPECT_EQ(tokenizer->decode(without_repeated_end(tokens, *tokenizer)), c.kept) << c.text;
  }
}

TEST(WhisperConformance, MelFiltersAreTheFeatureExtractorsOwn) {
  // The model's preprocessor file holds the filters its extractor computed.
  auto config = protocol::json::scanner::parse(file_text(model_folder() / "preprocessor_config.json"));
  ASSERT_TRUE(config);
  const auto* stored = config->get("mel_filters");
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored->if_array(), nullptr);
  const auto filters = mel_filters(80);
  // Stored as [mels][frequency bins].
  ASSERT_EQ(stored->if_array()->size(), 80u);
  double worst = 0;
  for (int m = 0; m < 80; ++m) {
    const auto& row = *(*stored->if_array())[static_cast<std::size_t>(m)].if_array();
    ASSERT_EQ(row.size(), static_cast<std::size_t>(kFrequencyBins));
    for (int bin = 0; bin < kFrequencyBins; ++bin) {
      const auto& value = row[static_cast<std::size_t>(bin)];
      const double expected =
          value.if_float() != nullptr ? *value.if_float() : static_cast<double>(*value.if_integer());
      worst = std::max(
          worst,
          std::abs(expected - filters[static_cast<std::size_t>(m) * kFrequencyBins + static_cast<std::size_t>(bin)]));
    }
  }
  EXPECT_LT(worst, 1e-7);
}

TEST(WhisperConformance, TokenizerSplitsAndMergesAsTheReference) {
  auto tokenizer = WhisperTokenizer::load(model_folder());
  ASSERT_TRUE(tokenizer) << tokenizer.error();
  std::istringstream lines(file_text(kReference / "encodings"));
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    // The text is written with Python's escapes (\uXXXX, \t, \n, \\).
    const auto escaped = line.substr(0, tab);
    std::u16string units;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
      if (escaped[i] != '\\') {
        units += static_cast<char16_t>(escaped[i]);
        continue;
      }
      const char kind = escaped[++i];
      if (kind == 'u' || kind == 'x') {
        const std::size_t digits = kind == 'u' ? 4 : 2;
        units += static_cast<char16_t>(std::stoul(escaped.substr(i + 1, digits), nullptr, 16));
        i += digits;
      } else {
        units += kind == 't' ? u'\t' : kind == 'n' ? u'\n' : static_cast<char16_t>(kind);
      }
    }
    const auto text = ::velunor::protocol::text::utf8_from_utf16(units);
    const auto expected = ids_of(line.substr(tab + 1));
    EXPECT_EQ(tokenizer->encode(text), expected) << text;
    EXPECT_EQ(tokenizer->decode(expected), text);
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

class WhisperReference : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    // The reference's tokens are those of single precision.
    auto loaded = WhisperModel::load(model_folder(), 2, Products::single_precision);
    ASSERT_TRUE(loaded) << loaded.error();
    model_ = new std::shared_ptr<const WhisperModel>(std::move(*loaded));
  }
  static void TearDownTestSuite() {
    delete model_;
    model_ = nullptr;
  }
  static const WhisperModel& model() { return **model_; }

  // The utterance's features over the whole window, computed once.
  static const LogMel& window_features(int n) {
    static std::map<int, LogMel> made;
    auto found = made.find(n);
    if (found == made.end()) {
      const auto audio = unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(static_cast<std::size_t>(n)))));
      found = made.emplace(n, log_mel(audio, 80, kWindowSamples)).first;
    }
    return found->second;
  }

  static inline std::shared_ptr<const WhisperModel>* model_ = nullptr;
};

// The features of the whole window, computed in double precision here and
// in single precision by the reference: within 2e-4 of each other
// everywhere (the values span about 2, from -1.5 to 0.5).
constexpr float kFeatureTolerance = 2e-4f;

TEST_P(WhisperReference, FeaturesMatchTheReference) {
  const auto& features = window_features(GetParam());
  ASSERT_EQ(features.frames, kWindowFrames);
  std::ifstream in(kReference / (std::to_string(GetParam()) + ".features"), std::ios::binary);
  std::vector<float> expected(features.values.size());
  in.read(reinterpret_cast<char*>(expected.data()), static_cast<std::streamsize>(expected.size() * sizeof(float)));
  ASSERT_TRUE(in) << "the reference's features are missing";
  float worst = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(expected[i] - features.values[i]));
  EXPECT_LE(worst, kFeatureTolerance);
  RecordProperty("worst_feature_difference", std::to_string(worst));
}

TEST_P(WhisperReference, GreedyTokensMatchTheReference) {
  const auto tokens = model().transcribe(window_features(GetParam()));
  const auto stem = kReference / std::to_string(GetParam());
  EXPECT_EQ(tokens, ids_of(file_text(stem.string() + ".tokens")));
  auto text = file_text(stem.string() + ".text");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  auto words = model().tokenizer().decode(tokens);
  EXPECT_EQ(words.substr(words.find_first_not_of(' ')), text);
}

TEST_P(WhisperReference, GreedyTokensAfterThePromptMatchTheReference) {
  // After the previous text the service gives (the spoken commands), as
  // the reference writes after the same prompt.
  auto prompt = file_text(kReference / "prompt");
  while (!prompt.empty() && prompt.back() == '\n') prompt.pop_back();
  const auto previous = model().tokenizer().encode(prompt);
  const auto tokens = model().transcribe(window_features(GetParam()), {.previous = previous});
  EXPECT_EQ(tokens, ids_of(file_text(kReference / (std::to_string(GetParam()) + ".prompted.tokens"))));
}

// How the tests' recognisers recognise: on a clock that stands still, so
// that however slowly the machine transcribes, a recogniser never finds
// itself behind the speaker and leaves nothing out.
WhisperChoice test_choice() {
  return {.folder = {}, .threads = 2, .whole_window = false, .products = Products::single_precision, .clock = [] {
            return std::chrono::steady_clock::time_point{};
          }};
}

// Utterance n fed to the recogniser a tenth of a second at a time, and the
// text it finishes with.
template <class Recogniser>
std::string heard_in_tenths(Recogniser& recogniser, int n) {
  const auto samples = pcm_samples(testing::wav_pcm(testing::speech_file(static_cast<std::size_t>(n))));
  recogniser.begin();
  for (std::size_t at = 0; at < samples.size(); at += 1600)
    recogniser.accept(std::span(samples).subspan(at, std::min<std::size_t>(1600, samples.size() - at)));
  return recogniser.finish();
}

// The reference's text of utterance n, without its file's last line break.
std::string reference_text(int n) {
  auto text = file_text(kReference / (std::to_string(n) + ".text"));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

TEST_P(WhisperReference, RecogniserOverTheAudioAloneWritesTheSameText) {
  // The encoder over half the window, not all of it, and the sentence
  // transcribed as its speech falls quiet: on these clear utterances the
  // text is the reference's.
  auto made = whisper_recognisers(*model_, test_choice())();
  ASSERT_TRUE(made);
  auto& recogniser = **made;
  EXPECT_TRUE(recogniser.formats_text());
  EXPECT_EQ(heard_in_tenths(recogniser, GetParam()), reference_text(GetParam()));
}

TEST_P(WhisperReference, ABeamOfFiveWritesWhatTheGreedyPassWritesRight) {
  // The recogniser's greedy pass writes these clear utterances as the
  // reference does: a beam finds the same way through them.
  auto choice = test_choice();
  choice.decoding.beam = 5;
  auto made = whisper_recognisers(*model_, choice)();
  ASSERT_TRUE(made);
  auto& recogniser = **made;
  EXPECT_EQ(heard_in_tenths(recogniser, GetParam()), reference_text(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Utterances, WhisperReference, ::testing::Values(1, 2, 5, 12));

// A recogniser of the test model, made afresh for each test.
class WhisperPhrases : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = WhisperModel::load(model_folder(), 2, Products::single_precision);
    ASSERT_TRUE(loaded) << loaded.error();
    auto made = whisper_recognisers(*loaded, test_choice())();
    ASSERT_TRUE(made) << made.error();
    made_ = std::move(*made);
  }
  Recogniser& recogniser() { return *made_; }

 private:
  std::unique_ptr<Recogniser> made_;
};

TEST_F(WhisperPhrases, EachPhraseIsRecognisedWhenItEndsAndTheTextsJoined) {
  auto& recogniser = this->recogniser();
  // Two sentences with a pause between them, and the user's words (which
  // these sentences do not hold) expected.
  const std::vector<std::string> words{"Velunor", "Kubernetes"};
  recogniser.expect(words);
  const auto first = pcm_samples(testing::wav_pcm(testing::speech_file(1)));
  const auto second = pcm_samples(testing::wav_pcm(testing::speech_file(2)));
  std::vector<std::int16_t> audio(first);
  audio.resize(audio.size() + 16000 * 6 / 10, 0);
  const auto second_starts = audio.size();
  audio.insert(audio.end(), second.begin(), second.end());
  recogniser.begin();
  std::string partial_in_second;
  for (std::size_t at = 0; at < audio.size(); at += 1600) {
    recogniser.accept(std::span(audio).subspan(at, std::min<std::size_t>(1600, audio.size() - at)));
    // Half a second into the second sentence, the first is recognised.
    if (at < second_starts + 8000 && at + 1600 >= second_starts + 8000) partial_in_second = recogniser.partial();
  }
  EXPECT_TRUE(partial_in_second.starts_with(reference_text(1))) << partial_in_second;
  EXPECT_EQ(recogniser.finish(), reference_text(1) + " " + reference_text(2));
  // The next utterance starts afresh: silence alone is no text.
  recogniser.begin();
  recogniser.accept(std::vector<std::int16_t>(16000, 0));
  EXPECT_EQ(recogniser.partial(), "");
}

using testing::plain_words;

// An utterance fed in the live channel's 100 ms frames with a partial
// asked for every half second, the key let go at its end: its final text.
std::string dictated(Recogniser& recogniser, std::span<const std::int16_t> audio) {
  recogniser.begin();
  for (std::size_t at = 0, frame = 0; at < audio.size(); at += 1600, ++frame) {
    recogniser.accept(audio.subspan(at, std::min<std::size_t>(1600, audio.size() - at)));
    if (frame % 5 == 4) (void)recogniser.partial();
  }
  recogniser.hurry();
  return recogniser.finish();
}

TEST_F(WhisperPhrases, ALongDictationOfSeveralSentencesIsWrittenWhole) {
  // Four sentences one after another, as a person dictates a message:
  // pauses too short to end a phrase, so that a phrase of several
  // sentences is heard, and a pause that ends one, with a partial asked for
  // every half second. Every sentence is written, in order, whatever
  // phrases the pauses made.
  auto& recogniser = this->recogniser();
  const std::vector<int> sentences{1, 2, 5, 12};
  struct Case {
    std::string_view what;
    std::vector<double> pauses;
  };
  const std::vector<Case> cases{
      {"a phrase of two sentences, a pause, a phrase of two", {0.15, 0.7, 0.15}},
  };
  std::vector<std::string> said;
  for (const auto n : sentences)
    for (auto& word : plain_words(reference_text(n))) said.push_back(std::move(word));
  for (const auto& c : cases) {
    std::vector<std::int16_t> audio;
    for (std::size_t i = 0; i < sentences.size(); ++i) {
      const auto sentence = pcm_samples(testing::wav_pcm(testing::speech_file(static_cast<std::size_t>(sentences[i]))));
      audio.insert(audio.end(), sentence.begin(), sentence.end());
      if (i < c.pauses.size()) audio.resize(audio.size() + static_cast<std::size_t>(c.pauses[i] * 16000), 0);
    }
    const auto text = dictated(recogniser, audio);
    EXPECT_EQ(plain_words(text), said) << c.what << ": " << text;
  }
}

TEST_F(WhisperPhrases, AFarMicrophonesSpeechIsWrittenToItsLastWord) {
  // Two sentences with a pause between them, as a microphone across the
  // room hears them: the voice that many dB down, its loudest frames at
  // -44 to -50 dBFS. Every word is written, the last sentence's to its end.
  auto& recogniser = this->recogniser();
  const auto sentences = testing::speech_sentences();
  struct Case {
    double gain_db;
    int first;
    int second;
  };
  const std::vector<Case> cases{{-30, 1, 2}, {-36, 1, 2}, {-36, 5, 6}, {-36, 13, 14}};
  for (const auto& c : cases) {
    const auto gain = std::pow(10.0, c.gain_db / 20.0);
    std::vector<std::int16_t> audio;
    std::vector<std::string> said;
    for (const auto n : {c.first, c.second}) {
      for (const auto sample : pcm_samples(testing::wav_pcm(testing::speech_file(static_cast<std::size_t>(n)))))
        audio.push_back(static_cast<std::int16_t>(std::lround(sample * gain)));
      audio.resize(audio.size() + 16000 * 6 / 10, 0);
      for (auto& word : plain_words(sentences.at(static_cast<std::size_t>(n - 1)))) said.push_back(std::move(word));
    }
    const auto text = dictated(recogniser, audio);
    EXPECT_EQ(plain_words(text), said) << c.gain_db << " dB, sentences " << c.first << " and " << c.second << ": "
                                       << text;
  }
}

TEST_F(WhisperPhrases, AShortCommandInANoisyRoomIsWrittenOnce) {
  // Two words in white noise 10 dB under the voice's active level, with
  // the room's noise heard for 1.5 s before them and 2.5 s after, as a
  // person holds the key: the pauses' detector hears the noise as speech,
  // so the model is held to more tokens than two words take. The command
  // is written once, never "Side left. Side left.".
  auto& recogniser = this->recogniser();
  std::vector<std::string> commands;
  {
    std::ifstream in(VELUNOR_SHORT_SPEECH_LIST);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) commands.push_back(line);
  }
  ASSERT_EQ(commands.size(), 3U);
  for (std::size_t n = 1; n <= commands.size(); ++n) {
    const auto spoken = pcm_samples(
        testing::wav_pcm(std::filesystem::path(VELUNOR_SPEECH_DIR) / "short" / (std::to_string(n) + ".wav")));
    std::vector<std::int16_t> audio(16000 * 3 / 2, 0);
    audio.insert(audio.end(), spoken.begin(), spoken.end());
    audio.resize(audio.size() + 16000 * 5 / 2, 0);
    for (const std::uint32_t seed : {1U, 2U}) {
      const auto noisy = testing::with_noise(audio, testing::white_noise(audio.size(), seed), 10.0);
      const auto text = dictated(recogniser, noisy);
      const auto written = plain_words(text);
      EXPECT_FALSE(written.empty()) << commands[n - 1] << ", noise " << seed;
      EXPECT_LE(written.size(), plain_words(commands[n - 1]).size())
          << commands[n - 1] << ", noise " << seed << ": " << text;
    }
  }
}

// The first test sentence and a quarter of a second after its speech: too
// short a pause to end the phrase, so the release ends it.
struct SentenceThenQuiet {
  std::vector<std::int16_t> audio;
  std::size_t speech_end;
};
SentenceThenQuiet sentence_then_quarter_second() {
  auto audio = pcm_samples(testing::wav_pcm(testing::speech_file(1)));
  recognition::PhraseCutter cutter;
  (void)cutter.accept(audio);
  const auto speech_end = cutter.speech_end();
  audio.resize(speech_end + 16000 / 4, 0);
  return {std::move(audio), speech_end};
}

// Feeds the recogniser audio in the live channel's 100 ms frames.
void feed(Recogniser& recogniser, std::span<const std::int16_t> audio) {
  for (std::size_t at = 0; at < audio.size(); at += 1600)
    recogniser.accept(audio.subspan(at, std::min<std::size_t>(1600, audio.size() - at)));
}

TEST_F(WhisperPhrases, TheFinalWordsHearAllTheSpeechWhateverPartialCameBefore) {
  auto& recogniser = this->recogniser();
  auto [audio, speech_end] = sentence_then_quarter_second();
  ASSERT_GT(speech_end, 16000u);
  struct Case {
    std::string_view what;
    // The audio heard when a partial is taken.
    std::size_t partial_at;
    // Whether the key is let go right after it.
    bool hurried;
  };
  // A partial in the middle of the speech is not the phrase's own; one
  // taken once the speech paused is, and the release takes it; one that
  // the release hurried is not made again with the speech after it.
  const std::vector<Case> cases{
      {"a partial in the middle of the speech", 16000 * 12 / 10, false},
      {"a partial once the speech paused", speech_end + 16000 * 15 / 100, false},
      {"a partial, then the release", 16000 * 12 / 10, true},
  };
  for (const auto& c : cases) {
    recogniser.begin();
    feed(recogniser, std::span(audio).first(c.partial_at));
    const auto partial = recogniser.partial();
    EXPECT_FALSE(partial.empty()) << c.what;
    if (c.partial_at > speech_end) {
      EXPECT_EQ(partial, reference_text(1)) << c.what;
    }
    if (c.hurried) recogniser.hurry();
    feed(recogniser, std::span(audio).subspan(c.partial_at));
    if (c.hurried) {
      EXPECT_EQ(recogniser.partial(), partial) << c.what;
    }
    EXPECT_EQ(recogniser.finish(), reference_text(1)) << c.what;
  }
}

TEST_F(WhisperPhrases, SpeechFallingQuietIsTranscribedAsTheAudioComesAndTheReleaseTakesIt) {
  auto& recogniser = this->recogniser();
  // The sentence, and its audio heard up to two of the cutter's frames
  // after its speech ends, in the live channel's frames and with no partial
  // asked for: the transcription made meanwhile is the sentence's, and the
  // release takes it with the quarter of a second of silence after it.
  auto [audio, speech_end] = sentence_then_quarter_second();
  ASSERT_GT(speech_end, 16000u);
  const auto heard = speech_end + 2 * recognition::PhraseCutter::kFrameSamples;
  recogniser.begin();
  feed(recogniser, std::span(audio).first(heard));
  // Once the key is let go, a partial makes nothing: it tells what was
  // transcribed before.
  recogniser.hurry();
  EXPECT_EQ(recogniser.partial(), reference_text(1));
  feed(recogniser, std::span(audio).subspan(heard));
  EXPECT_EQ(recogniser.finish(), reference_text(1));
}

TEST_F(WhisperPhrases, WhileMoreAudioWaitsSpeechFallingQuietIsLeftToThePhrasesEnd) {
  // The sentence and its quiet after it, every frame told that more audio
  // waits behind it, as audio that comes faster than it is spoken: the
  // speaker went on, so nothing is transcribed as the speech falls quiet
  // nor for a partial, and the phrase's end transcribes it once.
  auto& recogniser = this->recogniser();
  auto [audio, speech_end] = sentence_then_quarter_second();
  ASSERT_GT(speech_end, 16000u);
  const auto heard = speech_end + 2 * recognition::PhraseCutter::kFrameSamples;
  recogniser.begin();
  for (std::size_t at = 0; at < heard; at += 1600) {
    const auto frame = std::min<std::size_t>(1600, heard - at);
    recogniser.waiting(audio.size() - at - frame);
    recogniser.accept(std::span(audio).subspan(at, frame));
  }
  EXPECT_EQ(recogniser.partial(), "");
  recogniser.waiting(0);
  feed(recogniser, std::span(audio).subspan(heard));
  EXPECT_EQ(recogniser.finish(), reference_text(1));
}

TEST_F(WhisperPhrases, PhrasesThatEndWhileMoreAudioWaitsAreTranscribedTogetherOnceItNoLongerDoes) {
  // Three sentences with pauses that end a phrase between them, every
  // frame told that more audio waits behind it, as a recording sent at
  // once: the ended phrases are held rather than transcribed one by one,
  // and transcribed together in one pass once no more audio waits, their
  // words the same.
  auto& recogniser = this->recogniser();
  const auto sentences = testing::speech_sentences();
  std::vector<std::int16_t> audio;
  std::string said;
  for (const std::size_t n : {1U, 2U, 3U}) {
    const auto sentence = pcm_samples(testing::wav_pcm(testing::speech_file(n)));
    audio.insert(audio.end(), sentence.begin(), sentence.end());
    audio.resize(audio.size() + 16000 * 6 / 10, 0);
    said += sentences.at(n - 1) + " ";
  }
  recogniser.begin();
  for (std::size_t at = 0; at < audio.size(); at += 1600) {
    const auto frame = std::min<std::size_t>(1600, audio.size() - at);
    recogniser.waiting(1600);
    recogniser.accept(std::span(audio).subspan(at, frame));
  }
  EXPECT_EQ(recogniser.partial(), "");
  recogniser.waiting(0);
  recogniser.accept(std::vector<std::int16_t>(1600, 0));
  EXPECT_EQ(plain_words(recogniser.partial()), plain_words(said));
  EXPECT_EQ(plain_words(recogniser.finish()), plain_words(said));
}

TEST(WhisperRooms, SpeechFallingQuietWhileEveryRoomIsInUseIsLeftToThePhrasesEnd) {
  // One transcription at once, held by another session's: the sentence's
  // speech falls quiet meanwhile, and its transcription then is left out
  // rather than queued behind that one (the session hears on at once); the
  // release transcribes the phrase with all of its speech.
  auto loaded = WhisperModel::load(model_folder(), 2, Products::single_precision, 1);
  ASSERT_TRUE(loaded) << loaded.error();
  auto made = whisper_recognisers(*loaded, test_choice())();
  ASSERT_TRUE(made) << made.error();
  auto& recogniser = **made;
  auto [audio, speech_end] = sentence_then_quarter_second();
  const auto heard = speech_end + 2 * recognition::PhraseCutter::kFrameSamples;
  const auto other = unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(2))));
  recogniser.begin();
  bool fed = false;
  (void)(*loaded)->transcribe(log_mel(other, 80, encoder_samples(other.size(), false)), {.abandon = [&] {
                                if (!fed) feed(recogniser, std::span(audio).first(heard));
                                fed = true;
                                return false;
                              }});
  ASSERT_TRUE(fed);
  recogniser.hurry();
  EXPECT_EQ(recogniser.partial(), "");
  feed(recogniser, std::span(audio).subspan(heard));
  EXPECT_EQ(recogniser.finish(), reference_text(1));
}

// A sentence with the encoder over its audio alone, no silence after it:
// the model finds no end and reads the speech again and again, greedily.
// The pass repeats itself, so it fails, and a pass at a higher temperature
// writes the sentence once; with none to fall back on, the repeats are cut.
TEST(WhisperFallback, APassThatRepeatsItselfOrEndsTooSoonIsDecodedAgainAndTheSentenceWrittenOnce) {
  auto loaded = WhisperModel::load(model_folder(), 2, Products::eight_bit, 1);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto& model = **loaded;
  const WhisperDecoding decoding;
  for (const int n : {1, 5}) {
    const auto audio = unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(static_cast<std::size_t>(n)))));
    const auto features = log_mel(audio, 80, (audio.size() + 2 * kHopLength - 1) / (2 * kHopLength) * (2 * kHopLength));
    const auto greedy = model.tokenizer().decode(*model.transcribe(features, {.most = 120}));
    ASSERT_GT(compression_ratio(greedy), 2.4) << "the fixture no longer loops: " << greedy;
    // The sentence once: as many words as were said, no repeats (a word
    // may be heard otherwise: which, depends on the BLAS's sums).
    const auto decoded = model.tokenizer().decode(*model.transcribe(features, {.most = 120, .decoding = &decoding}));
    EXPECT_LE(compression_ratio(decoded), 2.4) << decoded;
    EXPECT_EQ(plain_words(decoded).size(), plain_words(reference_text(n)).size()) << decoded;
    // With no pass to fall back on, the greedy pass's words up to where
    // they begin to repeat.
    const WhisperDecoding greedy_only{.fallback = {}};
    const auto cut = model.tokenizer().decode(*model.transcribe(features, {.most = 120, .decoding = &greedy_only}));
    EXPECT_LE(compression_ratio(cut), 2.4) << cut;
    EXPECT_EQ(plain_words(cut).size(), plain_words(reference_text(n)).size()) << cut;
  }
  // Another, over which the model ends its text too soon ("She bought"):
  // a pass shorter than the speech can be said in fails, and the next is
  // held from ending before it, so that more of what was said is written.
  // Without the decoding, the greedy pass stands as it is.
  const auto audio = unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(8))));
  const auto features = log_mel(audio, 80, (audio.size() + 2 * kHopLength - 1) / (2 * kHopLength) * (2 * kHopLength));
  const auto short_tokens = *model.transcribe(features, {.most = 40, .least_tokens = 6});
  const auto short_pass = model.tokenizer().decode(short_tokens);
  // Greedily the pass fails: it ends too soon (in fewer tokens than the
  // speech takes to say), or reads the words again.
  ASSERT_TRUE(short_tokens.size() < 6 || compression_ratio(short_pass) > 2.4)
      << "the fixture no longer fails greedily: " << short_pass;
  const auto whole =
      model.tokenizer().decode(*model.transcribe(features, {.most = 40, .decoding = &decoding, .least_tokens = 6}));
  // The audio stops inside "car": the words up to it.
  const auto said = plain_words("she bought a new car last week");
  const auto written = plain_words(whole);
  EXPECT_GT(written.size(), 2u) << whole;
  EXPECT_TRUE(written.size() <= said.size() && std::equal(written.begin(), written.end(), said.begin())) << whole;
}

// A sentence over which the model ends its text too soon ("She bought a"),
// with the encoder over its audio alone, where a transcription of less of
// the same audio (with the silence after it) heard more of it: the longer
// pass ends where its draft went on, so it ended too soon although it
// writes a token a second of speech, and it is held from ending before the
// draft's length. Without the decoding, the pass stands as it is.
TEST(WhisperFallback, APassThatEndsWhereItsDraftWentOnIsMadeAgainToWriteMore) {
  auto loaded = WhisperModel::load(model_folder(), 2, Products::eight_bit, 1);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto& model = **loaded;
  const WhisperDecoding decoding;
  const auto audio = unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(8))));
  const auto all = log_mel(audio, 80, (audio.size() + 2 * kHopLength - 1) / (2 * kHopLength) * (2 * kHopLength));
  const auto less = std::span(audio).first(audio.size() * 8 / 10);
  const auto draft = *model.transcribe(log_mel(less, 80, encoder_samples(less.size(), false)), {.most = 40});
  const auto said = plain_words("she bought a new car last week");
  const auto drafted = plain_words(model.tokenizer().decode(draft));
  const auto alone = plain_words(model.tokenizer().decode(*model.transcribe(all, {.most = 40, .draft = draft})));
  ASSERT_GE(drafted.size(), alone.size() + 2) << "the fixture's draft no longer hears more";
  ASSERT_TRUE(std::equal(alone.begin(), alone.end(), drafted.begin())) << "the fixture's pass no longer ends early";
  const auto held = model.tokenizer().decode(
      *model.transcribe(all, {.most = 40, .draft = draft, .decoding = &decoding, .least_tokens = 1}));
  const auto written = plain_words(held);
  EXPECT_GT(written.size(), alone.size()) << held;
  EXPECT_TRUE(written.size() <= said.size() && std::equal(written.begin(), written.end(), said.begin())) << held;
}

class WhisperModelDraft : public ::testing::TestWithParam<Products> {};

TEST_P(WhisperModelDraft, ADraftNeverChangesTheTranscriptAndAnAbandonedOrLeftOutOneWritesNothing) {
  // In either arithmetic: with 8-bit products a token checked among the
  // draft's is scored as when it is written alone. One transcription at
  // once, so that a second finds the room taken.
  auto loaded = WhisperModel::load(model_folder(), 2, GetParam(), 1);
  ASSERT_TRUE(loaded) << loaded.error();
  const auto& model = **loaded;
  const auto audio = unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(2))));
  const auto features = log_mel(audio, 80, encoder_samples(audio.size(), false));
  // After a previous text, so that the draft follows a prompt of its own.
  const auto previous = model.tokenizer().encode(" Velunor, Kubernetes.");
  const auto plain = *model.transcribe(features, {.previous = previous});
  ASSERT_GE(plain.size(), 4u);
  const auto other = model.transcribe(
      log_mel(unit_samples(pcm_samples(testing::wav_pcm(testing::speech_file(1)))), 80, kWindowSamples));
  auto wrong_middle = plain;
  wrong_middle[plain.size() / 2] = plain[plain.size() / 2] == plain[0] ? plain[1] : plain[0];
  auto wrong_first = plain;
  wrong_first[0] = plain[1];
  auto longer = plain;
  longer.insert(longer.end(), plain.begin(), plain.end());
  const std::vector<std::pair<std::string_view, std::vector<std::int32_t>>> drafts{
      {"the transcript itself", plain},
      {"its first half", {plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(plain.size() / 2)}},
      {"a wrong token in the middle", wrong_middle},
      {"a wrong first token", wrong_first},
      {"another utterance's transcript", other},
      {"the transcript twice over", longer},
  };
  for (const auto& [what, draft] : drafts)
    EXPECT_EQ(model.transcribe(features, {.previous = previous, .draft = draft}), plain) << what;
  // At most `most` tokens, the draft's included.
  EXPECT_EQ(model.transcribe(features, {.previous = previous, .most = 2, .draft = plain}),
            (std::vector<std::int32_t>{plain[0], plain[1]}));
  EXPECT_EQ(model.transcribe(features, {.previous = previous, .draft = plain, .abandon = [] { return true; }}),
            std::nullopt);
  // While the room is in use, a transcription that may be left out writes
  // nothing at once, and one that may not waits for the room: each writes
  // the transcript once it has one. A room holds no state of the
  // transcription before it (the prompt's keys, how many tokens it held).
  std::optional<std::optional<std::vector<std::int32_t>>> left_out;
  std::future<std::optional<std::vector<std::int32_t>>> waited;
  const auto holding = model.transcribe(
      features, {.abandon = [&] {
        if (!left_out) {
          left_out = model.transcribe(features, {.previous = previous, .optional = true});
          waited = std::async(std::launch::async, [&] { return model.transcribe(features, {.previous = previous}); });
        }
        return false;
      }});
  ASSERT_TRUE(left_out);
  EXPECT_EQ(*left_out, std::nullopt);
  EXPECT_EQ(holding, model.transcribe(features));
  EXPECT_EQ(waited.get(), plain);
  EXPECT_EQ(model.transcribe(features, {.previous = previous, .optional = true}), plain);
}

INSTANTIATE_TEST_SUITE_P(Products, WhisperModelDraft,
                         ::testing::Values(Products::single_precision, Products::eight_bit));

TEST(WhisperEightBit, TheRecogniserWritesNearlyTheWordsOfSinglePrecision) {
  // The service's arithmetic, over the audio alone as the service hears
  // it: on these clear utterances at most one word in twenty differs from
  // the reference's (single precision) text.
  auto loaded = WhisperModel::load(model_folder(), 2, Products::eight_bit);
  ASSERT_TRUE(loaded) << loaded.error();
  auto choice = test_choice();
  choice.products = Products::eight_bit;
  auto made = whisper_recognisers(*loaded, choice)();
  ASSERT_TRUE(made);
  std::size_t words = 0;
  std::size_t differing = 0;
  for (const int n : {1, 2, 5, 12}) {
    const auto samples = pcm_samples(testing::wav_pcm(testing::speech_file(static_cast<std::size_t>(n))));
    (*made)->begin();
    feed(**made, samples);
    const auto heard = plain_words((*made)->finish());
    const auto expected = plain_words(reference_text(n));
    words += expected.size();
    differing += testing::edit_distance(expected, heard);
  }
  EXPECT_LE(differing * 20, words) << differing << " of " << words << " words differ";
}

TEST(WhisperModelFiles, AMissingOrBrokenModelIsToldWhy) {
  EXPECT_FALSE(WhisperModel::load("/nonexistent", 1));
  auto settings = WhisperSettings::from_texts(R"({"d_model":384})", "{}");
  ASSERT_FALSE(settings);
  EXPECT_NE(settings.error().find("num_mel_bins"), std::string::npos);
  auto real = WhisperSettings::from_texts(file_text(model_folder() / "config.json"),
                                          file_text(model_folder() / "generation_config.json"));
  ASSERT_TRUE(real) << real.error();
  // Start, English, transcribe, no timestamps.
  EXPECT_EQ(real->transcript_start(), (std::vector<std::int32_t>{50258, 50259, 50359, 50363}));
  EXPECT_EQ(real->suppressed_at_start, (std::vector<std::int32_t>{220, 50257}));
}

}  // namespace
}  // namespace velunor::service::recognition

#include "velunor/service/command_line.hpp"

#include <gtest/gtest.h>

#include <map>

namespace velunor::service::command_line {
namespace {

std::expected<Parsed, std::string> parsed(std::vector<std::string_view> arguments,
                                          std::map<std::string, std::string> environment = {{"HOME", "/home/me"}}) {
  return parse(arguments, [&](const char* name) -> std::optional<std::string> {
    auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

TEST(CommandLineTest, TheDefaultsAreLoopbackAndTheUsersDataFolder) {
  auto plain = parsed({});
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->options.listen.address, "127.0.0.1");
  EXPECT_EQ(plain->options.listen.port, 8477);
  EXPECT_EQ(plain->options.data_folder, "/home/me/.local/share/velunor-service");
  EXPECT_FALSE(plain->warning);
  EXPECT_FALSE(plain->options.policy_file);
  auto xdg = parsed({}, {{"HOME", "/home/me"}, {"XDG_DATA_HOME", "/data"}});
  EXPECT_EQ(xdg->options.data_folder, "/data/velunor-service");
  // A relative XDG_DATA_HOME is not a base folder.
  auto relative = parsed({}, {{"HOME", "/home/me"}, {"XDG_DATA_HOME", "data"}});
  EXPECT_EQ(relative->options.data_folder, "/home/me/.local/share/velunor-service");
  EXPECT_TRUE(parsed({"--help"})->help);
}

TEST(CommandLineTest, AnAddressOtherThanLoopbackIsTakenOnlyWhenNamedAndWarnedAbout) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string address;
    std::uint16_t port;
    bool warned;
  };
  const Case cases[] = {
      {{"--listen", "127.0.0.1:9000"}, "127.0.0.1", 9000, false},
      {{"--listen", "[::1]:9000"}, "::1", 9000, false},
      {{"--listen", "0.0.0.0:8477"}, "0.0.0.0", 8477, true},
      {{"--listen", "192.168.1.4:8477"}, "192.168.1.4", 8477, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    auto result = parsed(c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->options.listen.address, c.address);
    EXPECT_EQ(result->options.listen.port, c.port);
    EXPECT_EQ(result->warning.has_value(), c.warned);
  }
}

TEST(CommandLineTest, TheRecogniserAndItsModelAreChosenByName) {
  struct Case {
    std::vector<std::string_view> arguments;
    RecogniserKind kind;
    std::optional<std::filesystem::path> model;
  };
  const Case cases[] = {
      {{}, RecogniserKind::whisper, std::nullopt},
      {{"--recogniser", "pocketsphinx"}, RecogniserKind::pocketsphinx, std::nullopt},
      {{"--recogniser", "whisper"}, RecogniserKind::whisper, std::nullopt},
      {{"--recogniser", "whisper", "--model", "/models/tiny"}, RecogniserKind::whisper, "/models/tiny"},
      {{"--recogniser", "whisper", "--recogniser", "pocketsphinx"}, RecogniserKind::pocketsphinx, std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = parsed(c.arguments);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->recognition.kind, c.kind);
    EXPECT_EQ(result->recognition.model_folder, c.model);
  }
  EXPECT_EQ(parsed({"--fetch-model", "openai/whisper-small.en"})->recognition.fetch_model, "openai/whisper-small.en");
  EXPECT_FALSE(parsed({})->recognition.fetch_model);
  for (const auto& refused : std::vector<std::vector<std::string_view>>{
           {"--recogniser", "vosk"}, {"--recogniser"}, {"--model"}, {"--model", ""}, {"--fetch-model"}}) {
    auto result = parsed(refused);
    ASSERT_FALSE(result) << refused[0];
    EXPECT_EQ(result.error().find('\n'), std::string::npos);
  }
}

TEST(CommandLineTest, BadArgumentsAreRefusedWithALine) {
  const std::vector<std::vector<std::string_view>> cases = {
      {"--listen"},
      {"--listen", "localhost:80"},
      {"--listen", "127.0.0.1"},
      {"--listen", "127.0.0.1:70000"},
      {"--listen", "127.0.0.1:80x"},
      {"--data"},
      {"--frobnicate"},
  };
  for (const auto& arguments : cases) {
    auto result = parsed(arguments);
    EXPECT_FALSE(result) << arguments.back();
  }
  EXPECT_FALSE(parsed({}, {}));
}

}  // namespace
}  // namespace velunor::service::command_line

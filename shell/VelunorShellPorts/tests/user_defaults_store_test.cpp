// The core's key-value store over user defaults in a file: exact typed
// reads, the writes the next launch reads back.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "VelunorShellPorts/user_defaults_store.hpp"

namespace VelunorShellPorts::user_defaults_store_test {

namespace fs = std::filesystem;
using VelunorPlatform::FileUserDefaults;
using VelunorPlatform::PreferenceList;
using VelunorPlatform::PreferenceValue;

fs::path temporaryFolder() {
  std::string pattern = (fs::temp_directory_path() / "velunor-store-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

struct DefaultsStore : ::testing::Test {
  ~DefaultsStore() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  const fs::path folder = temporaryFolder();
  FileUserDefaults defaults{folder / "defaults"};
  UserDefaultsStore store{defaults};
};

TEST_F(DefaultsStore, AGetterAnswersOnlyAValueOfItsOwnType) {
  store.setBool("bool", true);
  store.setInt("int", 1);
  store.setText("text", "true");
  store.setTexts("texts", {"a", "1"});
  // Values another writer left: a real number, a list that mixes kinds.
  defaults.registerDefaults({
      {"real", PreferenceValue::real(1.0)},
      {"mixed", PreferenceValue::array({PreferenceValue::text("a"), PreferenceValue::integer(1)})},
      {"data", PreferenceValue::data({1})},
  });
  struct Case {
    const char* key;
    std::optional<bool> asBool;
    std::optional<std::int64_t> asInt;
    std::optional<std::string> asText;
    std::optional<std::vector<std::string>> asTexts;
  } const cases[] = {
      {"bool", true, {}, {}, {}},   {"int", {}, 1, {}, {}},
      {"text", {}, {}, "true", {}}, {"texts", {}, {}, {}, std::vector<std::string>{"a", "1"}},
      {"real", {}, {}, {}, {}},     {"mixed", {}, {}, {}, {}},
      {"data", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(store.contains(c.key)) << c.key;
    EXPECT_EQ(store.getBool(c.key), c.asBool) << c.key;
    EXPECT_EQ(store.getInt(c.key), c.asInt) << c.key;
    EXPECT_EQ(store.getText(c.key), c.asText) << c.key;
    EXPECT_EQ(store.getTexts(c.key), c.asTexts) << c.key;
  }
  EXPECT_FALSE(store.contains("absent"));
  EXPECT_EQ(store.getBool("absent"), std::nullopt);
  EXPECT_EQ(store.getTexts("absent"), std::nullopt);
}

TEST_F(DefaultsStore, RemovingAnAbsentKeyDoesNothingAndAStoredOneGoes) {
  store.remove("absent");
  EXPECT_FALSE(store.contains("absent"));
  EXPECT_FALSE(fs::exists(folder / "defaults"));
  store.setText("kept", "x");
  store.setInt("gone", 3);
  store.remove("gone");
  EXPECT_FALSE(store.contains("gone"));
  EXPECT_EQ(store.getInt("gone"), std::nullopt);
  EXPECT_EQ(store.getText("kept"), "x");
}

TEST_F(DefaultsStore, TheNextLaunchReadsBackEveryType) {
  const std::string awkward = "tab\there, line\nbreak, caf\xC3\xA9 \xF0\x9F\x8E\x99";
  store.setBool("bool", false);
  store.setInt("int", std::numeric_limits<std::int64_t>::min());
  store.setText("text", awkward);
  store.setTexts("texts", {awkward, "", "plain"});
  store.setTexts("none", {});
  store.setInt("replaced", 1);
  store.setText("replaced", "now text");
  FileUserDefaults relaunched(folder / "defaults");
  UserDefaultsStore again(relaunched);
  EXPECT_EQ(again.getBool("bool"), false);
  EXPECT_EQ(again.getInt("int"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(again.getText("text"), awkward);
  EXPECT_EQ(again.getTexts("texts"), (std::vector<std::string>{awkward, "", "plain"}));
  EXPECT_EQ(again.getTexts("none"), std::vector<std::string>{});
  EXPECT_EQ(again.getText("replaced"), "now text");
  EXPECT_EQ(again.getInt("replaced"), std::nullopt);
}

}  // namespace VelunorShellPorts::user_defaults_store_test

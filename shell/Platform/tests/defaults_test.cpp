// User defaults kept in a file: what a restart reads back, the file's exact
// form, a damaged file set aside, and a crash at each step of a write.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "VelunorPlatform/Defaults/file_user_defaults.hpp"
#include "support/temporary_folder.hpp"

extern char** environ;

namespace VelunorPlatform::defaults_test {

namespace fs = std::filesystem;

using testing::TemporaryFolder;

std::optional<std::string> contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write(const fs::path& file, std::string_view content) { std::ofstream(file, std::ios::binary) << content; }

PreferenceValue texts(std::initializer_list<const char*> items) {
  PreferenceList array;
  for (const auto* item : items) array.push_back(PreferenceValue::text(item));
  return PreferenceValue::array(std::move(array));
}

struct DefaultsFile : ::testing::Test {
  TemporaryFolder folder;
  fs::path file = folder.path() / "defaults";
};

TEST_F(DefaultsFile, ARestartReadsBackEveryValueAsItWasStored) {
  const std::pair<const char*, PreferenceValue> stored[] = {
      {"flag.on", PreferenceValue::boolean(true)},
      {"flag.off", PreferenceValue::boolean(false)},
      {"zero", PreferenceValue::integer(0)},
      {"lowest", PreferenceValue::integer(std::numeric_limits<std::int64_t>::min())},
      {"highest", PreferenceValue::integer(std::numeric_limits<std::int64_t>::max())},
      {"empty text", PreferenceValue::text("")},
      {"tabs and breaks", PreferenceValue::text("a\tb\nc\r\nd%20")},
      {"non-ASCII \xC3\xA9", PreferenceValue::text("\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x99")},
      {"empty list", texts({})},
      {"list", texts({"", "one\ttwo", "line\nbreak", "\xC3\xBC"})},
      {"", PreferenceValue::text("the empty key")},
  };
  {
    FileUserDefaults defaults(file);
    for (const auto& [key, value] : stored) defaults.setObject(key, value);
    defaults.setBool("typed", true);
    defaults.setInteger("typed int", -42);
    defaults.setObject("removed", PreferenceValue::text("gone"));
    defaults.removeObject("removed");
    defaults.removeObject("never there");
  }
  FileUserDefaults restarted(file);
  for (const auto& [key, value] : stored) EXPECT_EQ(restarted.object(key), value) << key;
  EXPECT_EQ(restarted.object("typed"), PreferenceValue::boolean(true));
  EXPECT_EQ(restarted.object("typed int"), PreferenceValue::integer(-42));
  EXPECT_EQ(restarted.object("removed"), std::nullopt);
  EXPECT_FALSE(fs::exists(folder.path() / "defaults.tmp"));
}

TEST_F(DefaultsFile, TheFileIsOneTypedLinePerKeyInByteOrder) {
  FileUserDefaults defaults(file);
  defaults.setObject("s", PreferenceValue::text("a b\t\xC3\xA9%"));
  defaults.setObject("l", texts({"x", "y z"}));
  defaults.setInteger("i", -7);
  defaults.setBool("b", true);
  defaults.setBool("B", false);
  defaults.setObject("\xC3\xA9", texts({}));
  EXPECT_EQ(contentOf(file), std::string("velunor-defaults 1\n"
                                         "b\tB\t0\n"
                                         "b\tb\t1\n"
                                         "i\ti\t-7\n"
                                         "l\tl\t2\tx\ty%20z\n"
                                         "s\ts\ta%20b%09%C3%A9%25\n"
                                         "l\t%C3%A9\t0\n"));
  // The file holds nothing but those kinds.
  EXPECT_THROW(defaults.setObject("real", PreferenceValue::real(1.5)), std::invalid_argument);
  EXPECT_THROW(
      defaults.setObject("mixed", PreferenceValue::array({PreferenceValue::text("a"), PreferenceValue::integer(1)})),
      std::invalid_argument);
}

TEST_F(DefaultsFile, RegisteredValuesShowWhereTheFileHasNoneAndAreNeverWritten) {
  FileUserDefaults defaults(file);
  defaults.registerDefaults({{"real", PreferenceValue::real(2.5)}, {"shadowed", PreferenceValue::text("registered")}});
  defaults.setObject("shadowed", PreferenceValue::text("stored"));
  EXPECT_EQ(defaults.object("real"), PreferenceValue::real(2.5));
  EXPECT_EQ(defaults.object("shadowed"), PreferenceValue::text("stored"));
  defaults.removeObject("shadowed");
  EXPECT_EQ(defaults.object("shadowed"), PreferenceValue::text("registered"));
  EXPECT_EQ(contentOf(file), std::string("velunor-defaults 1\n"));
}

TEST_F(DefaultsFile, ADamagedFileIsSetAsideAndTheDefaultsStartEmpty) {
  const char* const damaged[] = {
      "",
      "velunor-defaults 2\n",
      "velunor-defaults 1",
      "velunor-defaults 1\nb\tkey\t1",
      "velunor-defaults 1\nb\tkey\t2\n",
      "velunor-defaults 1\nr\tkey\t1.5\n",
      "velunor-defaults 1\ni\tkey\t01\n",
      "velunor-defaults 1\ni\tkey\t9223372036854775808\n",
      "velunor-defaults 1\ns\tkey\ta b\n",
      "velunor-defaults 1\ns\tkey\t%4\n",
      "velunor-defaults 1\ns\tkey\t%41\n",
      "velunor-defaults 1\ns\tkey\t%FF\n",
      "velunor-defaults 1\ns\tkey\tx\ty\n",
      "velunor-defaults 1\nl\tkey\t2\tx\n",
      "velunor-defaults 1\nl\tkey\t-1\n",
      "velunor-defaults 1\nb\tb\t1\nb\ta\t1\n",
      "velunor-defaults 1\nb\ta\t1\nb\ta\t0\n",
  };
  const fs::path aside = folder.path() / "defaults.damaged";
  for (const auto* content : damaged) {
    write(file, content);
    fs::remove(aside);
    {
      FileUserDefaults defaults(file);
      EXPECT_EQ(defaults.object("key"), std::nullopt) << content;
      EXPECT_EQ(contentOf(aside), std::string(content));
      EXPECT_FALSE(fs::exists(file)) << content;
      defaults.setBool("fresh", true);
    }
    EXPECT_EQ(contentOf(file), std::string("velunor-defaults 1\nb\tfresh\t1\n"));
  }
  // A good file is read as it is.
  write(file, "velunor-defaults 1\nb\ta\t1\ns\tkey\tvalue\n");
  EXPECT_EQ(FileUserDefaults(file).object("key"), PreferenceValue::text("value"));
}

// Runs the child that stores key=text and kills itself before step n;
// whether it finished.
bool storeKilledAt(const fs::path& file, std::size_t step, const std::string& key, const std::string& text) {
  std::string program = VELUNOR_DEFAULTS_CHILD;
  std::string path = file.string();
  std::string n = std::to_string(step);
  std::string keyArgument = key;
  std::string textArgument = text;
  char* argv[] = {program.data(), path.data(), n.data(), keyArgument.data(), textArgument.data(), nullptr};
  pid_t child = 0;
  EXPECT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    return false;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return true;
}

TEST_F(DefaultsFile, AKillAtAnyStepOfAWriteLeavesTheOldOrTheNewFile) {
  const std::string old = "velunor-defaults 1\ns\tkey\told\n";
  const std::string fresh = "velunor-defaults 1\ns\tkey\tnew\n";
  for (const bool replacing : {true, false}) {
    for (std::size_t step = 1;; ++step) {
      SCOPED_TRACE((replacing ? "replacing, killed before step " : "first write, killed before step ") +
                   std::to_string(step));
      fs::remove(file);
      if (replacing) write(file, old);
      const bool finished = storeKilledAt(file, step, "key", "new");
      const auto left = contentOf(file);
      if (replacing) {
        ASSERT_TRUE(left);
        EXPECT_TRUE(*left == old || *left == fresh) << *left;
      } else {
        EXPECT_TRUE(!left || *left == fresh) << left.value_or("");
      }
      // What a restart reads is whole either way.
      const auto read = FileUserDefaults(file).object("key");
      EXPECT_TRUE(read == std::nullopt || read == PreferenceValue::text("old") || read == PreferenceValue::text("new"));
      EXPECT_FALSE(fs::exists(folder.path() / "defaults.damaged"));
      if (finished) {
        EXPECT_EQ(left, fresh);
        EXPECT_GT(step, 5U);
        break;
      }
      ASSERT_LT(step, 20U);
    }
  }
}

}  // namespace VelunorPlatform::defaults_test

#include "VelunorApp/LinuxRun/dictation_run.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "dictation.hpp"
#include "run_session.hpp"
#include "setup_walk.hpp"
#include "shown_controls.hpp"
#include "spoken_words.hpp"

namespace VelunorApp::LinuxRun {
namespace {
// The person's cache folder ($XDG_CACHE_HOME, else ~/.cache), read before
// main runs.
std::optional<std::filesystem::path> cacheOfThisProcess() {
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') return cache;
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::filesystem::path(home) / ".cache";
  return std::nullopt;
}
const std::optional<std::filesystem::path> personsCacheAtStart = cacheOfThisProcess();

}  // namespace

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') {
      word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!word.empty()) {
      out.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string_view fieldName(RunField field) {
  switch (field) {
    case RunField::textView:
      return "the text view";
    case RunField::pasteOnly:
      return "the paste-only field";
    case RunField::gtk3Selection:
      return "a selection in a GTK 3 text view";
    case RunField::qtSelection:
      return "a selection in a Qt 5 text";
    case RunField::shownPaste:
      return "the paste-only field that shows its text";
    case RunField::xterm:
      return "xterm";
    case RunField::konsole:
      return "Konsole";
  }
  return "the field";
}

double wordErrorRate(std::string_view said, std::string_view heard) {
  const auto a = words(said), b = words(heard);
  if (a.empty()) return b.empty() ? 0 : 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

std::optional<std::filesystem::path> personsCache() { return personsCacheAtStart; }

RunSetup builtRun(const testing::DesktopSession& session, std::filesystem::path folder, std::vector<RunField> fields) {
  return RunSetup{
      session,           VELUNOR_APP_PROGRAM, VELUNOR_SERVICE_PROGRAM, VELUNOR_RUN_SPEECH, VELUNOR_RUN_SENTENCE,
      std::move(fields), std::move(folder)};
}

std::expected<RunReport, std::string> runDictation(const RunSetup& setup,
                                                   const std::function<void(const std::string&)>& progress) {
  RunSession run(setup, progress);
  std::error_code ignored;
  std::filesystem::remove_all(setup.folder, ignored);
  std::filesystem::create_directories(setup.folder / "config" / "velunor");
  if (auto watched = run.watch(); !watched) return std::unexpected(watched.error());
  if (auto started = run.startService(); !started) return std::unexpected(started.error());
  RunSession::forgetEarlierSignIns();
  if (auto started = run.startApp(); !started) return std::unexpected(started.error());
  if (auto walked = walkSetup(run); !walked) return std::unexpected(walked.error());
  RunReport report;
  report.said = setup.said;
  bool cleanRestarts = true;
  for (const auto field : setup.fields) {
    const bool refusedFirst = setup.refusedFirst && report.dictations.empty();
    if (setup.restartBetweenDictations && !report.dictations.empty()) {
      auto restarted = run.restartApp();
      if (!restarted) return std::unexpected(restarted.error());
      cleanRestarts = cleanRestarts && *restarted;
      ++report.restarts;
    }
    auto dictation = dictate(run, field, refusedFirst);
    if (!dictation) return std::unexpected(dictation.error());
    report.dictations.push_back(std::move(*dictation));
    // By the end of a dictation a process that had lost its sign-in or
    // its key would have asked to sign in again.
    if (report.restarts > 0 && named(run.windows->controls(run.app->pid()), kContinueWithEmail) != nullptr)
      return std::unexpected("velunor asked to sign in again after its restart");
  }
  // The person's end of the session: velunor asked to stop, as the
  // desktop asks at logout.
  const int status = run.app->stop(deadlineIn(std::chrono::seconds(30)));
  const bool clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  // An unclean end at a restart was told as it happened.
  if (!clean) progress("velunor     ended with " + run.app->failure("its end"));
  report.endedCleanly = cleanRestarts && clean;
  return report;
}

}  // namespace VelunorApp::LinuxRun

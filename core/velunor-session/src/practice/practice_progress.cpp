#include "velunor/session/practice/practice_progress.hpp"

#include <array>
#include <string_view>

namespace velunor::session::practice {

std::ostream& operator<<(std::ostream& out, PracticeFailure failure) {
  static constexpr std::array<std::string_view, 7> names = {"untrusted", "offline", "unavailable",      "nothingHeard",
                                                            "elsewhere", "moved",   "microphoneBlocked"};
  return out << names.at(static_cast<std::size_t>(failure));
}

std::ostream& operator<<(std::ostream& out, const PracticeResult& result) {
  return out << "PracticeResult { words: " << result.words << ", duration: " << result.duration << " }";
}

std::ostream& operator<<(std::ostream& out, const PracticeOutcome& outcome) {
  if (const auto* inserted = std::get_if<PracticeOutcome::Inserted>(&outcome.value)) {
    return out << "Inserted(" << inserted->result << ")";
  }
  return out << "Failed(" << std::get<PracticeOutcome::Failed>(outcome.value).failure << ")";
}

std::ostream& operator<<(std::ostream& out, const PracticeProgress& progress) {
  static constexpr std::array<std::string_view, 3> units = {"Listening", "Writing", "Cancelled"};
  if (const auto* finished = std::get_if<PracticeProgress::Finished>(&progress.value)) {
    return out << "Finished(" << finished->outcome << ")";
  }
  return out << units.at(progress.value.index());
}

}  // namespace velunor::session::practice

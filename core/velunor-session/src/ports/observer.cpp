#include "velunor/session/ports/observer.hpp"

#include <array>
#include <string_view>

namespace velunor::session::ports {

std::ostream& operator<<(std::ostream& out, const SessionEvent& event) {
  static constexpr std::array<std::string_view, std::variant_size_v<SessionEvent::Value>> names = {
      "Phase",
      "Recovery",
      "LastHeard",
      "Template",
      "TemplateLearning",
      "Busy",
      "ReauthenticationRequired",
      "EnrollmentRequired",
      "AccountDeletionPending",
      "Level",
      "Started",
      "HoldConfirmed",
      "Summary",
      "Latency",
      "SessionStarted",
      "AttemptEnd",
      "Progress",
      "AnswerLate"};
  out << names.at(event.value.index());
  if (const auto* phase = std::get_if<SessionEvent::Phase>(&event.value)) out << "(" << phase->phase << ")";
  return out;
}

}  // namespace velunor::session::ports

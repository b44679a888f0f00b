#include "velunor/client/problem_reports/problem_report_facts.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "velunor/client/problem_reports/problem_report_composer.hpp"

namespace velunor::client::problem_reports {

std::optional<std::int64_t> build_number_of(std::string_view build) noexcept {
  std::string_view digits = build;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read with the minus kept, so that the most negative value fits.
  const std::string_view number = negative ? build : digits;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

std::optional<ProblemReportFacts> ProblemReportFacts::make(std::string_view short_version, std::string_view build,
                                                           std::string_view os_version) {
  return with_protocol_version(short_version, build, os_version, 1);
}

std::optional<ProblemReportFacts> ProblemReportFacts::with_protocol_version(std::string_view short_version,
                                                                            std::string_view build,
                                                                            std::string_view os_version,
                                                                            std::uint32_t protocol_version) {
  auto agent_version = protocol::generated::AgentVersion::make(protocol::runtime::NativeText::from_text(short_version));
  if (!agent_version) return std::nullopt;
  const auto build_number = build_number_of(build);
  if (!build_number) return std::nullopt;
  ProblemReportFacts facts{
      .app_version = agent_version->value(),
      .agent_version = std::move(*agent_version),
      .os_version = std::string(os_version),
      .build_number = *build_number,
      .protocol_version = protocol_version,
  };
  // Facts from which not even the smallest report can be built are none.
  const std::optional<diagnostics::RecentDiagnosticsSnapshot> no_snapshot;
  const std::optional<std::string_view> no_device;
  if (!ProblemReportComposer::manifest(facts, no_snapshot, no_device)) return std::nullopt;
  return facts;
}

std::ostream& operator<<(std::ostream& out, const ProblemReportFacts& facts) {
  return out << "ProblemReportFacts { app_version: \"" << facts.app_version.text()
             << "\", agent_version: " << facts.agent_version << ", os_version: \"" << facts.os_version
             << "\", build_number: " << facts.build_number << ", protocol_version: " << facts.protocol_version << " }";
}

}  // namespace velunor::client::problem_reports

#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "velunor/protocol/generated/versions.hpp"
#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::client::problem_reports {

// The build facts every problem report carries. Facts exist only when at
// least the smallest report (no diagnostics, no device) can be built from
// them.
struct ProblemReportFacts {
  // The application's short version, as the agent version's text.
  protocol::runtime::NativeText app_version;
  protocol::generated::AgentVersion agent_version;
  // The operating system's version text, unchanged.
  std::string os_version;
  std::int64_t build_number = 0;
  std::uint32_t protocol_version = 1;

  // The facts under protocol version 1.
  static std::optional<ProblemReportFacts> make(std::string_view short_version, std::string_view build,
                                                std::string_view os_version);
  // None when the short version is not an agent version, the build text is
  // not a signed 64-bit decimal ("+" or "-", then digits only), or the
  // smallest report's manifest refuses the facts.
  static std::optional<ProblemReportFacts> with_protocol_version(std::string_view short_version, std::string_view build,
                                                                 std::string_view os_version,
                                                                 std::uint32_t protocol_version);

  friend bool operator==(const ProblemReportFacts&, const ProblemReportFacts&) = default;
  friend std::ostream& operator<<(std::ostream& out, const ProblemReportFacts& facts);
};

// A build text read as a signed 64-bit decimal: an optional "+" or "-", then
// one or more ASCII digits and nothing else; none otherwise.
std::optional<std::int64_t> build_number_of(std::string_view build) noexcept;

}  // namespace velunor::client::problem_reports

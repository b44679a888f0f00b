#pragma once

// What one dictation of the whole application did, told from the records
// the run left rather than from its script: the final transcript as the
// core received it from the peer, each delivery that reached the target
// field (its text and its road), the result the client reported to the
// peer after reading the field back, and what the field reads now. The
// demo prints it.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "VelunorApp/harness/whole_app.hpp"
#include "VelunorPlatform/Simulated/world.hpp"

namespace VelunorApp::harness {

struct DictationReport {
  std::optional<std::string> finalTranscript;
  // What reached the field, in order: the insertion's own record.
  std::vector<VelunorPlatform::Simulated::Delivery> deliveries;
  // The status of the client's report of its write ("applied" after a
  // verified read-back, "unverified", ...); none when it sent none.
  std::optional<std::string> reportedStatus;
  std::string readBack;

  static DictationReport of(const WholeApp& app, const VelunorPlatform::Simulated::Element& target);

  // The demo's lines, each a label and its text: the final transcript, a
  // line for each delivery with its road, the verification, the read-back.
  std::vector<std::string> lines() const;
  // The text the last delivery put in, as UTF-8; none when nothing reached
  // the field.
  std::optional<std::string> written() const;
};

// The connection diagnostics' lines the log gained since `seen`, which
// moves past them, so that a caller prints each where it happened.
std::vector<std::string> connectionLinesSince(const WholeApp& app, std::size_t& seen);

}  // namespace VelunorApp::harness

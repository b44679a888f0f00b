#include "VelunorApp/harness/dictation_report.hpp"

#include <variant>

#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "velunor/client/testing/dictation_peer.hpp"

namespace VelunorApp::harness {

namespace {

using VelunorPlatform::Simulated::Delivery;

std::string road(Delivery::Kind kind) {
  switch (kind) {
    case Delivery::Kind::write:
      return "by the direct accessibility write";
    case Delivery::Kind::paste:
      return "by a paste through the clipboard";
    case Delivery::Kind::key:
      return "by typed keys";
  }
  return {};
}

std::string verification(const std::optional<std::string>& status) {
  if (!status) return "the client sent no report of its write";
  if (*status == "applied") return "the client read the field back and reported the write applied";
  if (*status == "unverified") return "the client could not read the field back and reported the write unverified";
  return "the client reported the write " + *status;
}

}  // namespace

DictationReport DictationReport::of(const WholeApp& app, const VelunorPlatform::Simulated::Element& target) {
  DictationReport report;
  for (const auto& event : app.trail_->events()) {
    const auto* phase = std::get_if<VelunorCore::CoreEvent::phase>(&event.value);
    if (phase == nullptr) continue;
    if (const auto* writing = std::get_if<VelunorCore::DictationPhase::writing>(&phase->value.value)) {
      if (writing->finalText) report.finalTranscript = writing->finalText;
    }
  }
  report.deliveries = target.deliveries();
  for (const auto& session : app.peer_.sessions()) {
    const auto results = session.of_kind(velunor::client::testing::ClientMessageKind::ActionResult);
    if (!results.empty()) {
      report.reportedStatus = velunor::client::testing::text_at(velunor::client::testing::json_of(results.back()),
                                                                {"payload", "result", "status"});
    }
  }
  report.readBack = VelunorAgent::utf8Repairing(target.text());
  return report;
}

std::optional<std::string> DictationReport::written() const {
  if (deliveries.empty()) return std::nullopt;
  return VelunorAgent::utf8Repairing(deliveries.back().text);
}

std::vector<std::string> DictationReport::lines() const {
  std::vector<std::string> lines;
  lines.push_back("  final       " + (finalTranscript ? "\"" + *finalTranscript + "\" (the peer's final transcript)"
                                                      : std::string("no final transcript came")));
  if (deliveries.empty()) lines.emplace_back("  written     nothing reached the field");
  for (const auto& delivery : deliveries) {
    lines.push_back("  written     \"" + VelunorAgent::utf8Repairing(delivery.text) + "\" " + road(delivery.kind));
  }
  lines.push_back("  verified    " + verification(reportedStatus));
  lines.push_back("  read back   \"" + readBack + "\"");
  return lines;
}

std::vector<std::string> connectionLinesSince(const WholeApp& app, std::size_t& seen) {
  std::vector<std::string> lines;
  const auto all = app.log_.lines();
  for (; seen < all.size(); ++seen) {
    if (all[seen].category == "DictationConnection") lines.push_back("  connection  " + all[seen].text);
  }
  return lines;
}

}  // namespace VelunorApp::harness

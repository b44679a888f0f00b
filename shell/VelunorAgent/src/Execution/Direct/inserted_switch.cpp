#include "VelunorAgent/Execution/Direct/inserted_switch.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <variant>
#include <vector>

#include "VelunorAgent/Accessibility/context_window.hpp"
#include "VelunorAgent/Accessibility/accessibility_tree.hpp"
#include "VelunorAgent/Accessibility/utf16_text.hpp"
#include "VelunorAgent/Execution/Checks/accessibility_writer.hpp"
#include "VelunorAgent/Execution/Checks/action_lease.hpp"
#include "VelunorAgent/Execution/Direct/direct_insertion.hpp"
#include "VelunorAgent/Execution/Checks/revalidation.hpp"
#include "VelunorCore/generated/target_ports_objects.hpp"
#include "VelunorCore/generated/values_objects.hpp"
#include "VelunorPlatform/Host/host.hpp"

namespace VelunorAgent {

using VelunorCore::ActionExecution;
using VelunorCore::ActionReport;

namespace {

// A target read without watching its element.
const VelunorCore::TargetSignals unobserved{{}, false};

std::string lowerCase(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The answer to a write that ran, by what it reported and whether anything
// reached the field.
InsertedSwitch answerOf(const ActionExecution& execution, bool wrote) {
  const auto* reported = std::get_if<ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return InsertedSwitch::unavailable;
  return std::visit(
      [&]<typename Report>(const Report& report) {
        if constexpr (std::is_same_v<Report, ActionReport::applied>) {
          return InsertedSwitch::switched;
        } else if constexpr (std::is_same_v<Report, ActionReport::unverified>) {
          return InsertedSwitch::changed;
        } else if constexpr (std::is_same_v<Report, ActionReport::stale>) {
          // Only a target that went away before the write leaves the field
          // as it was; any other staleness means the field moved under us.
          return report.error == VelunorCore::StaleReason::targetChanged && !wrote ? InsertedSwitch::unavailable
                                                                                   : InsertedSwitch::changed;
        } else {
          return wrote ? InsertedSwitch::changed : InsertedSwitch::unavailable;
        }
      },
      reported->result.value);
}

}  // namespace

bool AccessibilityInsertedSwitch::usable(const ClearedTarget& target) {
  if (parts_.trust->status() != AccessibilityTrust::trusted) return false;
  if (VelunorCore::revalidationRecheckRefusal(parts_.detection->recheck(target))) return false;
  return std::holds_alternative<VelunorCore::TargetComparison::same>(parts_.capture->compare(target.target).value);
}

std::optional<std::u16string> AccessibilityInsertedSwitch::read(UTF16Span range, const Element& field) {
  std::u16string units;
  for (const auto& chunk : VelunorCore::readbackChunks({range.start, range.end})) {
    auto part = parts_.tree->text(field, {chunk.start, chunk.end});
    if (!part || static_cast<std::int64_t>(part->size()) != chunk.end - chunk.start) return std::nullopt;
    units += *part;
  }
  return units;
}

AccessibilityInsertedSwitch::Located AccessibilityInsertedSwitch::locate(const std::u16string& units,
                                                                         UTF16Span selection, std::int64_t length,
                                                                         const Element& field) {
  const auto n = static_cast<std::int64_t>(units.size());
  std::vector<UTF16Span> candidates;
  if (selection.start == selection.end) {
    const auto p = selection.start;
    if (p - n >= 0 && p <= length) candidates.push_back({p - n, p});
    if (p >= 0 && p + n <= length) candidates.push_back({p, p + n});
  } else {
    if (selection.end - selection.start != n) return {Located::Kind::notFound};
    candidates.push_back(selection);
  }
  std::vector<UTF16Span> kept;
  for (const auto& candidate : candidates) {
    const auto read = this->read(candidate, field);
    if (!read) return {Located::Kind::unusable};
    if (*read == units) kept.push_back(candidate);
  }
  if (kept.size() == 1) return {Located::Kind::found, kept.front()};
  // The same text on both sides of the caret: which one was ours is not known.
  return {kept.empty() ? Located::Kind::notFound : Located::Kind::unusable};
}

VelunorCore::InsertionRequest AccessibilityInsertedSwitch::replacement(UTF16Span range, const std::string& digest,
                                                                       const std::string& text,
                                                                       const ClearedTarget& target) {
  return {VelunorCore::ActionAnchor{
              lowerCase(parts_.identifier()), lowerCase(parts_.identifier()), target.target.id,
              VelunorCore::ActionPrecondition{{range.start, range.end}, std::nullopt, digest, std::nullopt}},
          VelunorCore::ActionEdit{VelunorCore::ActionEdit::replaceSelection{text}}};
}

bool AccessibilityInsertedSwitch::selects(UTF16Span range, const Element& field) {
  if (parts_.trust->status() != AccessibilityTrust::trusted) return false;
  const auto selected = parts_.tree->selectedUTF16Range(field);
  return selected && *selected == range;
}

boost::asio::awaitable<InsertedSwitch> AccessibilityInsertedSwitch::switchInserted(std::u16string inserted,
                                                                                   std::string with, ClearedTarget on,
                                                                                   ContextGrant grant) {
  const auto& facts = on.target.facts;
  if (grant.targetId != on.target.id || grant.reach != VelunorCore::ContextReach::full)
    co_return InsertedSwitch::unavailable;
  // A password field is never read, not even to look for our own text.
  if (on.target.identity.shape.subrole == ElementSubrole::secureTextField) co_return InsertedSwitch::unavailable;
  if (!std::holds_alternative<VelunorCore::SecureVerdict::notSecure>(parts_.detection->recheck(on).value))
    co_return InsertedSwitch::unavailable;
  if (facts.insertion != VelunorCore::InsertionRoute::direct || !facts.operations.readSelection ||
      !facts.operations.replaceSelection)
    co_return InsertedSwitch::unavailable;
  if (inserted.empty() || static_cast<std::int64_t>(inserted.size()) > ContextWindow::selectionUnits() ||
      !isWellFormedUtf16(inserted))
    co_return InsertedSwitch::unavailable;
  const auto accepted = VelunorCore::checkedActionText(with);
  if (!accepted) co_return InsertedSwitch::unavailable;
  const auto field = elementOf(on);
  if (!field) co_return InsertedSwitch::unavailable;
  if (!usable(on)) co_return InsertedSwitch::unavailable;

  const auto selection = parts_.tree->selectedUTF16Range(*field);
  const auto length = parts_.tree->characterCount(*field);
  if (!selection || !length) co_return InsertedSwitch::unavailable;
  const auto located = locate(inserted, *selection, *length, *field);
  if (located.kind == Located::Kind::notFound) co_return InsertedSwitch::changed;
  if (located.kind == Located::Kind::unusable) co_return InsertedSwitch::unavailable;
  const auto found = located.range;

  const auto digest = VelunorCore::textSha256Hex(utf8Repairing(inserted));
  const auto request = replacement(found, digest, *accepted, on);
  const auto required =
      VelunorCore::applicationPolicyRequirements(request, VelunorCore::ApplicationExecutionTransport::direct);
  if (!required.empty()) {
    const std::set<VelunorCore::ApplicationPolicyOperation> asked(required.begin(), required.end());
    if (!parts_.actions.applicationPolicy || !parts_.actions.applicationPolicy(facts.bundleId, asked))
      co_return InsertedSwitch::unavailable;
  }
  const bool moved = *selection != found;
  if (moved && (!usable(on) || !parts_.mover->select(found, *field))) co_return InsertedSwitch::unavailable;

  auto context = CapturedContext::omitted(on.target.id, RequestedOperation::replaceSelection,
                                          ContextGap{ContextGap::notRequested{}});
  context.anchor = {ContextAnchor::selection{found}};
  context.documentLength = *length;
  context.localSelectionDigest = digest;
  const auto lease = ActionLease::local(false, nullptr, 0, [] { return true; });
  const auto settled =
      co_await parts_.executor->performSettled(request, on, revalidationSnapshot(context), unobserved, lease, nullptr);
  const bool wrote = settled.trace && settled.trace->writes > 0;
  const auto answer = answerOf(settled.execution, wrote);
  // Put the user's selection back when only our selecting changed it.
  if (answer != InsertedSwitch::switched && !wrote && moved && selects(found, *field))
    parts_.mover->select(*selection, *field);
  co_return answer;
}

namespace SystemInsertedSwitch {

std::shared_ptr<InsertedSwitching> make(std::shared_ptr<AccessibilityPermission> trust,
                                        std::shared_ptr<SecureTargetDetection> detection,
                                        std::shared_ptr<FocusedTargetCapture> capture,
                                        ApplicationPolicyCheck applicationPolicy, Writes writes,
                                        VelunorPlatform::Host& host, VelunorPlatform::HostClock& clock,
                                        VelunorPlatform::MainQueue& queue) {
  auto tree = std::move(writes.tree);
  ActionGate gate{
      std::make_shared<AccessibilityActionRevalidation>(trust, tree, detection, capture, queue),
      MutationGate{trust, detection},
      std::move(applicationPolicy),
      nullptr,
      nullptr,
      &queue,
  };
  auto insertion = std::make_shared<AccessibilityDirectInsertion>(tree, std::move(writes.writer), detection, queue);
  auto executor = std::make_shared<DirectInsertionExecutor>(gate, insertion,
                                                            std::make_shared<ContinuousFallbackClock>(clock, queue));
  return std::make_shared<AccessibilityInsertedSwitch>(AccessibilityInsertedSwitch::Parts{
      std::move(tree),
      std::move(writes.selection),
      std::move(trust),
      std::move(detection),
      std::move(capture),
      std::move(gate),
      std::move(executor),
      [&host] { return host.uuidText(); },
  });
}

}  // namespace SystemInsertedSwitch

}  // namespace VelunorAgent

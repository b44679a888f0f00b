#include "VelunorAgent/Execution/Record/execution_trace.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <string>

#include "VelunorAgent/Execution/Record/reliability_codes.hpp"
#include "VelunorCore/boundary_enum_cases.hpp"
#include "case_names.hpp"

namespace VelunorAgent {

namespace {

using Name = VelunorCore::DictationTraceStepName;
using Status = VelunorCore::DictationTraceStatus;
using Key = VelunorCore::DictationTraceAttributeKey;
using Value = VelunorCore::ExecutionTraceValue;
using Instant = ExecutionTrace::Instant;
using Phase = InsertionDiagnostic::Phase;
using Outcome = InsertionDiagnostic::Outcome;

// The longest offset a trace carries: ten minutes.
constexpr std::int64_t longestOffsetMs = 600'000;

constexpr caseNames::Names<ReaimStop, 10> stopNames{{
    {ReaimStop::notMoved, "notMoved"},
    {ReaimStop::notInsert, "notInsert"},
    {ReaimStop::unmatched, "unmatched"},
    {ReaimStop::leaseNotLive, "leaseNotLive"},
    {ReaimStop::notOffered, "notOffered"},
    {ReaimStop::notAdmitted, "notAdmitted"},
    {ReaimStop::notGranted, "notGranted"},
    {ReaimStop::noCaret, "noCaret"},
    {ReaimStop::templateRefused, "templateRefused"},
    {ReaimStop::none, "none"},
}};

struct Node {
  Name name;
  std::optional<std::size_t> parent;
  Instant start;
  Instant end;
  Status status = Status::ok;
  std::vector<std::pair<Key, std::optional<Value>>> attributes;
};

Status statusOf(const Outcome& outcome) {
  if (std::holds_alternative<Outcome::failed>(outcome.value)) return Status::failed;
  if (std::holds_alternative<Outcome::stale>(outcome.value) ||
      std::holds_alternative<Outcome::invalidated>(outcome.value))
    return Status::refused;
  return Status::ok;
}

Status rootStatus(const VelunorCore::ActionExecution& execution) {
  const auto* reported = std::get_if<VelunorCore::ActionExecution::reported>(&execution.value);
  if (reported == nullptr) return Status::refused;
  if (std::holds_alternative<VelunorCore::ActionReport::failed>(reported->result.value)) return Status::failed;
  if (std::holds_alternative<VelunorCore::ActionReport::stale>(reported->result.value)) return Status::refused;
  return Status::ok;
}

std::int64_t offsetMs(Instant from, Instant to) {
  return std::clamp<std::int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count(), 0,
                                  longestOffsetMs);
}

// Readback polls go first, the last of the first run of polls each time;
// then the first node no other names as parent, sparing the root, the runs
// and the re-aims.
std::pair<std::vector<std::size_t>, bool> bounded(const std::vector<Node>& nodes) {
  std::vector<std::size_t> kept(nodes.size());
  for (std::size_t index = 0; index < kept.size(); ++index) kept[index] = index;
  if (kept.size() <= ExecutionTrace::nodeLimit) return {kept, false};
  const auto isPoll = [&](std::size_t at) { return nodes[at].name == Name::clientExecutionReadbackPoll; };
  while (kept.size() > ExecutionTrace::nodeLimit) {
    auto first = std::find_if(kept.begin(), kept.end(), isPoll);
    if (first == kept.end()) break;
    auto last = first;
    while (std::next(last) != kept.end() && isPoll(*std::next(last))) ++last;
    kept.erase(last);
  }
  while (kept.size() > ExecutionTrace::nodeLimit) {
    const auto droppable = std::find_if(kept.begin(), kept.end(), [&](std::size_t at) {
      const auto name = nodes[at].name;
      if (name == Name::clientExecution || name == Name::clientExecutionRun || name == Name::clientExecutionReaim)
        return false;
      return std::none_of(kept.begin(), kept.end(), [&](std::size_t other) { return nodes[other].parent == at; });
    });
    if (droppable == kept.end()) break;
    kept.erase(droppable);
  }
  return {kept, true};
}

}  // namespace

VelunorCore::ExecutionTraceRecord ExecutionTrace::build(const Log& log, Instant closed,
                                                        const VelunorCore::ActionExecution& execution,
                                                        const Codes& codes) {
  std::vector<Node> nodes;
  Node root{Name::clientExecution, std::nullopt, log.opened, closed, rootStatus(execution), {}};
  for (const auto& [key, value] : codes) root.attributes.emplace_back(key, value);
  nodes.push_back(std::move(root));

  // Which diagnostic each run finished with, by run number.
  std::map<int, const InsertionDiagnostic*> finishedBy;
  {
    int run = 0;
    for (const auto& event : log.events) {
      if (std::holds_alternative<Event::run>(event.what)) {
        if (run < 2) ++run;
      } else if (const auto* finished = std::get_if<Event::finished>(&event.what)) {
        if (run > 0) finishedBy[run] = &finished->diagnostic;
      } else if (!std::holds_alternative<Event::reaim>(event.what) && run == 0) {
        run = 1;
      }
    }
  }

  int runs = 0;
  std::optional<std::size_t> current;
  bool runFinished = false;
  Instant cursor = log.opened;
  const auto addRun = [&](Instant start) {
    ++runs;
    nodes.push_back(
        {Name::clientExecutionRun, 0, start, closed, Status::ok, {{Key::velunorRun, Value{Value::number{runs}}}}});
    current = nodes.size() - 1;
    runFinished = false;
  };
  const auto ensureRun = [&] {
    if (current) return;
    addRun(log.opened);
    cursor = log.opened;
  };
  const auto add = [&](Name name, Instant at, Status status,
                       std::vector<std::pair<Key, std::optional<Value>>> attributes) {
    nodes.push_back({name, current, cursor, at, status, std::move(attributes)});
  };
  const auto finishedRun = [&]() -> const InsertionDiagnostic* {
    const auto found = finishedBy.find(runs);
    return found == finishedBy.end() ? nullptr : found->second;
  };

  for (const auto& event : log.events) {
    const auto at = event.at;
    if (std::holds_alternative<Event::run>(event.what)) {
      if (runs == 2) continue;
      if (current && !runFinished) nodes[*current].end = at;
      addRun(at);
    } else if (const auto* check = std::get_if<Event::check>(&event.what)) {
      ensureRun();
      const auto& refusal = check->refusal;
      const bool gateChecked = !refusal || std::holds_alternative<ActionGateRefusal::mutationGate>(refusal->value);
      add(Name::clientExecutionRevalidation, at, gateChecked ? Status::ok : Status::refused,
          {{Key::velunorRefusal, Value{Value::refusal{refusal ? ReliabilityCodes::failedCheck(*refusal)
                                                              : VelunorCore::ReliabilityFailedCheck::none}}}});
      const bool leaseLost = refusal && std::holds_alternative<ActionGateRefusal::leaseLost>(refusal->value);
      if (gateChecked || leaseLost) {
        const auto gate = !refusal    ? VelunorCore::ReliabilityGate::entered
                          : leaseLost ? VelunorCore::ReliabilityGate::invalidated
                                      : VelunorCore::ReliabilityGate::refused;
        nodes.push_back({Name::clientExecutionGate,
                         current,
                         at,
                         at,
                         refusal ? Status::refused : Status::ok,
                         {{Key::velunorGate, Value{Value::gate{gate}}}}});
      }
    } else if (const auto* stepped = std::get_if<Event::step>(&event.what)) {
      ensureRun();
      const auto& step = stepped->recorded;
      const auto& trace = step.trace;
      switch (step.phase) {
        case Phase::directWrite:
        case Phase::pasteWrite:
        case Phase::directSettled:
        case Phase::pasteSettled: {
          static constexpr std::array names{Name::clientExecutionDirectWrite, Name::clientExecutionDirectSettle,
                                            Name::clientExecutionPasteWrite, Name::clientExecutionPasteSettle};
          const auto name = step.phase == Phase::directWrite     ? names[0]
                            : step.phase == Phase::directSettled ? names[1]
                            : step.phase == Phase::pasteWrite    ? names[2]
                                                                 : names[3];
          const bool gateRefused =
              step.gate == InsertionDiagnostic::Gate::refused || step.gate == InsertionDiagnostic::Gate::invalidated;
          add(name, at, gateRefused ? Status::refused : statusOf(step.result),
              {{Key::velunorResult,
                Value{Value::result{trace && trace->write ? ReliabilityCodes::write(*trace->write)
                                                          : VelunorCore::ReliabilityWriteOutcome::none}}}});
          break;
        }
        case Phase::readbackPoll: {
          using Availability = VelunorCore::ReliabilityReadbackAvailability;
          auto availability = Availability::notApplicable;
          auto status = Status::ok;
          std::optional<VelunorCore::ReliabilityReadback> verdict;
          if (trace && trace->readback) {
            verdict = ReliabilityCodes::readback(*trace->readback);
            const auto* unavailable = std::get_if<VelunorCore::Readback::unavailable>(&trace->readback->value);
            const auto* finished = finishedRun();
            if (unavailable != nullptr && unavailable->gap == VelunorCore::ReadbackGap::notDelivered) {
              availability = Availability::notApplicable;
            } else if ((finished != nullptr && finished->route == InsertionDiagnostic::Route::pasteOnly) ||
                       trace->tier == VelunorCore::ContentTier::watch ||
                       trace->tier == VelunorCore::ContentTier::position) {
              availability = Availability::structurallyUnavailable;
            } else if (unavailable != nullptr && unavailable->gap != VelunorCore::ReadbackGap::noContentCheck) {
              availability = Availability::failed;
              status = Status::failed;
            } else {
              availability = Availability::available;
            }
          }
          std::vector<std::pair<Key, std::optional<Value>>> attributes{
              {Key::velunorReadback, Value{Value::readback{availability}}}};
          if (verdict && *verdict != VelunorCore::ReliabilityReadback::none)
            attributes.emplace_back(Key::velunorReadbackVerdict, Value{Value::readbackVerdict{*verdict}});
          add(Name::clientExecutionReadbackPoll, at, status, std::move(attributes));
          break;
        }
        case Phase::restored: {
          const auto* finished = finishedRun();
          const auto restore = finished != nullptr ? finished->restore : RestoreOutcome::notNeeded;
          const auto status = restore == RestoreOutcome::skippedNewerCopy                             ? Status::skipped
                              : restore == RestoreOutcome::failed || restore == RestoreOutcome::raced ? Status::failed
                                                                                                      : Status::ok;
          add(Name::clientExecutionRestore, at, status,
              {{Key::velunorRestore, Value{Value::restore{ReliabilityCodes::restore(restore)}}}});
          break;
        }
      }
    } else if (const auto* finished = std::get_if<Event::finished>(&event.what)) {
      if (!current || runFinished) continue;
      nodes[*current].status = statusOf(finished->diagnostic.result);
      runFinished = true;
    } else {
      const auto& report = std::get<Event::reaim>(event.what).report;
      const auto status = report.stop == ReaimStop::none ? Status::ok
                          : report.stop == ReaimStop::notMoved || report.stop == ReaimStop::notInsert ||
                                  report.stop == ReaimStop::unmatched
                              ? Status::skipped
                              : Status::refused;
      std::vector<std::pair<Key, std::optional<Value>>> attributes{
          {Key::velunorRun, Value{Value::number{std::max(runs, 1)}}},
          {Key::velunorReaimStoppedAt,
           VelunorCore::caseNamed<VelunorCore::DictationReaimStop>(caseNames::nameOf(stopNames, report.stop))
               .transform([](VelunorCore::DictationReaimStop stop) { return Value{Value::reaimStop{stop}}; })}};
      if (report.anchor)
        attributes.emplace_back(Key::velunorReaimAnchor, Value{Value::code{std::string(rawValue(*report.anchor))}});
      if (report.gap) attributes.emplace_back(Key::velunorReaimGap, Value{Value::reaimGap{*report.gap}});
      if (report.admission)
        attributes.emplace_back(Key::velunorReaimAdmission, Value{Value::reaimAdmission{*report.admission}});
      nodes.push_back({Name::clientExecutionReaim, 0, cursor, at, status, std::move(attributes)});
    }
    cursor = at;
  }

  const auto [kept, truncated] = bounded(nodes);
  std::vector<std::optional<std::int64_t>> position(nodes.size());
  for (std::size_t index = 0; index < kept.size(); ++index) position[kept[index]] = static_cast<std::int64_t>(index);
  VelunorCore::ExecutionTraceRecord record{{}, truncated};
  for (const auto at : kept) {
    const auto& node = nodes[at];
    VelunorCore::ExecutionTraceStep step{};
    step.name = node.name;
    step.parent = node.parent ? position[*node.parent] : std::nullopt;
    step.startOffsetMs = offsetMs(log.opened, node.start);
    step.durationMs = std::max<std::int64_t>(0, offsetMs(log.opened, node.end) - step.startOffsetMs);
    step.status = node.status;
    for (const auto& [key, value] : node.attributes)
      if (value) step.attributes.push_back({key, *value});
    record.steps.push_back(std::move(step));
  }
  return record;
}

}  // namespace VelunorAgent

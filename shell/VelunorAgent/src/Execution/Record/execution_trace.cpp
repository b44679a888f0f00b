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
using Attributes = std::vector<std::pair<Key, std::optional<Value>>>;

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
  Attributes attributes;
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

// Which diagnostic each run finished with, by run number.
std::map<int, const InsertionDiagnostic*> finishedRuns(const ExecutionTrace::Log& log) {
  using Event = ExecutionTrace::Event;
  std::map<int, const InsertionDiagnostic*> finishedBy;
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
  return finishedBy;
}

// The nodes of one log, event by event: a node opens where the one before
// it ended (the cursor) and ends at its event.
class TraceNodes {
 public:
  using Event = ExecutionTrace::Event;

  TraceNodes(const ExecutionTrace::Log& log, Instant closed, const VelunorCore::ActionExecution& execution,
             const ExecutionTrace::Codes& codes)
      : opened_(log.opened), closed_(closed), cursor_(log.opened), finishedBy_(finishedRuns(log)) {
    Node root{Name::clientExecution, std::nullopt, log.opened, closed, rootStatus(execution), {}};
    for (const auto& [key, value] : codes) root.attributes.emplace_back(key, value);
    nodes_.push_back(std::move(root));
  }

  void add(const Event& event) {
    const auto at = event.at;
    if (std::holds_alternative<Event::run>(event.what)) {
      if (runs_ == 2) return;
      if (current_ && !runFinished_) nodes_[*current_].end = at;
      addRun(at);
    } else if (const auto* check = std::get_if<Event::check>(&event.what)) {
      ensureRun();
      addCheck(check->refusal, at);
    } else if (const auto* stepped = std::get_if<Event::step>(&event.what)) {
      ensureRun();
      addStep(stepped->recorded, at);
    } else if (const auto* finished = std::get_if<Event::finished>(&event.what)) {
      if (!current_ || runFinished_) return;
      nodes_[*current_].status = statusOf(finished->diagnostic.result);
      runFinished_ = true;
    } else {
      addReaim(std::get<Event::reaim>(event.what).report, at);
    }
    cursor_ = at;
  }

  // The kept nodes as the record's steps, each parent by its place.
  VelunorCore::ExecutionTraceRecord record() const {
    const auto [kept, truncated] = bounded(nodes_);
    std::vector<std::optional<std::int64_t>> position(nodes_.size());
    for (std::size_t index = 0; index < kept.size(); ++index) position[kept[index]] = static_cast<std::int64_t>(index);
    VelunorCore::ExecutionTraceRecord record{{}, truncated};
    for (const auto at : kept) {
      const auto& node = nodes_[at];
      VelunorCore::ExecutionTraceStep step{};
      step.name = node.name;
      step.parent = node.parent ? position[*node.parent] : std::nullopt;
      step.startOffsetMs = offsetMs(opened_, node.start);
      step.durationMs = std::max<std::int64_t>(0, offsetMs(opened_, node.end) - step.startOffsetMs);
      step.status = node.status;
      for (const auto& [key, value] : node.attributes)
        if (value) step.attributes.push_back({key, *value});
      record.steps.push_back(std::move(step));
    }
    return record;
  }

 private:
  void addRun(Instant start) {
    ++runs_;
    nodes_.push_back(
        {Name::clientExecutionRun, 0, start, closed_, Status::ok, {{Key::velunorRun, Value{Value::number{runs_}}}}});
    current_ = nodes_.size() - 1;
    runFinished_ = false;
  }

  void ensureRun() {
    if (current_) return;
    addRun(opened_);
    cursor_ = opened_;
  }

  void addNode(Name name, Instant at, Status status, Attributes attributes) {
    nodes_.push_back({name, current_, cursor_, at, status, std::move(attributes)});
  }

  const InsertionDiagnostic* finishedRun() const {
    const auto found = finishedBy_.find(runs_);
    return found == finishedBy_.end() ? nullptr : found->second;
  }

  // A gate check, and the gate's own node when the gate was reached or the
  // lease was lost at it.
  void addCheck(const std::optional<ActionGateRefusal>& refusal, Instant at) {
    const bool gateChecked = !refusal || std::holds_alternative<ActionGateRefusal::mutationGate>(refusal->value);
    addNode(Name::clientExecutionRevalidation, at, gateChecked ? Status::ok : Status::refused,
            {{Key::velunorRefusal, Value{Value::refusal{refusal ? ReliabilityCodes::failedCheck(*refusal)
                                                                : VelunorCore::ReliabilityFailedCheck::none}}}});
    const bool leaseLost = refusal && std::holds_alternative<ActionGateRefusal::leaseLost>(refusal->value);
    if (!gateChecked && !leaseLost) return;
    const auto gate = !refusal    ? VelunorCore::ReliabilityGate::entered
                      : leaseLost ? VelunorCore::ReliabilityGate::invalidated
                                  : VelunorCore::ReliabilityGate::refused;
    nodes_.push_back({Name::clientExecutionGate,
                      current_,
                      at,
                      at,
                      refusal ? Status::refused : Status::ok,
                      {{Key::velunorGate, Value{Value::gate{gate}}}}});
  }

  void addStep(const InsertionDiagnostic::Step& step, Instant at) {
    switch (step.phase) {
      case Phase::directWrite:
      case Phase::pasteWrite:
      case Phase::directSettled:
      case Phase::pasteSettled:
        addWrite(step, at);
        return;
      case Phase::readbackPoll:
        addPoll(step.trace, at);
        return;
      case Phase::restored:
        addRestore(at);
        return;
    }
  }

  // A write or its settling, on either road.
  void addWrite(const InsertionDiagnostic::Step& step, Instant at) {
    static constexpr std::array names{Name::clientExecutionDirectWrite, Name::clientExecutionDirectSettle,
                                      Name::clientExecutionPasteWrite, Name::clientExecutionPasteSettle};
    const auto name = step.phase == Phase::directWrite     ? names[0]
                      : step.phase == Phase::directSettled ? names[1]
                      : step.phase == Phase::pasteWrite    ? names[2]
                                                           : names[3];
    const bool gateRefused =
        step.gate == InsertionDiagnostic::Gate::refused || step.gate == InsertionDiagnostic::Gate::invalidated;
    const auto& trace = step.trace;
    addNode(name, at, gateRefused ? Status::refused : statusOf(step.result),
            {{Key::velunorResult,
              Value{Value::result{trace && trace->write ? ReliabilityCodes::write(*trace->write)
                                                        : VelunorCore::ReliabilityWriteOutcome::none}}}});
  }

  // A re-read of the field: whether a readback could be had at all, and
  // its verdict.
  void addPoll(const std::optional<VelunorCore::InsertionTrace>& trace, Instant at) {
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
                 trace->tier == VelunorCore::ContentTier::watch || trace->tier == VelunorCore::ContentTier::position) {
        availability = Availability::structurallyUnavailable;
      } else if (unavailable != nullptr && unavailable->gap != VelunorCore::ReadbackGap::noContentCheck) {
        availability = Availability::failed;
        status = Status::failed;
      } else {
        availability = Availability::available;
      }
    }
    Attributes attributes{{Key::velunorReadback, Value{Value::readback{availability}}}};
    if (verdict && *verdict != VelunorCore::ReliabilityReadback::none)
      attributes.emplace_back(Key::velunorReadbackVerdict, Value{Value::readbackVerdict{*verdict}});
    addNode(Name::clientExecutionReadbackPoll, at, status, std::move(attributes));
  }

  // The person's clipboard given back, as the run's diagnostic tells it.
  void addRestore(Instant at) {
    const auto* finished = finishedRun();
    const auto restore = finished != nullptr ? finished->restore : RestoreOutcome::notNeeded;
    const auto status = restore == RestoreOutcome::skippedNewerCopy                             ? Status::skipped
                        : restore == RestoreOutcome::failed || restore == RestoreOutcome::raced ? Status::failed
                                                                                                : Status::ok;
    addNode(Name::clientExecutionRestore, at, status,
            {{Key::velunorRestore, Value{Value::restore{ReliabilityCodes::restore(restore)}}}});
  }

  // A re-aim hangs from the root, whichever run it followed.
  void addReaim(const ReaimReport& report, Instant at) {
    const auto status = report.stop == ReaimStop::none ? Status::ok
                        : report.stop == ReaimStop::notMoved || report.stop == ReaimStop::notInsert ||
                                report.stop == ReaimStop::unmatched
                            ? Status::skipped
                            : Status::refused;
    Attributes attributes{
        {Key::velunorRun, Value{Value::number{std::max(runs_, 1)}}},
        {Key::velunorReaimStoppedAt,
         VelunorCore::caseNamed<VelunorCore::DictationReaimStop>(caseNames::nameOf(stopNames, report.stop))
             .transform([](VelunorCore::DictationReaimStop stop) { return Value{Value::reaimStop{stop}}; })}};
    if (report.anchor)
      attributes.emplace_back(Key::velunorReaimAnchor, Value{Value::code{std::string(rawValue(*report.anchor))}});
    if (report.gap) attributes.emplace_back(Key::velunorReaimGap, Value{Value::reaimGap{*report.gap}});
    if (report.admission)
      attributes.emplace_back(Key::velunorReaimAdmission, Value{Value::reaimAdmission{*report.admission}});
    nodes_.push_back({Name::clientExecutionReaim, 0, cursor_, at, status, std::move(attributes)});
  }

  Instant opened_;
  Instant closed_;
  Instant cursor_;
  std::map<int, const InsertionDiagnostic*> finishedBy_;
  std::vector<Node> nodes_;
  int runs_ = 0;
  std::optional<std::size_t> current_;
  bool runFinished_ = false;
};

}  // namespace

VelunorCore::ExecutionTraceRecord ExecutionTrace::build(const Log& log, Instant closed,
                                                        const VelunorCore::ActionExecution& execution,
                                                        const Codes& codes) {
  TraceNodes nodes{log, closed, execution, codes};
  for (const auto& event : log.events) nodes.add(event);
  return nodes.record();
}

}  // namespace VelunorAgent

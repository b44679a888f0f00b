#include "velunor/session/reliability/trace_builder.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "velunor/protocol/json/canonical.hpp"
#include "velunor/protocol/runtime/native_text.hpp"
#include "velunor/session/reliability/attempt_builder.hpp"

namespace velunor::session::reliability::traces {

namespace generated = protocol::generated;
using protocol::runtime::NativeText;

namespace {

// Attributes that name the attempt, session, trace or step are the trace's
// own business, never copied from an executor's step.
constexpr std::array<std::string_view, 4> kForbiddenPrefixes = {"velunor.attempt.", "velunor.session.",
                                                                "velunor.trace.", "velunor.step."};
constexpr std::array<std::string_view, 5> kRootKeys = {"velunor.route", "velunor.result", "velunor.appClass",
                                                       "velunor.targetRole", "velunor.supportedApp"};

std::int64_t saturating_add(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::int64_t capped(std::int64_t value) noexcept { return std::clamp<std::int64_t>(value, 0, kTimeCapMs); }

// Milliseconds from key-down to the mark, when both are known and the mark
// is not earlier.
std::optional<std::int64_t> since_key_down(const DictationLatency& latency, std::optional<async::Duration> mark) {
  const auto key_down = latency.at(LatencyMark::keyDown);
  if (!key_down || !mark || *mark < *key_down) return std::nullopt;
  return whole_millis(mark->saturating_sub(*key_down));
}

std::int64_t execution_base(const DictationTraceInput& input) {
  const auto& latency = input.latency;
  if (!latency.at(LatencyMark::keyDown)) return 0;
  for (const auto& mark :
       {input.action_at, latency.at(LatencyMark::previewEnded), latency.at(LatencyMark::actionReceived)}) {
    if (const auto base = since_key_down(latency, mark)) return *base;
  }
  return 0;
}

std::string key_text(const generated::DictationTraceAttribute& attribute) { return attribute.key().text(); }

std::vector<generated::DictationTraceAttribute> copied_attributes(
    const std::vector<generated::DictationTraceAttribute>& attributes) {
  std::vector<generated::DictationTraceAttribute> kept;
  for (const auto& attribute : attributes) {
    if (kept.size() == kAttributesPerStep) break;
    const std::string key = key_text(attribute);
    const bool forbidden = std::ranges::any_of(
        kForbiddenPrefixes, [&](std::string_view prefix) { return std::string_view(key).starts_with(prefix); });
    if (!forbidden) kept.push_back(attribute);
  }
  return kept;
}

void merge_into_root(std::vector<Draft>& drafts) {
  for (;;) {
    const auto nested =
        std::find_if(drafts.begin() + 1, drafts.end(), [](const Draft& draft) { return draft.name == kRootStepName; });
    if (nested == drafts.end()) break;
    remove(drafts, static_cast<std::size_t>(nested - drafts.begin()));
  }
  if (drafts.size() < 2 || drafts[1].name != kExecutionRootName) return;
  drafts[0].status = drafts[1].status;
  drafts[0].attributes.clear();
  for (const auto& attribute : drafts[1].attributes) {
    if (std::ranges::find(kRootKeys, key_text(attribute)) != kRootKeys.end()) drafts[0].attributes.push_back(attribute);
  }
}

std::int64_t root_duration(const DictationTraceInput& input, const std::vector<Draft>& drafts) {
  if (const auto whole = since_key_down(input.latency, input.latency.at(LatencyMark::terminal))) return capped(*whole);
  std::int64_t latest = 0;
  for (const Draft& draft : drafts) latest = std::max(latest, saturating_add(draft.start_offset_ms, draft.duration_ms));
  return capped(latest);
}

std::optional<generated::DictationTraceStep> step_of(const Draft& draft) {
  auto name = generated::DictationTraceToken::make(NativeText::from_text(draft.name));
  if (!name) return std::nullopt;
  std::optional<std::int64_t> parent;
  if (draft.parent) parent = static_cast<std::int64_t>(*draft.parent);
  auto step = generated::DictationTraceStep::make(std::move(*name), parent, draft.start_offset_ms, draft.duration_ms,
                                                  draft.status, draft.attributes);
  if (!step) return std::nullopt;
  return std::move(*step);
}

}  // namespace

void remove(std::vector<Draft>& drafts, std::size_t index) {
  if (index == 0 || index >= drafts.size()) return;
  const std::optional<std::size_t> grandparent = drafts[index].parent;
  drafts.erase(drafts.begin() + static_cast<std::ptrdiff_t>(index));
  for (Draft& draft : drafts) {
    if (!draft.parent) continue;
    if (*draft.parent == index) {
      draft.parent = grandparent;
    } else if (*draft.parent > index) {
      --*draft.parent;
    }
  }
}

std::optional<std::size_t> victim(const std::vector<Draft>& drafts) {
  const auto is_leaf = [&](std::size_t index) {
    return std::ranges::none_of(drafts, [&](const Draft& draft) { return draft.parent == index; });
  };
  for (std::size_t i = 1; i < drafts.size(); ++i) {
    if (drafts[i].name == kPreferredVictimName && is_leaf(i)) return i;
  }
  for (std::size_t i = 1; i < drafts.size(); ++i) {
    if (drafts[i].name != kExecutionRootName && is_leaf(i)) return i;
  }
  return std::nullopt;
}

std::optional<generated::DictationTrace> build_trace(const DictationTraceInput& input) {
  auto attempt_id = generated::ReliabilityUuid::make(NativeText::from_text(input.attempt_id));
  if (!attempt_id) return std::nullopt;
  if (!generated::DictationTraceToken::make(NativeText::from_text(kRootStepName))) return std::nullopt;

  std::vector<Draft> drafts;
  drafts.push_back(Draft{.parent = std::nullopt, .name = std::string(kRootStepName), .attributes = {}});
  const std::int64_t base = execution_base(input);
  if (input.execution != nullptr) {
    const auto& steps = input.execution->steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const auto& step = steps[i];
      const bool earlier_parent = step.parent && *step.parent < i;
      drafts.push_back(Draft{
          .parent = earlier_parent ? *step.parent + 1 : 0,
          .name = step.name,
          .attributes = copied_attributes(step.attributes),
          .start_offset_ms = capped(saturating_add(base, step.start_offset_ms)),
          .duration_ms = capped(step.duration_ms),
          .status = step.status,
      });
    }
  }
  if (drafts.size() > 1) merge_into_root(drafts);
  drafts[0].duration_ms = root_duration(input, drafts);

  bool truncated = input.execution != nullptr && input.execution->truncated;
  while (drafts.size() > kStepsPerTrace) {
    const auto next = victim(drafts);
    if (!next) break;
    remove(drafts, *next);
    truncated = true;
  }

  std::optional<NativeText> session_id;
  if (input.session_id) {
    if (auto checked = reliability::checked_uuid(*input.session_id)) session_id = NativeText::from_text(*checked);
  }

  for (;;) {
    std::vector<generated::DictationTraceStep> steps;
    for (std::size_t i = 0; i < drafts.size();) {
      auto step = step_of(drafts[i]);
      if (step) {
        steps.push_back(std::move(*step));
        ++i;
        continue;
      }
      // The root's own values always pass; were it refused, no trace could
      // say what the attempt was.
      if (i == 0) return std::nullopt;
      remove(drafts, i);
      truncated = true;
    }
    auto trace = generated::DictationTrace::make(*attempt_id, session_id, input.anchor_at, input.facts.client_version,
                                                 input.facts.client_build, input.facts.channel, input.facts.os_major,
                                                 truncated, std::move(steps));
    if (!trace) return std::nullopt;
    const auto next = victim(drafts);
    if (!next || protocol::json::canonical::serialize(trace->canonical_json()).size() <= kTraceSizeLimit) {
      return std::move(*trace);
    }
    remove(drafts, *next);
    truncated = true;
  }
}

}  // namespace velunor::session::reliability::traces

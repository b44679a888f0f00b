#include "VelunorAgent/Execution/Record/reaim_report.hpp"

#include <type_traits>
#include <variant>

#include "VelunorCore/boundary_enum_cases.hpp"
#include "case_names.hpp"

namespace VelunorAgent {

namespace {

using VelunorCore::DictationReaimAdmission;
using VelunorCore::DictationReaimGap;

constexpr caseNames::Names<ReaimAnchor, 4> anchorNames{{
    {ReaimAnchor::caret, "caret"},
    {ReaimAnchor::focusedWindow, "focusedWindow"},
    {ReaimAnchor::selection, "selection"},
    {ReaimAnchor::unanchored, "unanchored"},
}};

// The gaps of a context and of a re-aim are declared alike, case for case,
// the re-aim's with `none` added at the end: a gap's case is the re-aim
// gap at the same place.
constexpr std::size_t contextGaps = std::variant_size_v<decltype(ContextGap::value)>;
static_assert(VelunorCore::allCases<DictationReaimGap>().size() == contextGaps + 1);
static_assert(VelunorCore::allCases<DictationReaimGap>()[contextGaps] == DictationReaimGap::none);
static_assert(std::is_same_v<std::variant_alternative_t<0, decltype(ContextGap::value)>, ContextGap::foreignGrant>);
static_assert(std::is_same_v<std::variant_alternative_t<contextGaps - 1, decltype(ContextGap::value)>,
                             ContextGap::boundsViolated>);

// Each reason a target stays unknown, other than a failed capture, is the
// admission of the same place after the capture failures.
constexpr std::size_t unknownReasons = std::variant_size_v<decltype(VelunorCore::UnknownSecureReason::value)>;
static_assert(std::is_same_v<std::variant_alternative_t<0, decltype(VelunorCore::UnknownSecureReason::value)>,
                             VelunorCore::UnknownSecureReason::captureFailed>);
static_assert(
    std::is_same_v<std::variant_alternative_t<unknownReasons - 1, decltype(VelunorCore::UnknownSecureReason::value)>,
                   VelunorCore::UnknownSecureReason::shapeChanged>);
static_assert(VelunorCore::caseName(VelunorCore::allCases<DictationReaimAdmission>()[1]) == "secureEventInput");
static_assert(VelunorCore::caseName(VelunorCore::allCases<DictationReaimAdmission>()[unknownReasons - 1]) ==
              "shapeChanged");

}  // namespace

std::string_view rawValue(ReaimAnchor anchor) noexcept { return caseNames::nameOf(anchorNames, anchor); }
std::optional<ReaimAnchor> reaimAnchor(std::string_view raw) noexcept { return caseNames::caseOf(anchorNames, raw); }

DictationReaimAdmission reaimAdmission(const VelunorCore::TargetRefusalCause& cause) noexcept {
  if (const auto* secure = std::get_if<VelunorCore::TargetRefusalCause::secure>(&cause.value))
    return VelunorCore::caseNamed<DictationReaimAdmission>(VelunorCore::caseName(secure->evidence))
        .value_or(DictationReaimAdmission::none);
  const auto& reason = std::get<VelunorCore::TargetRefusalCause::unknown>(cause.value).reason;
  if (const auto* failed = std::get_if<VelunorCore::UnknownSecureReason::captureFailed>(&reason.value))
    return VelunorCore::caseNamed<DictationReaimAdmission>(VelunorCore::caseName(failed->failure))
        .value_or(DictationReaimAdmission::none);
  // secureEventInput to shapeChanged follow secureSubrole in the same order.
  return VelunorCore::allCases<DictationReaimAdmission>()[reason.value.index()];
}

DictationReaimGap reaimGap(const ContextGap& gap) noexcept {
  return VelunorCore::allCases<DictationReaimGap>()[gap.value.index()];
}

ReaimReport ReaimReport::of(ReaimStop stop, const ContextAnchor& captured) {
  ReaimReport report{stop, std::nullopt, std::nullopt, std::nullopt};
  if (std::holds_alternative<ContextAnchor::caret>(captured.value)) {
    report.anchor = ReaimAnchor::caret;
  } else if (std::holds_alternative<ContextAnchor::selection>(captured.value)) {
    report.anchor = ReaimAnchor::selection;
    report.gap = DictationReaimGap::none;
  } else if (const auto* unanchored = std::get_if<ContextAnchor::unanchored>(&captured.value)) {
    report.anchor = std::holds_alternative<ContextGap::selectionNotCaret>(unanchored->gap.value)
                        ? ReaimAnchor::selection
                        : ReaimAnchor::unanchored;
    report.gap = reaimGap(unanchored->gap);
  } else {
    report.anchor = ReaimAnchor::focusedWindow;
    report.gap = DictationReaimGap::none;
  }
  return report;
}

}  // namespace VelunorAgent

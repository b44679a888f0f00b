#include "VelunorPorts/convert.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace VelunorPorts::Convert {

VelunorCore::CapturedContext context(const VelunorAgent::CapturedContext& context) {
  VelunorCore::CapturedContext converted{context.targetId, context.operation,      context.anchor.core(),
                                         context.text,     context.before,         context.selected,
                                         context.after,    context.documentLength, context.localSelectionDigest,
                                         std::nullopt};
  if (context.selectionWords) {
    constexpr std::int64_t most = std::numeric_limits<std::uint32_t>::max();
    converted.selectionWords = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*context.selectionWords, 0, most));
  }
  return converted;
}

VelunorCore::RevalidationSnapshot snapshot(VelunorCore::RevalidationSnapshot snapshot) {
  snapshot.anchor = VelunorAgent::ContextAnchor::fromCore(snapshot.anchor).core();
  if (snapshot.span) snapshot.span->end = std::max(snapshot.span->start, snapshot.span->end);
  return snapshot;
}

VelunorAgent::ContextGrant grant(const VelunorCore::ContextGrantView& grant) {
  return {grant.targetId, grant.reach, grant.omission, grant.needsRefresh};
}

}  // namespace VelunorPorts::Convert

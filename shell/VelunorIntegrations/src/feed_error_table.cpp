#include "VelunorIntegrations/feed_error_table.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "VelunorPlatform/Updates/updaters.hpp"

namespace VelunorIntegrations::FeedErrorTable {

namespace {

using VelunorShellSupport::UpdateFailure;
namespace Code = VelunorPlatform::UpdateErrorCode;

constexpr std::size_t chainLimit = 16;

// Not connected, timed out, host not found, cannot connect, connection
// lost, lookup failed, roaming off, data not allowed.
constexpr std::array<std::int64_t, 8> offlineURLCodes{-1009, -1001, -1003, -1004, -1005, -1006, -1018, -1020};
// The secure connection or a certificate failed, or transport security
// refused a plain connection.
constexpr std::array<std::int64_t, 8> rejectedURLCodes{-1200, -1201, -1202, -1203, -1204, -1205, -1206, -1022};

template <std::size_t N>
bool anyIn(const std::vector<std::int64_t>& codes, const std::array<std::int64_t, N>& set) {
  return std::any_of(codes.begin(), codes.end(),
                     [&set](std::int64_t code) { return std::find(set.begin(), set.end(), code) != set.end(); });
}

bool has(const std::vector<std::int64_t>& codes, std::int64_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

}  // namespace

UpdateFailure failure(const VelunorPlatform::PlatformError& error) {
  std::vector<std::int64_t> urlCodes;
  std::vector<std::int64_t> frameworkCodes;
  std::size_t depth = 0;
  for (const auto* link = &error; link && depth < chainLimit; link = link->underlying(), ++depth) {
    if (link->domain() == VelunorPlatform::ErrorDomain::urlLoading) urlCodes.push_back(link->code());
    if (link->domain() == VelunorPlatform::ErrorDomain::updates) frameworkCodes.push_back(link->code());
  }
  if (anyIn(urlCodes, offlineURLCodes)) return {UpdateFailure::offline{}};
  if (anyIn(urlCodes, rejectedURLCodes)) return {UpdateFailure::feedRejected{}};
  if (frameworkCodes.empty()) return {UpdateFailure::other{error.code()}};
  if (has(frameworkCodes, Code::runningFromDiskImage) || has(frameworkCodes, Code::runningFromTranslocatedLocation)) {
    return {UpdateFailure::runningFromDiskImage{}};
  }
  const bool feedSeen = has(frameworkCodes, Code::feedParseError) || has(frameworkCodes, Code::feedError) ||
                        has(frameworkCodes, Code::feedResumeError);
  switch (const auto deepest = frameworkCodes.back(); deepest) {
    case Code::feedParseError:
    case Code::feedError:
    case Code::feedResumeError:
    case Code::insecureFeedURL:
    case Code::invalidFeedURL:
      return {UpdateFailure::feedRejected{}};
    case Code::downloadFailed:
      return {UpdateFailure::offline{}};
    case Code::unarchivingFailed:
    case Code::signatureFailed:
    case Code::validationFailed:
      return feedSeen ? UpdateFailure{UpdateFailure::feedRejected{}} : UpdateFailure{UpdateFailure::archiveRejected{}};
    case Code::authenticationFailure:
    case Code::authorizeInstallationLater:
    case Code::noWritePermission:
      return {UpdateFailure::notAuthorized{}};
    case Code::downgrade:
      return {UpdateFailure::downgradeRefused{}};
    default:
      return {UpdateFailure::other{deepest}};
  }
}

}  // namespace VelunorIntegrations::FeedErrorTable

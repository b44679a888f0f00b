#include "VelunorShellSupport/client_names.hpp"

namespace VelunorShellSupport {

const std::array<std::string_view, 17> CaseNames<CloseFrameName>::names{
    "unsupportedProtocolVersion",
    "agentVersionTooOld",
    "malformedJson",
    "schemaViolation",
    "binaryFrame",
    "tooLarge",
    "outOfOrder",
    "unknownEvent",
    "inconsistentIdentity",
    "contextTooLargeBefore",
    "contextTooLargeSelected",
    "contextTooLargeAfter",
    "contextTooLargeTotal",
    "helloTimeout",
    "serverShutdown",
    "sessionStartTimeout",
    "sessionEnded",
};

const std::array<std::string_view, 10> CaseNames<LocalFailure>::names{
    "configuration",        "notEnrolled",  "credentials",         "signing",      "deviceKeyLocked",
    "deviceKeyUnavailable", "invalidInput", "endpointUnavailable", "invalidState", "backpressure",
};

const std::array<std::string_view, 2> CaseNames<TransportFailure>::names{"unavailable", "timeout"};

namespace {

template <typename E, std::size_t N>
std::array<E, N> every() {
  std::array<E, N> cases{};
  for (std::size_t i = 0; i < N; ++i) cases[i] = static_cast<E>(i);
  return cases;
}

template <typename E>
std::string described(E value) {
  return "VelunorShellSupport." + std::string(CaseNames<E>::type) + "." + std::string(ClientNames::name(value));
}

}  // namespace

const std::array<CloseFrameName, 17> allCloseFrameNames = every<CloseFrameName, 17>();

std::size_t detail::positionOf(std::span<const std::string_view> names, std::string_view type, std::string_view text) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  throw ClientNameRefusal(std::string(type), std::string(text));
}

std::string describe(CloseFrameName value) { return described(value); }
std::string describe(LocalFailure value) { return described(value); }
std::string describe(TransportFailure value) { return described(value); }

}  // namespace VelunorShellSupport

#include "VelunorShellSupport/client_names.hpp"

namespace VelunorShellSupport {

const std::array<std::string_view, 10> CaseNames<LocalFailure>::names{
    "configuration",        "notEnrolled",  "credentials",         "signing",      "deviceKeyLocked",
    "deviceKeyUnavailable", "invalidInput", "endpointUnavailable", "invalidState", "backpressure",
};

const std::array<std::string_view, 2> CaseNames<TransportFailure>::names{"unavailable", "timeout"};

namespace {

template <typename E>
std::string described(E value) {
  return "VelunorShellSupport." + std::string(CaseNames<E>::type) + "." + std::string(ClientNames::name(value));
}

}  // namespace

std::size_t detail::positionOf(std::span<const std::string_view> names, std::string_view type, std::string_view text) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return i;
  }
  throw ClientNameRefusal(std::string(type), std::string(text));
}

std::string describe(LocalFailure value) { return described(value); }
std::string describe(TransportFailure value) { return described(value); }

}  // namespace VelunorShellSupport

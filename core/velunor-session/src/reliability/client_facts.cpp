#include "velunor/session/reliability/client_facts.hpp"

#include <algorithm>
#include <charconv>

#include "velunor/protocol/runtime/native_text.hpp"

namespace velunor::session::reliability {

namespace generated = protocol::generated;

namespace {

constexpr std::int64_t kBuildCap = 2147483647;

// A positive build number: an optional sign, then decimal digits only.
std::optional<std::int64_t> build_number(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (negative || value <= 0) return std::nullopt;
  return std::min(value, kBuildCap);
}

}  // namespace

std::optional<generated::ReliabilityVersion> ReliabilityClientFacts::semver_core(std::string_view version) {
  version = version.substr(0, version.find('-'));
  version = version.substr(0, version.find('+'));
  auto checked = generated::ReliabilityVersion::make(protocol::runtime::NativeText::from_text(version));
  if (!checked) return std::nullopt;
  return std::move(*checked);
}

std::optional<generated::ReliabilityChannel> ReliabilityClientFacts::channel_named(std::string_view name) {
  if (name == "production") return generated::ReliabilityChannel::production;
  if (name == "internal") return generated::ReliabilityChannel::internal;
  return std::nullopt;
}

std::optional<ReliabilityClientFacts> ReliabilityClientFacts::of(std::optional<std::string_view> version,
                                                                 std::optional<std::string_view> build,
                                                                 std::optional<std::string_view> channel,
                                                                 std::int64_t os_major) {
  if (!version || !build) return std::nullopt;
  auto core = semver_core(*version);
  if (!core) return std::nullopt;
  const auto number = build_number(*build);
  if (!number) return std::nullopt;
  return ReliabilityClientFacts{
      .client_version = std::move(*core),
      .client_build = *number,
      .os_major = std::clamp<std::int64_t>(os_major, 14, 99),
      .channel = (channel ? channel_named(*channel) : std::nullopt).value_or(generated::ReliabilityChannel::unknown),
  };
}

std::ostream& operator<<(std::ostream& out, const ReliabilityClientFacts& facts) {
  return out << "ReliabilityClientFacts { client_version: " << facts.client_version.text()
             << ", client_build: " << facts.client_build << ", os_major: " << facts.os_major
             << ", channel: " << facts.channel << " }";
}

}  // namespace velunor::session::reliability

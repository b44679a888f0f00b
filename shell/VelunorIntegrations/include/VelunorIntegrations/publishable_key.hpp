#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace VelunorIntegrations {

// The authentication service's publishable key, with the front-end host it
// encodes. Printed as "PublishableKey [REDACTED]" in every form.
class PublishableKey {
 public:
  static constexpr std::size_t maximumLength = 512;  // bytes of UTF-8
  static constexpr std::string_view developmentPrefix = "pk_test_";
  static constexpr std::string_view productionPrefix = "pk_live_";

  // None unless the text is a key of either prefix whose payload is the
  // Base64 of a valid host followed by "$".
  static std::optional<PublishableKey> from(std::string_view text);

  const std::string& text() const noexcept { return text_; }
  // Lower case.
  const std::string& frontendHost() const noexcept { return frontendHost_; }

  std::string description() const { return "PublishableKey [REDACTED]"; }
  friend std::ostream& operator<<(std::ostream& out, const PublishableKey&) {
    return out << "PublishableKey [REDACTED]";
  }
  friend bool operator==(const PublishableKey&, const PublishableKey&) = default;

 private:
  PublishableKey(std::string text, std::string host) : text_(std::move(text)), frontendHost_(std::move(host)) {}

  std::string text_;
  std::string frontendHost_;
};

}  // namespace VelunorIntegrations

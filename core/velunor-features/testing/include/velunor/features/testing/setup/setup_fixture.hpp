#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/testing/fixture/document.hpp"

// Example states of the first-run setup window. The document holds no
// cases: it gives the facts that the fixed case lists use (what the user
// types, the devices on the account, a device limit, a practice result and
// the server preferences' revision).
namespace velunor::features::setup::catalogue {

// One example: its fixed id and the setup window's state.
using SetupCase = std::pair<std::string, generated::SetupScreenState>;

struct SetupFixture {
  std::string address;
  std::string partial_code;
  std::string whole_code;
  generated::ThisDevice this_device;
  generated::ThisDevice this_phone;
  generated::ThisDevice no_chip;
  generated::ThisDevice at_launch;
  // This device's identifier, as the document gave it once it decoded.
  std::u16string device_id;
  std::int64_t device_limit = 0;
  std::uint32_t practice_words = 0;
  std::int64_t practice_seconds = 0;
  std::int64_t context_revision = 0;

  // Refuses the whole document at the first missing member, wrong kind or
  // out-of-range number.
  static features::fixture::Read<SetupFixture> parse(std::string_view text);

  // The desktop list, in its fixed order; refused as a whole when
  // "deviceLimit" cannot be the maximum of a device-limit refusal.
  features::fixture::Read<std::vector<SetupCase>> catalogue() const;
  // The phone list, in its fixed order. It needs nothing the parse has not
  // already checked, so it never refuses.
  std::vector<SetupCase> iphone_catalogue() const;
};

// One device object of the document: "name" a string; "chip" and "system"
// present, a string giving the text and any other value giving none.
features::fixture::Read<generated::ThisDevice> device(const features::fixture::JsonValue& document,
                                                      std::string_view name);

}  // namespace velunor::features::setup::catalogue

#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velunor/features/service/service_status.hpp"

namespace velunor::features::service {

// What a screen's read of its content left unread, and what an update lets
// the person do again, in the screen's own words.
struct StatusWords {
  // "your dictionary", "this month's numbers".
  std::string_view unread;
  std::string_view after_update = "keep dictating";
};

// The sentence a screen shows for the status of its read; none for
// checking and ready. `phone`: the core's copy platform is the phone's,
// which changes the device key's two sentences.
std::optional<std::string> status_sentence(ServiceStatus status, bool phone, StatusWords words);

}  // namespace velunor::features::service

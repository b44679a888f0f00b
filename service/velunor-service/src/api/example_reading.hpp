#pragma once

#include <string_view>

#include "velunor/protocol/json/value.hpp"

namespace velunor::service::api::example_reading {

// The layout an example shows, read line by line from its plain text:
//   - traits: a greeting alone on the first line, a sign-off alone on a
//     line of its own, bullet lines ("- ", "* ", "• "), numbered lines
//     ("1. ", "2) "), and short paragraphs (every paragraph between them at
//     most 300 characters, two at least);
//   - headings: whole lines of at most 40 characters ending in a colon, or
//     starting with "#", in order, each once, at most 12;
//   - lines: the lines under the sign-off (a name, a title, a number), at
//     most 3.
// Every heading and line passes its wire checks; one that would not is left
// out. The result is a TemplateExampleReading's JSON.
protocol::json::JsonValue read(std::string_view text);

}  // namespace velunor::service::api::example_reading

#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "client_test_support.hpp"
#include "velunor/client/testing/dictation_peer.hpp"
#include "velunor/protocol/generated/client_requests.hpp"

namespace velunor::client::testing {

// A session start into a mail field.
inline protocol::generated::SessionStarted started() {
  return decoded<protocol::generated::SessionStarted>(
      R"({"type":"sessionStarted","requestedOperation":"insert","target":{"id":"7d444840-9dc0-81d4-b3fe-0a0c2d4e6f80",)"
      R"("application":{"bundleId":"com.example.mail"},"role":"textField","editable":true,)"
      R"("secureState":"notSecure","capabilities":{"readSelection":true,"readSurroundingText":true,)"
      R"("insertText":true,"replaceSelection":true,"replaceRange":true,"syntheticKeys":true}},)"
      R"("context":{"before":"","selected":"","after":""},"preferenceRevision":1})");
}

}  // namespace velunor::client::testing

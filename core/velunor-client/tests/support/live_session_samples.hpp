#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <ostream>
#include <string>
#include <string_view>

#include "client_test_support.hpp"
#include "velunor/client/ports/identifier_source.hpp"
#include "velunor/protocol/generated/client_requests.hpp"

namespace velunor::client::testing {

// The session id every live session of the tests gets.
inline constexpr std::string_view kLiveSession = "6f1c2b1e-8d3a-4c59-9b7e-2a4d5e6f7a8b";

// A fixed session id and numbered event ids; counts the event ids handed out.
class NumberedIdentifiers final : public ports::IdentifierSource {
 public:
  std::expected<protocol::generated::SessionId, error::ClientError> session_id() const override {
    return decoded<protocol::generated::SessionId>("\"" + std::string(kLiveSession) + "\"");
  }
  std::expected<protocol::generated::EventId, error::ClientError> event_id() const override {
    char text[40];
    std::snprintf(text, sizeof text, "\"00000000-0000-4000-8000-%012d\"", issued_.fetch_add(1) + 1);
    return decoded<protocol::generated::EventId>(text);
  }
  void write_debug(std::ostream& out) const override { out << "NumberedIdentifiers"; }
  int issued() const { return issued_.load(); }

 private:
  mutable std::atomic<int> issued_{0};
};

// The text of a server event with this sequence number and payload.
inline std::string server_event(std::int64_t sequence, std::string_view payload, std::string event_id = "",
                                std::string_view session = kLiveSession, int version = 1) {
  if (event_id.empty()) event_id = "3b241101-e2bb-4255-8caf-" + std::to_string(100000000000 + sequence);
  return R"({"protocolVersion":)" + std::to_string(version) + R"(,"sessionId":")" + std::string(session) +
         R"(","eventId":")" + event_id + R"(","sequence":)" + std::to_string(sequence) + R"(,"payload":)" +
         std::string(payload) + "}";
}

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

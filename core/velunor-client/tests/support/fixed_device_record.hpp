#pragma once

#include <expected>
#include <optional>

#include "velunor/client/credentials/device_credentials.hpp"

namespace velunor::client::testing {

// Reads a fixed answer as the enrolled device's identifier.
class FixedDeviceRecord final : public identity::DeviceRecordReading {
 public:
  using Answer = std::expected<std::optional<protocol::generated::DeviceId>, error::ClientError>;

  explicit FixedDeviceRecord(Answer answer) : answer_(std::move(answer)) {}
  boost::asio::awaitable<Answer> stored_device_id() override { co_return answer_; }

 private:
  Answer answer_;
};

}  // namespace velunor::client::testing

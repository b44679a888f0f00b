#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <string>

#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/error/client_error.hpp"

// What both upload clients ask of the device credentials.
namespace velunor::client::upload_queue {

// The enrolled device's identifier as the queues see it: none without
// credentials; read from the device record when the credentials have a
// reader, else from the key store. Cancelled, Identity and the local
// failures notEnrolled, deviceKeyLocked and deviceKeyUnavailable pass
// unchanged; any other failure becomes Local(signing).
boost::asio::awaitable<std::expected<std::optional<std::string>, error::ClientError>> stored_device(
    const std::optional<credentials::DeviceCredentials>& credentials);

// Lets the credentials tear the device down when the failure says the
// server no longer knows it, and waits for that; returns the failure
// unchanged.
boost::asio::awaitable<error::ClientError> observed(const std::optional<credentials::DeviceCredentials>& credentials,
                                                    error::ClientError failure);

}  // namespace velunor::client::upload_queue

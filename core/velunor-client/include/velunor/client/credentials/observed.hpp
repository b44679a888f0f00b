#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <ostream>
#include <utility>

#include "velunor/client/error/client_error.hpp"
#include "velunor/client/credentials/device_credentials.hpp"

namespace velunor::client::credentials {

// A call's result, unchanged. A failure is first shown to the credentials,
// when there are any, so that one proving the device gone tears them down
// before the caller sees it; what the teardown reports is dropped. The
// credentials are borrowed for the whole call.
template <class T>
boost::asio::awaitable<std::expected<T, error::ClientError>> observed(
    const std::optional<DeviceCredentials>& credentials, std::expected<T, error::ClientError> result) {
  if (result || !credentials) co_return result;
  auto observing = credentials->observe(result.error());
  const auto dropped = co_await std::move(observing);
  static_cast<void>(dropped);
  co_return result;
}

// The call run to its end, its failure shown to the credentials as above.
template <class T>
boost::asio::awaitable<std::expected<T, error::ClientError>> observed(
    const std::optional<DeviceCredentials>& credentials,
    boost::asio::awaitable<std::expected<T, error::ClientError>> call) {
  auto result = co_await std::move(call);
  auto observing = observed(credentials, std::move(result));
  co_return co_await std::move(observing);
}

// The credentials' debug form, or "None".
inline std::ostream& operator<<(std::ostream& out, const std::optional<DeviceCredentials>& credentials) {
  if (!credentials) return out << "None";
  return out << *credentials;
}

}  // namespace velunor::client::credentials

#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <ostream>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/home/model.hpp"
#include "velunor/protocol/generated/usage.hpp"

namespace velunor::features::home {

// Where the home pane's numbers come from: the last summary stored on the
// device, and a fresh one from the service.
class UsageSource {
 public:
  UsageSource() = default;
  UsageSource(const UsageSource&) = delete;
  UsageSource& operator=(const UsageSource&) = delete;
  virtual ~UsageSource() = default;

  // None when nothing is stored or the store cannot be read.
  virtual boost::asio::awaitable<std::optional<CachedUsage>> cached() const = 0;
  virtual boost::asio::awaitable<std::expected<protocol::generated::UsageSummaryResponse, client::error::ClientError>>
  read() const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

}  // namespace velunor::features::home

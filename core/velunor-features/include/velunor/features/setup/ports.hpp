#pragma once

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <expected>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/protocol/generated/preference_values.hpp"

namespace velunor::features::setup {

// The account's nearby-text setting, which the privacy step shows and
// changes. A change names the revision it was made against.
class ContextPreference {
 public:
  using Result = std::expected<settings::readings::ContextReading, client::error::ClientError>;

  ContextPreference() = default;
  ContextPreference(const ContextPreference&) = delete;
  ContextPreference& operator=(const ContextPreference&) = delete;
  virtual ~ContextPreference() = default;

  virtual boost::asio::awaitable<Result> read(bool rediscover) const = 0;
  virtual boost::asio::awaitable<Result> update(bool enabled, std::int64_t revision) const = 0;
};

// The account's profession, which the profession step asks for.
class ProfessionPreference {
 public:
  using Result = std::expected<settings::readings::ProfessionReading, client::error::ClientError>;

  ProfessionPreference() = default;
  ProfessionPreference(const ProfessionPreference&) = delete;
  ProfessionPreference& operator=(const ProfessionPreference&) = delete;
  virtual ~ProfessionPreference() = default;

  virtual boost::asio::awaitable<Result> read() const = 0;
  virtual boost::asio::awaitable<Result> update(protocol::generated::Profession profession,
                                                std::int64_t revision) const = 0;
};

}  // namespace velunor::features::setup

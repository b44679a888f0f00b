#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace velunor::features::ports {

// Port: the e-mail address of the signed-in account, or none.
class AccountEmailSource {
 public:
  virtual ~AccountEmailSource() = default;
  virtual std::string debug_form() const = 0;

  virtual boost::asio::awaitable<std::optional<std::string>> account_email() const = 0;
};

}  // namespace velunor::features::ports

#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/client/control/control_client.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/client/credentials/device_credentials.hpp"
#include "velunor/client/credentials/observed.hpp"
#include "velunor/protocol/generated/template_example.hpp"
#include "velunor/protocol/generated/template_library.hpp"

namespace velunor::client::templates {

// Why a save of the template library did not store it.
class SaveError {
 public:
  // The error that ended the save, or that ended the re-read after a
  // revision conflict (an unknown outcome, Indeterminate, among them).
  struct Failed {
    error::ClientError error;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  // The library on the server had moved on: what it holds now.
  struct Outdated {
    protocol::generated::TemplatesResponse current;
    friend bool operator==(const Outdated&, const Outdated&) = default;
  };

  SaveError(Failed failed) : value_(std::move(failed)) {}
  SaveError(Outdated outdated) : value_(std::move(outdated)) {}

  const std::variant<Failed, Outdated>& value() const noexcept { return value_; }
  template <class Case>
  const Case* as() const noexcept {
    return std::get_if<Case>(&value_);
  }

  friend bool operator==(const SaveError&, const SaveError&) = default;
  // Failed(velunor: local invalidInput), Outdated(TemplatesResponse { .. })
  friend std::ostream& operator<<(std::ostream& out, const SaveError& error);

 private:
  std::variant<Failed, Outdated> value_;
};

// The user's template library on the server: read, saved back under its
// revision, and the server's reading of an example text. Nothing is cached.
// Every failure is shown to the device credentials before it is returned.
class TemplatesClient {
 public:
  template <class T>
  using Result = std::expected<T, error::ClientError>;

  // Without credentials, failures are returned without being shown to
  // anyone.
  explicit TemplatesClient(control::ControlClient control,
                           std::optional<credentials::DeviceCredentials> credentials = std::nullopt);

  boost::asio::awaitable<Result<protocol::generated::TemplatesResponse>> library() const;
  // Stores the library; a revision conflict reads the library again and
  // ends Outdated with it.
  boost::asio::awaitable<std::expected<protocol::generated::TemplatesResponse, SaveError>> save(
      protocol::generated::TemplateLibrary library) const;
  boost::asio::awaitable<Result<protocol::generated::TemplateExampleReading>> read_example(std::string text) const;

  // The result unchanged; a failure is first shown to the credentials.
  template <class T>
  boost::asio::awaitable<Result<T>> observed(Result<T> result) const {
    return credentials::observed(credentials_, std::move(result));
  }

  // TemplatesClient { control: ControlClient { .. }, credentials: None }
  friend std::ostream& operator<<(std::ostream& out, const TemplatesClient& client);

 private:
  control::ControlClient control_;
  std::optional<credentials::DeviceCredentials> credentials_;
};

}  // namespace velunor::client::templates

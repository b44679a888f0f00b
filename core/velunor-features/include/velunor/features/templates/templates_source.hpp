#pragma once

#include <boost/asio/awaitable.hpp>

#include <expected>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/features/templates/templates_input.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::features::templates {

// The templates pane's view of the server. One object shared by every call
// task, so each operation must be safe to run concurrently with the others.
class TemplatesSource {
 public:
  virtual ~TemplatesSource() = default;

  virtual boost::asio::awaitable<Answer<TemplatesResponse>> library() const = 0;
  // Stores the whole library under the revision it carries.
  virtual boost::asio::awaitable<std::expected<TemplatesResponse, SaveFailure>> save(
      wire::TemplateLibrary library) const = 0;
  // The layout the server reads from the user's example text.
  virtual boost::asio::awaitable<Answer<wire::TemplateExampleReading>> read_example(std::string text) const = 0;
  // A fresh id for a new template; none when none can be made.
  virtual std::optional<wire::TemplateId> new_template_id() const = 0;
  // Never fails: what cannot be read is not known yet.
  virtual boost::asio::awaitable<ProfessionSlot> profession() const = 0;

  virtual void write_debug(std::ostream& out) const = 0;
};

// The preferences recorded with the last snapshot the server gave.
class RecordedPreferences {
 public:
  virtual ~RecordedPreferences() = default;
  // None when nothing is recorded or the record cannot be read.
  virtual boost::asio::awaitable<std::optional<wire::Preferences>> recorded() const = 0;
  virtual void write_debug(std::ostream& out) const = 0;
};

inline std::ostream& operator<<(std::ostream& out, const TemplatesSource& source) {
  source.write_debug(out);
  return out;
}

}  // namespace velunor::features::templates

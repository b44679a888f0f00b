#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/settings/engine/calls.hpp"
#include "velunor/features/settings/engine/engine_message.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"

namespace velunor::features::settings::engine {

enum class LocalePhase : std::uint8_t { unknown, loading, loaded, writing, failed };

std::ostream& operator<<(std::ostream& out, LocalePhase phase);

// The state machine of the spelling locale, held by the server: the same
// rules as the account engine, for one value.
struct LocaleEngine {
  using ReadResult = std::expected<readings::LocaleReading, client::error::ClientError>;
  using WriteResult = std::expected<protocol::generated::Preferences, client::error::ClientError>;

  // `supported`: a preferences source exists.
  explicit LocaleEngine(bool supported) : supported(supported) {}

  std::optional<LocaleCall> choose(protocol::generated::Locale locale);
  // A read the settings model starts; it decides when one is due.
  LocaleCall start_read(bool rediscover);
  void read_answered(std::uint64_t generation, ReadResult result);
  std::optional<LocaleCall> write_answered(std::uint64_t generation, WriteResult result);
  std::optional<std::string> message(bool phone) const;

  std::uint64_t generation = 0;
  LocalePhase phase = LocalePhase::unknown;
  // While writing, the requested locale; when failed, the service status.
  std::uint8_t detail = 0;
  std::int64_t revision = 0;
  protocol::generated::Locale locale = protocol::generated::Locale::britishEnglish;
  bool writable = false;
  // None, changed elsewhere, or a status.
  std::optional<EngineMessage> current_message;
  // Shown after the next reading; only changed elsewhere.
  std::optional<EngineMessage> queued_message;
  bool supported = false;

  friend bool operator==(const LocaleEngine&, const LocaleEngine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LocaleEngine& engine);

 private:
  LocaleCall fresh_read(std::optional<EngineMessage> queued);
};

}  // namespace velunor::features::settings::engine

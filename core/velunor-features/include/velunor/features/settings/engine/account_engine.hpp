#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/features/settings/engine/calls.hpp"
#include "velunor/features/settings/engine/engine_message.hpp"
#include "velunor/features/settings/readings/preferences_reading.hpp"
#include "velunor/protocol/generated/preference_intents.hpp"
#include "velunor/protocol/generated/preference_values.hpp"
#include "velunor/protocol/generated/preferences.hpp"
#include "velunor/protocol/runtime/decode_error.hpp"

namespace velunor::features::settings::engine {

// Where the account engine stands. While saving, the last reading stays
// beside the pending request so that a failed write shows it again.
struct EngineState {
  struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
  };
  struct Loaded {
    protocol::generated::Preferences reading;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };
  struct Saving {
    protocol::generated::Preferences reading;
    AccountRequest pending;
    friend bool operator==(const Saving&, const Saving&) = default;
  };
  struct Failed {
    service::ServiceStatus status;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  std::variant<Loading, Loaded, Saving, Failed> value;

  friend bool operator==(const EngineState&, const EngineState&) = default;
  friend std::ostream& operator<<(std::ostream& out, const EngineState& state);
};

// A change of the account's preferences that the settings screen asks for:
// one of three members patched against the reading's revision, or one
// preference intent.
struct AccountChange {
  struct Profession {
    protocol::generated::Profession value;
    friend bool operator==(const Profession&, const Profession&) = default;
  };
  struct ProfessionWordList {
    bool value = false;
    friend bool operator==(const ProfessionWordList&, const ProfessionWordList&) = default;
  };
  struct Context {
    bool value = false;
    friend bool operator==(const Context&, const Context&) = default;
  };

  std::variant<Profession, ProfessionWordList, Context, protocol::generated::PlatformPreferenceIntent> value;

  friend bool operator==(const AccountChange&, const AccountChange&) = default;
};

// The state machine of every server-held preference but the locale: one
// request at a time, each numbered so that a late answer is dropped. It
// performs no I/O and never fails; its requests leave as calls for the
// settings screen to run.
struct AccountEngine {
  using ReadResult = std::expected<readings::PreferencesReading, client::error::ClientError>;
  using WriteResult = std::expected<protocol::generated::Preferences, client::error::ClientError>;
  using Built = std::expected<protocol::generated::PlatformPreferenceIntent, protocol::runtime::DecodeError>;

  // `available`: a preferences source exists; `platform_identities`: its
  // answer, false without one.
  AccountEngine(bool available, bool platform_identities);

  std::optional<AccountCall> perform(AccountChange change);
  std::optional<AccountCall> perform_built(Built built);
  void read_answered(std::uint64_t generation, ReadResult result);
  std::optional<AccountCall> write_answered(std::uint64_t generation, WriteResult result);
  std::optional<AccountCall> try_again();
  // Starts a read unless none can run or one is in flight; a read the user
  // asked for by trying again rediscovers the server's support.
  std::optional<AccountCall> start_read(bool by_try_again);

  std::optional<std::string> message(bool phone) const;
  // The sentence of the controls that need preference intents.
  std::optional<std::string> intent_message(bool phone) const;

  EngineState state;
  std::uint64_t choice_generation = 0;
  std::uint64_t generation = 0;
  std::optional<EngineMessage> queued_message;
  bool try_again_read = false;
  bool available = false;
  bool platform_identities = false;
  bool intents = false;
  bool writable = false;
  bool tones = false;
  // Intents met a protocol violation: none is sent until a try-again read
  // finds the account writable.
  bool unreachable = false;
  bool busy = false;
  std::optional<EngineMessage> current_message;

  friend bool operator==(const AccountEngine&, const AccountEngine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const AccountEngine& engine);

 private:
  std::optional<AccountCall> fresh_read(std::optional<EngineMessage> queued);
  std::optional<AccountCall> send(const protocol::generated::Preferences& reading, AccountRequest request);
  bool loaded_or_saving() const noexcept;
};

}  // namespace velunor::features::settings::engine

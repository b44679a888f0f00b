#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "velunor/client/error/client_error.hpp"
#include "velunor/features/generated/setup_screen.hpp"
#include "velunor/features/settings/readings/field_reading.hpp"
#include "velunor/features/setup/effect.hpp"

namespace velunor::features::setup::profession {

using protocol::generated::Profession;
using ProfessionAnswer = std::expected<settings::readings::ProfessionReading, client::error::ClientError>;

// Whether a failed preference request may work when simply tried again.
bool temporary(const client::error::ClientError& error);
// Whether a conditional change was refused because the stored revision moved.
bool revision_mismatch(const client::error::ClientError& error);

// The page that asks what the user writes. It never holds setup up: a slow
// or failed read, a refused write or a skip moves on without a profession.
class ProfessionStep {
 public:
  explicit ProfessionStep(bool has_port) : has_port_(has_port) {}

  std::optional<generated::ProfessionPage> page() const;
  std::vector<generated::SetupScreenControl> controls() const;

  // Whether the step reads (and is shown); otherwise it is skipped.
  bool start(effect::SetupEffects& out);
  // Each answers whether the step is done.
  bool perform(const generated::SetupProfessionIntent& intent, effect::SetupEffects& out);
  bool read_answered(std::uint64_t generation, const ProfessionAnswer& answer);
  bool write_answered(std::uint64_t generation, Profession value, const ProfessionAnswer& answer,
                      effect::SetupEffects& out);
  bool timed_out(std::uint64_t generation);

  void reset();
  // The account's stored profession, known from elsewhere, or forgotten.
  void know(std::optional<Profession> known) { known_ = known; }

 private:
  enum class Screen : std::uint8_t { reading, choose, inactive };
  enum class ReadKind : std::uint8_t { none, initial, afterConflict, afterUnclear };
  enum class Problem : std::uint8_t { none, unreachable, changedElsewhere };

  std::vector<generated::SetupScreenControl> options() const;

  bool has_port_;
  std::uint64_t generation_ = 0;
  Screen screen_ = Screen::inactive;
  std::optional<std::int64_t> revision_;
  ReadKind read_kind_ = ReadKind::none;
  std::optional<Profession> unclear_value_;
  bool writing_ = false;
  Problem problem_ = Problem::none;
  std::optional<Profession> chosen_;
  std::optional<Profession> known_;
};

}  // namespace velunor::features::setup::profession

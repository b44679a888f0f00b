#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store::deletions {

// The steps of an account's deletion, in the order they are carried out.
enum class Step : std::uint8_t { devicesRevoked, userDataRemoved, accountRemoved };
inline constexpr std::array<Step, 3> kSteps = {Step::devicesRevoked, Step::userDataRemoved, Step::accountRemoved};

// The protocol's name of the step ("devicesRevoked"...).
std::string_view name(Step step) noexcept;

// A user's request to delete their account, and how far it has come: the
// time each step completed. Times are epoch milliseconds.
struct DeletionRequest {
  std::string id;
  // Empty once the account is removed.
  std::string user_id;
  std::int64_t requested_at = 0;
  std::optional<std::int64_t> devices_revoked_at;
  std::optional<std::int64_t> user_data_removed_at;
  std::optional<std::int64_t> completed_at;

  // The steps completed, in order: they complete one after another.
  std::size_t steps_done() const noexcept;
  // The step carried out next, if any is left.
  std::optional<Step> next_step() const noexcept;
  // The protocol's status: "pending" until a step has completed, then
  // "running", then "completed".
  std::string_view status() const noexcept;
};

// The user's request, if they made one.
Stored<std::optional<DeletionRequest>> of_user(Database& db, std::string_view user_id);

// The ended deletion an access token of the removed account may still read
// (by the token's digest), while the token has not expired.
Stored<std::optional<DeletionRequest>> ended_for_reader(Database& db, std::string_view token_hash, std::int64_t now);

// Records the request: false, with nothing written, when the user already
// has one.
Stored<bool> record(Database& db, const DeletionRequest& request);

// The deletions not yet completed, oldest first.
Stored<std::vector<DeletionRequest>> unfinished(Database& db);

// Carries out the request's next step in one transaction and records its
// completion: the devices revoked and their keyboard keys gone; then the
// user's preferences, dictionary, snippets, templates and uploads removed;
// then the account itself with its sessions and devices, the record kept
// without naming it, readable by the account's access tokens that were
// still valid. The step carried out, or none when none was left.
Stored<std::optional<Step>> carry_out_next(Database& db, std::string_view id, std::int64_t now);

// The ended deletion's record and its readers gone: its client has read how
// it ended.
Stored<void> forget(Database& db, std::string_view id);

// Forgets the ended deletions that no token can read any longer; how many.
Stored<std::int64_t> forget_unread(Database& db, std::int64_t now);

}  // namespace velunor::service::store::deletions

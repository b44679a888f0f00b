#pragma once

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <optional>
#include <variant>
#include <vector>

#include "velunor/client/cache/snapshot_cache.hpp"
#include "velunor/client/error/client_error.hpp"
#include "velunor/features/context/hold_key.hpp"
#include "velunor/features/generated/home_and_account.hpp"
#include "velunor/features/ports/navigator.hpp"
#include "velunor/features/service/service_status.hpp"
#include "velunor/protocol/generated/usage.hpp"

namespace velunor::features::home {

using generated::HomeIntent;
using service::ServiceStatus;

// The usage summary as the snapshot cache keeps it, with its storage time.
using CachedUsage = client::cache::CachedSnapshot<protocol::generated::UsageSummaryResponse>;

// What the reducer is told about the world with each input.
struct HomeFacts {
  bool account_link = false;
  bool phone = false;
  // The hold key chosen now in the local preferences.
  std::optional<context::HoldKey> hold_key;
};

// This month's three counts as the service sent them; a count may be absent.
struct HomeCounts {
  std::optional<std::int64_t> words;
  std::optional<std::int64_t> dictation_minutes;
  std::optional<std::int64_t> words_per_minute;
  friend bool operator==(const HomeCounts&, const HomeCounts&) = default;
};

// What the pane shows, each with the status of the last read.
struct HomeShown {
  struct Waiting {
    ServiceStatus status = ServiceStatus::checking;
    friend bool operator==(const Waiting&, const Waiting&) = default;
  };
  struct FirstWeek {
    std::optional<std::int64_t> as_of;
    ServiceStatus status = ServiceStatus::checking;
    std::optional<context::HoldKey> hold_key;
    friend bool operator==(const FirstWeek&, const FirstWeek&) = default;
  };
  struct Unavailable {
    ServiceStatus status = ServiceStatus::checking;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  struct Figures {
    HomeCounts counts;
    std::optional<std::int64_t> as_of;
    ServiceStatus status = ServiceStatus::checking;
    friend bool operator==(const Figures&, const Figures&) = default;
  };

  std::variant<Waiting, FirstWeek, Unavailable, Figures> value;

  ServiceStatus status() const noexcept;
  friend bool operator==(const HomeShown&, const HomeShown&) = default;
};

std::ostream& operator<<(std::ostream& out, const HomeShown& shown);

struct HomeInput {
  // `at`: epoch milliseconds when the shell sent the intent.
  struct Intent {
    std::int64_t at = 0;
    HomeIntent intent = HomeIntent::shown;
  };
  struct Cached {
    std::optional<CachedUsage> snapshot;
    std::uint64_t read = 0;
  };
  // `snapshot`: the cache as read after the fresh read.
  struct Read {
    std::expected<protocol::generated::UsageSummaryResponse, client::error::ClientError> result;
    std::optional<CachedUsage> snapshot;
    std::uint64_t read = 0;
  };
  struct FullAccess {
    bool off = false;
  };

  std::variant<Intent, Cached, Read, FullAccess> value;
};

struct HomeEffect {
  struct ReadUsage {
    std::uint64_t read = 0;
    friend bool operator==(const ReadUsage&, const ReadUsage&) = default;
  };
  struct Navigate {
    ports::ShellDestination destination = ports::ShellDestination::setup;
    friend bool operator==(const Navigate&, const Navigate&) = default;
  };
  struct OpenAccountPage {
    friend bool operator==(const OpenAccountPage&, const OpenAccountPage&) = default;
  };

  std::variant<ReadUsage, Navigate, OpenAccountPage> value;
  friend bool operator==(const HomeEffect&, const HomeEffect&) = default;
};

std::ostream& operator<<(std::ostream& out, const HomeEffect& effect);

// The home pane's model: at most one usage read at a time, each numbered,
// whose two answers (the cache first, then the fresh read) count only while
// that read is in flight.
class HomeModel {
 public:
  // Nothing read yet: checking with a usage source, unsupported without.
  HomeModel(bool has_usage, std::int64_t now);

  std::vector<HomeEffect> reduce(HomeInput input, const HomeFacts& facts);

  // The one intent the pane offers as a control now, if any.
  std::optional<HomeIntent> offered(const HomeFacts& facts) const;

  const HomeShown& shown() const noexcept { return shown_; }
  std::int64_t now() const noexcept { return now_; }
  bool full_access_off() const noexcept { return full_access_off_; }
  std::optional<std::uint64_t> reading() const noexcept { return reading_; }

 private:
  std::vector<HomeEffect> intent(const HomeInput::Intent& intent, const HomeFacts& facts);
  std::vector<HomeEffect> start_read(std::int64_t at, const HomeFacts& facts);
  HomeShown from_cache(const std::optional<CachedUsage>& snapshot, ServiceStatus status) const;

  std::optional<std::uint64_t> reading_;
  HomeShown shown_;
  std::int64_t now_;
  std::uint64_t reads_ = 0;
  bool has_usage_;
  bool full_access_off_ = false;
  std::optional<context::HoldKey> hold_key_;
};

}  // namespace velunor::features::home

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "velunor/service/store/database.hpp"

namespace velunor::service::store {

// The proof nonces seen, kept until their proofs could no longer be
// accepted: a set in memory, and a journal file of fixed size allocated
// when it is made, so that recording a nonce never needs room on a full
// disk and never waits for a database lock or an fsync.
//
// Each nonce is written to the journal before its request is answered, so
// a killed process forgets none (the kernel holds the write); the journal
// is synced once a second, so a power cut or a crash of the system forgets
// at most the last second's nonces. It holds kSlots nonces at once: with
// each kept for up to ten minutes, that is 400 signed requests a second for
// as long as they last, and more in bursts. One device holds at most an
// eighth of them and one account a quarter of what the other accounts'
// nonces leave (a quarter of the journal alone, a fifth each of two at
// their fill, and so on), so that a device sending as fast as it can is
// told to wait (until its own oldest nonce is let go) and however many
// accounts fill their shares the journal keeps room for the others; past
// the whole journal a proof is refused as `full`, told to wait until the
// first slot frees. Each slot says whose nonce it holds, so that what a
// journal held before its service started counts against the same shares
// after; nonces whose account is not known (carried over from the
// database, or read from a journal that did not say) count as one account
// more, which is never refused.
class NonceJournal {
 public:
  static constexpr std::size_t kSlots = std::size_t{1} << 18;
  static constexpr std::size_t kSlotBytes = 48;
  // The parts of the journal a device may hold, and an account of what
  // the other accounts leave.
  static constexpr std::size_t kDeviceShare = 8;
  static constexpr std::size_t kAccountShare = 4;

  enum class Recorded : std::uint8_t {
    // First seen: recorded.
    fresh,
    // Seen before and still kept.
    seen,
    // The device's share is full.
    deviceFull,
    // The account's share is full.
    accountFull,
    // No slot is free.
    full,
    // The journal could not be written.
    failed,
  };

  struct Outcome {
    Recorded recorded = Recorded::fresh;
    // For a full share: when its oldest nonce is let go, from now; for a
    // full journal, when its first slot frees.
    std::int64_t retry_after_ms = 0;
  };

  // Whose proof a nonce is: the account, and the device (none for a proof
  // of a key that is not yet a device's).
  struct Holder {
    std::string_view account;
    std::string_view device;
  };

  // The journal in `file`, made at its full size if it is missing, with
  // the nonces it holds that are kept past `now` (epoch milliseconds).
  static std::expected<std::unique_ptr<NonceJournal>, std::string> open(const std::filesystem::path& file,
                                                                        std::int64_t now, std::size_t slots = kSlots);
  ~NonceJournal();
  NonceJournal(const NonceJournal&) = delete;
  NonceJournal& operator=(const NonceJournal&) = delete;

  // Records `nonce` of `holder`, kept until `keep_until`; from any thread.
  Outcome record(const Holder& holder, std::string_view nonce, std::int64_t now, std::int64_t keep_until);

  // Forgets whose the account's nonces are, in the file and in the
  // shares: they are kept as nonces of no known account, still refused a
  // second time, and nothing in the journal names the account or its
  // devices any more. For an account that is gone. Synced before it returns.
  void forget_account(std::string_view account);

  // Syncs what was written to the disk now.
  void sync();

  struct Impl;

 private:
  explicit NonceJournal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

namespace nonces {

// Moves the nonces an older service kept in the database into the
// journal, each kept until `keep_for` after it was seen.
Stored<void> carry_over(Database& db, NonceJournal& journal, std::int64_t now, std::int64_t keep_for);

}  // namespace nonces

}  // namespace velunor::service::store

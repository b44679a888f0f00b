#include "velunor/service/store/nonces.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fmt/format.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velunor::service::store {
namespace {

// A nonce as the journal keeps it: the first 128 bits of its SHA-256
// digest, which no client can make collide with another's.
struct NonceKey {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  bool operator==(const NonceKey&) const = default;
};

struct NonceKeyHash {
  std::size_t operator()(const NonceKey& key) const noexcept { return key.high ^ (key.low * 0x9e3779b97f4a7c15ULL); }
};

// One slot of the file: the key, the time it is kept until, whose it is
// (its account's and device's tags, zero for none) and a check over them
// all that tells a slot torn by a power cut from a written one.
struct NonceSlot {
  NonceKey key;
  std::int64_t keep_until = 0;
  std::uint64_t account = 0;
  std::uint64_t device = 0;
  std::uint64_t check = 0;
};
static_assert(sizeof(NonceSlot) == NonceJournal::kSlotBytes);

// A slot of a journal written before the slots said whose they were.
struct UnattributedSlot {
  NonceKey key;
  std::int64_t keep_until = 0;
  std::uint64_t check = 0;
};
static_assert(sizeof(UnattributedSlot) == 32);

std::uint64_t nonce_mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Never zero, so that a slot of zeros (never written) fails it.
std::uint64_t slot_check_of(const UnattributedSlot& slot) {
  return nonce_mixed(slot.key.high ^
                     nonce_mixed(slot.key.low ^ nonce_mixed(static_cast<std::uint64_t>(slot.keep_until)))) |
         1;
}

std::uint64_t slot_check_of(const NonceSlot& slot) {
  return nonce_mixed(slot.account ^
                     nonce_mixed(slot.device ^ slot_check_of(UnattributedSlot{slot.key, slot.keep_until}))) |
         1;
}

// An account's or device's tag in the file: the first 64 bits of its
// identifier's SHA-256 digest, never zero (none).
std::uint64_t tag_of(std::string_view id) {
  if (id.empty()) return 0;
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest.data());
  std::uint64_t tag = 0;
  std::memcpy(&tag, digest.data(), 8);
  return tag != 0 ? tag : 1;
}

NonceKey nonce_key_of(std::string_view nonce) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(nonce.data()), nonce.size(), digest.data());
  NonceKey key;
  std::memcpy(&key.high, digest.data(), 8);
  std::memcpy(&key.low, digest.data() + 8, 8);
  return key;
}

std::string journal_failure(std::string_view what, const std::filesystem::path& file) {
  return std::string(what) + " " + file.string() + ": " + std::strerror(errno);
}

// The times one holder's nonces are kept until, soonest first.
using Kept = std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>>;

// How many it let go.
std::size_t let_go(Kept& kept, std::int64_t now) {
  std::size_t gone = 0;
  for (; !kept.empty() && kept.top() <= now; ++gone) kept.pop();
  return gone;
}

constexpr std::string_view kAccountPrefix = "account:";
// The nonces whose account is not known (carried over from the database,
// or recovered from a journal that did not say): counted with the
// accounts', so that the accounts at their fill still leave room for the
// others, but never refused.
constexpr std::string_view kUnattributed = "account:?";

std::string share_of(std::string_view prefix, std::uint64_t tag) { return fmt::format("{}{:016x}", prefix, tag); }

// Reads `bytes` bytes at the start of `fd` into `into`.
bool read_whole(int fd, void* into, std::size_t bytes) {
  std::size_t read = 0;
  while (read < bytes) {
    const auto n = ::pread(fd, static_cast<char*>(into) + read, bytes - read, static_cast<off_t>(read));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    read += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes `bytes` bytes from `from` at `offset` of `fd`.
bool write_at(int fd, const void* from, std::size_t bytes, std::size_t offset) {
  std::size_t written = 0;
  while (written < bytes) {
    const auto n =
        ::pwrite(fd, static_cast<const char*>(from) + written, bytes - written, static_cast<off_t>(offset + written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct NonceJournal::Impl {
  int fd = -1;
  std::size_t size = kSlots;
  std::mutex mutex;
  std::vector<NonceSlot> slots;
  // Where each kept nonce's slot is.
  std::unordered_map<NonceKey, std::size_t, NonceKeyHash> kept;
  std::size_t next = 0;
  // Each device's and account's nonces, by "device:TAG" and "account:TAG"
  // (and the nonces of no known account's).
  std::unordered_map<std::string, Kept> shares;
  // What the accounts' shares hold together.
  std::size_t held_by_accounts = 0;
  // Every kept nonce: when the first slot frees.
  Kept all;
  std::int64_t last_now = 0;
  bool dirty = false;
  bool ending = false;
  std::condition_variable wake;
  std::thread syncer;

  ~Impl() {
    {
      std::lock_guard lock(mutex);
      ending = true;
    }
    wake.notify_all();
    if (syncer.joinable()) syncer.join();
    if (fd >= 0) {
      ::fdatasync(fd);
      ::close(fd);
    }
  }

  void sync_loop() {
    std::unique_lock lock(mutex);
    while (!ending) {
      wake.wait_for(lock, std::chrono::seconds(1));
      // The shares of holders that send no more are let go here.
      for (auto share = shares.begin(); share != shares.end();) {
        let_go_of(share->first, share->second, last_now);
        share = share->second.empty() ? shares.erase(share) : std::next(share);
      }
      let_go(all, last_now);
      if (!dirty) continue;
      dirty = false;
      lock.unlock();
      ::fdatasync(fd);
      lock.lock();
    }
  }

  void let_go_of(std::string_view name, Kept& kept, std::int64_t now) {
    const auto gone = let_go(kept, now);
    if (name.starts_with(kAccountPrefix)) held_by_accounts -= gone;
  }

  bool write_slot(std::size_t index) {
    if (!write_at(fd, &slots[index], kSlotBytes, index * kSlotBytes)) return false;
    dirty = true;
    return true;
  }

  // Counts a kept nonce against its account's and its device's shares.
  void hold(const NonceSlot& slot) {
    all.push(slot.keep_until);
    shares[slot.account != 0 ? share_of(kAccountPrefix, slot.account) : std::string(kUnattributed)].push(
        slot.keep_until);
    ++held_by_accounts;
    if (slot.device != 0) shares[share_of("device:", slot.device)].push(slot.keep_until);
  }
};

std::expected<std::unique_ptr<NonceJournal>, std::string> NonceJournal::open(const std::filesystem::path& file,
                                                                             std::int64_t now, std::size_t slots) {
  auto impl = std::make_unique<Impl>();
  impl->size = slots;
  impl->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (impl->fd < 0) return std::unexpected(journal_failure("cannot open the proof journal", file));
  const auto file_bytes = slots * kSlotBytes;
  struct stat status {};
  if (::fstat(impl->fd, &status) != 0) return std::unexpected(journal_failure("cannot read the proof journal", file));
  impl->slots.resize(slots);
  const auto found_bytes = static_cast<std::size_t>(status.st_size);
  if (found_bytes == file_bytes) {
    if (!read_whole(impl->fd, impl->slots.data(), file_bytes)) {
      return std::unexpected(journal_failure("cannot read the proof journal", file));
    }
  } else {
    // A journal of slots that do not say whose they are is read as such
    // (its nonces are still refused a second time) and written anew.
    bool carried = false;
    if (found_bytes == slots * sizeof(UnattributedSlot)) {
      std::vector<UnattributedSlot> unattributed(slots);
      if (!read_whole(impl->fd, unattributed.data(), found_bytes)) {
        return std::unexpected(journal_failure("cannot read the proof journal", file));
      }
      for (std::size_t i = 0; i < slots; ++i) {
        const auto& old = unattributed[i];
        if (old.check != slot_check_of(old)) continue;
        auto& slot = impl->slots[i];
        slot.key = old.key;
        slot.keep_until = old.keep_until;
        slot.check = slot_check_of(slot);
        carried = true;
      }
    }
    // Allocated whole now, so that recording never needs room later; written
    // beside the old one and renamed over it, so that a crash meanwhile
    // leaves one or the other.
    const auto made = std::filesystem::path(file.string() + ".new");
    const int fd = ::open(made.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(journal_failure("cannot make the proof journal", made));
    if ((errno = ::posix_fallocate(fd, 0, static_cast<off_t>(file_bytes))) != 0) {
      ::close(fd);
      return std::unexpected(journal_failure("no room for the proof journal", made));
    }
    if ((carried && !write_at(fd, impl->slots.data(), file_bytes, 0)) || ::fsync(fd) != 0 ||
        ::rename(made.c_str(), file.c_str()) != 0) {
      ::close(fd);
      return std::unexpected(journal_failure("cannot write the proof journal", file));
    }
    ::close(impl->fd);
    impl->fd = fd;
    if (const int folder = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
      ::fsync(folder);
      ::close(folder);
    }
  }
  std::int64_t latest = 0;
  for (std::size_t i = 0; i < slots; ++i) {
    auto& slot = impl->slots[i];
    if (slot.check != slot_check_of(slot) || slot.keep_until <= now) {
      slot = NonceSlot{};
      continue;
    }
    impl->kept[slot.key] = i;
    // Whose it was holds after a restart as before it.
    impl->hold(slot);
    if (slot.keep_until >= latest) {
      latest = slot.keep_until;
      impl->next = (i + 1) % slots;
    }
  }
  impl->last_now = now;
  Impl* raw = impl.get();
  impl->syncer = std::thread([raw] { raw->sync_loop(); });
  return std::unique_ptr<NonceJournal>(new NonceJournal(std::move(impl)));
}

NonceJournal::NonceJournal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NonceJournal::~NonceJournal() = default;

NonceJournal::Outcome NonceJournal::record(const Holder& holder, std::string_view nonce, std::int64_t now,
                                           std::int64_t keep_until) {
  const NonceKey key = nonce_key_of(nonce);
  std::lock_guard lock(impl_->mutex);
  impl_->last_now = now;
  if (auto found = impl_->kept.find(key); found != impl_->kept.end()) {
    if (impl_->slots[found->second].keep_until > now) return {Recorded::seen};
  }
  struct ShareOf {
    std::string name;
    std::size_t most;
    Recorded when_full;
  };
  const std::uint64_t account = tag_of(holder.account);
  const std::uint64_t device = tag_of(holder.device);
  std::vector<ShareOf> held;
  if (device != 0) held.push_back({share_of("device:", device), impl_->size / kDeviceShare, Recorded::deviceFull});
  if (account != 0) {
    held.push_back({share_of(kAccountPrefix, account), impl_->size / kAccountShare, Recorded::accountFull});
  }
  for (const auto& share : held) {
    const auto found = impl_->shares.find(share.name);
    if (found == impl_->shares.end()) continue;
    impl_->let_go_of(share.name, found->second, now);
    const auto own = found->second.size();
    // An account holds at most its part of what the other accounts leave,
    // so that however many accounts fill their shares, room is left for
    // the accounts that hold none: n accounts at their fill hold n/(n+3)
    // of the journal together.
    const std::size_t most = share.when_full == Recorded::accountFull
                                 ? (impl_->size - (impl_->held_by_accounts - own)) / kAccountShare
                                 : share.most;
    if (own >= std::max<std::size_t>(1, most)) {
      return {share.when_full, std::max<std::int64_t>(1, found->second.top() - now)};
    }
  }
  // The next free slot after the last one written: slots are let go in
  // about the order they were taken, so the search is short unless the
  // journal is nearly full.
  for (std::size_t probe = 0; probe < impl_->size; ++probe) {
    const std::size_t index = (impl_->next + probe) % impl_->size;
    auto& slot = impl_->slots[index];
    if (slot.check != 0 && slot.keep_until > now) continue;
    if (slot.check != 0) {
      if (auto old = impl_->kept.find(slot.key); old != impl_->kept.end() && old->second == index) {
        impl_->kept.erase(old);
      }
    }
    slot = NonceSlot{key, keep_until, account, device, 0};
    slot.check = slot_check_of(slot);
    if (!impl_->write_slot(index)) {
      slot = NonceSlot{};
      return {Recorded::failed};
    }
    impl_->kept[key] = index;
    impl_->next = (index + 1) % impl_->size;
    impl_->hold(slot);
    return {Recorded::fresh};
  }
  // Every slot is kept: the first frees when its nonce is let go.
  let_go(impl_->all, now);
  const std::int64_t first_free = impl_->all.empty() ? now + 1 : impl_->all.top();
  return {Recorded::full, std::max<std::int64_t>(1, first_free - now)};
}

void NonceJournal::forget_account(std::string_view account) {
  const std::uint64_t tag = tag_of(account);
  if (tag == 0) return;
  std::lock_guard lock(impl_->mutex);
  for (std::size_t index = 0; index < impl_->size; ++index) {
    auto& slot = impl_->slots[index];
    if (slot.check == 0 || slot.account != tag) continue;
    if (slot.device != 0) impl_->shares.erase(share_of("device:", slot.device));
    slot.account = 0;
    slot.device = 0;
    slot.check = slot_check_of(slot);
    // A slot it could not write keeps its old bytes until it is taken again.
    (void)impl_->write_slot(index);
  }
  // Its nonces count from now on as those of no known account: as many
  // held by the accounts as before.
  if (auto share = impl_->shares.find(share_of(kAccountPrefix, tag)); share != impl_->shares.end()) {
    Kept kept = std::move(share->second);
    impl_->shares.erase(share);
    auto& unattributed = impl_->shares[std::string(kUnattributed)];
    for (; !kept.empty(); kept.pop()) unattributed.push(kept.top());
  }
  ::fdatasync(impl_->fd);
  impl_->dirty = false;
}

void NonceJournal::sync() {
  std::lock_guard lock(impl_->mutex);
  ::fdatasync(impl_->fd);
  impl_->dirty = false;
}

namespace nonces {

Stored<void> carry_over(Database& db, NonceJournal& journal, std::int64_t now, std::int64_t keep_for) {
  bool any = false;
  {
    auto rows = db.query("SELECT nonce, seen_at FROM proof_nonces");
    while (true) {
      auto row = rows.step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      any = true;
      const auto recorded = journal.record({}, rows.text(0), now, rows.integer(1) + keep_for).recorded;
      if (recorded == NonceJournal::Recorded::failed) {
        return std::unexpected(StoreError{StoreError::Kind::failed, "the proof journal cannot be written"});
      }
    }
  }
  if (!any) return {};
  journal.sync();
  return db.transaction<void>([&] { return db.query("DELETE FROM proof_nonces").run(); });
}

}  // namespace nonces

}  // namespace velunor::service::store

#include "velunor/service/store/nonces.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

// One slot of the file: the key, the time it is kept until, and a check
// over both that tells a slot torn by a power cut from a written one.
struct NonceSlot {
  NonceKey key;
  std::int64_t keep_until = 0;
  std::uint64_t check = 0;
};
static_assert(sizeof(NonceSlot) == NonceJournal::kSlotBytes);

std::uint64_t nonce_mixed(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

std::uint64_t slot_check_of(const NonceSlot& slot) {
  // Never zero, so that a slot of zeros (never written) fails it.
  return nonce_mixed(slot.key.high ^
                     nonce_mixed(slot.key.low ^ nonce_mixed(static_cast<std::uint64_t>(slot.keep_until)))) |
         1;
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

}  // namespace

struct NonceJournal::Impl {
  int fd = -1;
  std::size_t size = kSlots;
  std::mutex mutex;
  std::vector<NonceSlot> slots;
  // Where each kept nonce's slot is.
  std::unordered_map<NonceKey, std::size_t, NonceKeyHash> kept;
  std::size_t next = 0;
  // Each device's and account's nonces, by "device:ID" and "account:ID".
  std::unordered_map<std::string, Kept> shares;
  // What the accounts' shares hold together.
  std::size_t held_by_accounts = 0;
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
    const auto* bytes = reinterpret_cast<const char*>(&slots[index]);
    const auto offset = static_cast<off_t>(index * kSlotBytes);
    std::size_t written = 0;
    while (written < kSlotBytes) {
      const auto n = ::pwrite(fd, bytes + written, kSlotBytes - written, offset + static_cast<off_t>(written));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      written += static_cast<std::size_t>(n);
    }
    dirty = true;
    return true;
  }
};

std::expected<std::unique_ptr<NonceJournal>, std::string> NonceJournal::open(const std::filesystem::path& file,
                                                                             std::int64_t now, std::size_t slots) {
  auto impl = std::make_unique<Impl>();
  impl->size = slots;
  impl->fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (impl->fd < 0) return std::unexpected(journal_failure("cannot open the proof journal", file));
  const auto file_bytes = static_cast<off_t>(slots * kSlotBytes);
  struct stat status {};
  if (::fstat(impl->fd, &status) != 0) return std::unexpected(journal_failure("cannot read the proof journal", file));
  if (status.st_size != file_bytes) {
    // Allocated whole now, so that recording never needs room later.
    if (::ftruncate(impl->fd, 0) != 0 || (errno = ::posix_fallocate(impl->fd, 0, file_bytes)) != 0) {
      return std::unexpected(journal_failure("no room for the proof journal", file));
    }
    if (::fsync(impl->fd) != 0) return std::unexpected(journal_failure("cannot write the proof journal", file));
  }
  impl->slots.resize(slots);
  std::size_t read = 0;
  auto* bytes = reinterpret_cast<char*>(impl->slots.data());
  while (read < static_cast<std::size_t>(file_bytes)) {
    const auto n =
        ::pread(impl->fd, bytes + read, static_cast<std::size_t>(file_bytes) - read, static_cast<off_t>(read));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(journal_failure("cannot read the proof journal", file));
    read += static_cast<std::size_t>(n);
  }
  std::int64_t latest = 0;
  for (std::size_t i = 0; i < slots; ++i) {
    auto& slot = impl->slots[i];
    if (slot.check != slot_check_of(slot) || slot.keep_until <= now) {
      slot = NonceSlot{};
      continue;
    }
    impl->kept[slot.key] = i;
    if (slot.keep_until >= latest) {
      latest = slot.keep_until;
      impl->next = (i + 1) % slots;
    }
  }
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
  std::vector<ShareOf> held;
  if (!holder.device.empty()) {
    held.push_back({"device:" + std::string(holder.device), impl_->size / kDeviceShare, Recorded::deviceFull});
  }
  if (!holder.account.empty()) {
    held.push_back({"account:" + std::string(holder.account), impl_->size / kAccountShare, Recorded::accountFull});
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
    slot.key = key;
    slot.keep_until = keep_until;
    slot.check = slot_check_of(slot);
    if (!impl_->write_slot(index)) {
      slot = NonceSlot{};
      return {Recorded::failed};
    }
    impl_->kept[key] = index;
    impl_->next = (index + 1) % impl_->size;
    for (const auto& share : held) impl_->shares[share.name].push(keep_until);
    if (!holder.account.empty()) ++impl_->held_by_accounts;
    return {Recorded::fresh};
  }
  return {Recorded::full};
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

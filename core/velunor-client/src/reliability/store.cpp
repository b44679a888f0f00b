#include "velunor/client/reliability/store.hpp"

#include <cerrno>

namespace velunor::client::reliability::store {

namespace {

ReliabilityQueueRead read_held(const std::optional<std::string>& held, std::size_t limit) {
  if (!held) return ReliabilityQueueAbsent{};
  if (held->size() > limit) return ReliabilityQueueUnusable{};
  return ReliabilityQueueFound{*held};
}

void hold(std::optional<std::string>& held, std::optional<std::string_view> bytes) {
  if (bytes) {
    held = std::string(*bytes);
  } else {
    held.reset();
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, ReliabilityQueueStorageCause cause) {
  switch (cause) {
    case ReliabilityQueueStorageCause::LockHeld:
      return out << "LockHeld";
    case ReliabilityQueueStorageCause::PermissionDenied:
      return out << "PermissionDenied";
    case ReliabilityQueueStorageCause::NoSpace:
      return out << "NoSpace";
    case ReliabilityQueueStorageCause::Io:
      return out << "Io";
    case ReliabilityQueueStorageCause::Unknown:
      return out << "Unknown";
  }
  return out << "ReliabilityQueueStorageCause(" << static_cast<int>(cause) << ")";
}

ReliabilityQueueStorageCause classify(std::error_code error) noexcept {
  if (error.category() != std::generic_category() && error.category() != std::system_category()) {
    return ReliabilityQueueStorageCause::Unknown;
  }
  switch (error.value()) {
    case EIO:
      return ReliabilityQueueStorageCause::Io;
    case EACCES:
    case EPERM:
      return ReliabilityQueueStorageCause::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
      return ReliabilityQueueStorageCause::NoSpace;
    default:
      return ReliabilityQueueStorageCause::Unknown;
  }
}

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueStorageDiagnostic& diagnostic) {
  return out << "ReliabilityQueueStorageDiagnostic { cause: " << diagnostic.cause
             << ", operation: " << diagnostic.operation << " }";
}

std::ostream& operator<<(std::ostream& out, const ReliabilityQueueRead& read) {
  struct Writer {
    std::ostream& out;
    void operator()(const ReliabilityQueueFound& found) const { out << "Found(" << found.bytes.size() << " bytes)"; }
    void operator()(const ReliabilityQueueAbsent&) const { out << "Absent"; }
    void operator()(const ReliabilityQueueUnusable&) const { out << "Unusable"; }
    void operator()(const ReliabilityQueueUnavailable&) const { out << "Unavailable"; }
  };
  std::visit(Writer{out}, read);
  return out;
}

std::ostream& operator<<(std::ostream& out, ReliabilityQueueWrite write) {
  return out << (write == ReliabilityQueueWrite::Done ? "Done" : "Failed");
}

ReliabilityQueuePrepared MemoryReliabilityQueueStore::prepare() { return {false, true}; }

ReliabilityQueueRead MemoryReliabilityQueueStore::load_queue(std::size_t limit) {
  const std::lock_guard lock(mutex_);
  return read_held(queue_, limit);
}

ReliabilityQueueWrite MemoryReliabilityQueueStore::save_queue(std::optional<std::string_view> bytes) {
  const std::lock_guard lock(mutex_);
  hold(queue_, bytes);
  return ReliabilityQueueWrite::Done;
}

ReliabilityQueueRead MemoryReliabilityQueueStore::load_marker(std::size_t limit) {
  const std::lock_guard lock(mutex_);
  return read_held(marker_, limit);
}

ReliabilityQueueWrite MemoryReliabilityQueueStore::save_marker(std::optional<std::string_view> bytes) {
  const std::lock_guard lock(mutex_);
  hold(marker_, bytes);
  return ReliabilityQueueWrite::Done;
}

ReliabilityQueueWrite MemoryReliabilityQueueStore::erase() {
  const std::lock_guard lock(mutex_);
  queue_.reset();
  marker_.reset();
  return ReliabilityQueueWrite::Done;
}

bool MemoryReliabilityQueueStore::has_storage_diagnostic() { return false; }

ReliabilityQueueWrite MemoryReliabilityQueueStore::save_queue_reporting(std::optional<std::string_view> bytes, bool) {
  return save_queue(bytes);
}

std::optional<protocol::generated::ReliabilityStorageDiagnostic>
MemoryReliabilityQueueStore::drain_storage_diagnostic() {
  return std::nullopt;
}

void MemoryReliabilityQueueStore::clear_storage_diagnostic() {}

void MemoryReliabilityQueueStore::write_debug(std::ostream& out) const { out << "MemoryReliabilityQueueStore"; }

}  // namespace velunor::client::reliability::store

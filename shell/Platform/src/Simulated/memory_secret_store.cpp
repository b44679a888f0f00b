#include "VelunorPlatform/Simulated/memory_secret_store.hpp"

#include <algorithm>
#include <cstdio>

namespace VelunorPlatform::Simulated {

namespace {

using VelunorShellSupport::FoundSecret;
using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretAddress;
using VelunorShellSupport::SecretQuery;
using VelunorShellSupport::SecretStoreError;
using Kind = SecretStoreError::Kind;

// An absent service or account matches any; the flags match exactly.
bool matches(const SecretAddress& asked, const SecretAddress& held) {
  return (!asked.service || asked.service == held.service) && (!asked.account || asked.account == held.account) &&
         asked.shared == held.shared && asked.protectedStore == held.protectedStore;
}

SecretStoreError none() { return {Kind::notFound, "no such secret"}; }

}  // namespace

std::optional<SecretStoreError> MemorySecretStore::enter(std::string kind, SecretQuery query, MayAsk ask) {
  calls_.push_back({kind, std::move(query), ask});
  if (!reachable_) return SecretStoreError{Kind::unavailable, "no keyring answers"};
  const auto failure = failures_.find(kind);
  if (failure == failures_.end()) return std::nullopt;
  auto error = std::move(failure->second);
  failures_.erase(failure);
  return error;
}

std::vector<std::size_t> MemorySecretStore::matching(const SecretQuery& query) const {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < secrets_.size(); ++i) {
    const auto& secret = secrets_[i];
    if (!matches(query.address, secret.address)) continue;
    if (query.references && std::ranges::find(*query.references, secret.reference) == query.references->end()) continue;
    found.push_back(i);
  }
  return found;
}

std::string MemorySecretStore::keep(SecretAddress address, std::span<const std::uint8_t> bytes, std::string label) {
  // Fixed width, so that references sort in the order kept.
  char reference[32];
  std::snprintf(reference, sizeof reference, "secret-%06zu", ++references_);
  secrets_.push_back({std::move(address), std::move(label), {bytes.begin(), bytes.end()}, reference});
  return reference;
}

bool MemorySecretStore::reachable() {
  std::lock_guard lock(mutex_);
  return reachable_;
}

std::expected<std::vector<FoundSecret>, SecretStoreError> MemorySecretStore::find(const SecretQuery& query,
                                                                                  std::size_t most, bool read,
                                                                                  MayAsk ask) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("find", query, ask)) return std::unexpected(std::move(*failure));
  if (nextFind_) {
    auto answer = std::move(*nextFind_);
    nextFind_.reset();
    return answer;
  }
  auto found = matching(query);
  if (found.empty()) return std::unexpected(none());
  if (found.size() > most) found.resize(most);
  std::vector<FoundSecret> answer;
  for (const auto index : found) {
    const auto& secret = secrets_[index];
    answer.push_back(
        {secret.reference, read ? std::optional(VelunorShellSupport::SecretBytes(secret.bytes)) : std::nullopt});
  }
  return answer;
}

std::expected<void, SecretStoreError> MemorySecretStore::store(const SecretAddress& address, std::string_view label,
                                                               std::span<const std::uint8_t> secret, MayAsk ask) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("store", {address, std::nullopt}, ask)) return std::unexpected(std::move(*failure));
  if (std::ranges::any_of(secrets_, [&](const Secret& held) { return held.address == address; }))
    return std::unexpected(SecretStoreError{Kind::duplicate, "a secret is at that address"});
  keep(address, secret, std::string(label));
  return {};
}

std::expected<void, SecretStoreError> MemorySecretStore::replace(const SecretQuery& query,
                                                                 std::optional<std::span<const std::uint8_t>> secret,
                                                                 std::optional<std::string_view> label, MayAsk ask) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("replace", query, ask)) return std::unexpected(std::move(*failure));
  const auto found = matching(query);
  if (found.empty()) return std::unexpected(none());
  for (const auto index : found) {
    if (secret) secrets_[index].bytes.assign(secret->begin(), secret->end());
    if (label) secrets_[index].label = *label;
  }
  return {};
}

std::expected<void, SecretStoreError> MemorySecretStore::erase(const SecretQuery& query, MayAsk ask) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("erase", query, ask)) return std::unexpected(std::move(*failure));
  const auto found = matching(query);
  if (found.empty()) return std::unexpected(none());
  for (auto index = found.rbegin(); index != found.rend(); ++index)
    secrets_.erase(secrets_.begin() + static_cast<std::ptrdiff_t>(*index));
  return {};
}

void MemorySecretStore::setReachable(bool reachable) {
  std::lock_guard lock(mutex_);
  reachable_ = reachable;
}

void MemorySecretStore::failNext(const std::string& call, SecretStoreError error) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(call, std::move(error));
}

void MemorySecretStore::answerNextFind(std::vector<FoundSecret> answer) {
  std::lock_guard lock(mutex_);
  nextFind_ = std::move(answer);
}

std::string MemorySecretStore::plant(SecretAddress address, std::span<const std::uint8_t> bytes, std::string label) {
  std::lock_guard lock(mutex_);
  return keep(std::move(address), bytes, std::move(label));
}

std::vector<MemorySecretStore::Secret> MemorySecretStore::secrets() const {
  std::lock_guard lock(mutex_);
  return secrets_;
}

std::vector<MemorySecretStore::Call> MemorySecretStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace VelunorPlatform::Simulated

#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorShellSupport/secret_store.hpp"

namespace VelunorPlatform::Simulated {

// The person's keyring in memory: secrets at their addresses, each with
// its label and a reference that sorts in the order the secrets were
// stored. A second secret at one address is refused, unless a test plants
// it. Any thread.
class MemorySecretStore final : public VelunorShellSupport::SecretStore {
 public:
  struct Secret {
    VelunorShellSupport::SecretAddress address;
    std::string label;
    std::vector<std::uint8_t> bytes;
    std::string reference;
  };
  // A call made: its kind ("find", "store", "replace", "erase"), the
  // secrets it named (a store's address, without references) and whether
  // it might ask the person.
  struct Call {
    std::string kind;
    VelunorShellSupport::SecretQuery query;
    VelunorShellSupport::MayAsk ask = VelunorShellSupport::MayAsk::no;
  };

  bool reachable() override;
  std::expected<std::vector<VelunorShellSupport::FoundSecret>, VelunorShellSupport::SecretStoreError> find(
      const VelunorShellSupport::SecretQuery& query, std::size_t most, bool read,
      VelunorShellSupport::MayAsk ask) override;
  std::expected<void, VelunorShellSupport::SecretStoreError> store(const VelunorShellSupport::SecretAddress& address,
                                                                   std::string_view label,
                                                                   std::span<const std::uint8_t> secret,
                                                                   VelunorShellSupport::MayAsk ask) override;
  std::expected<void, VelunorShellSupport::SecretStoreError> replace(
      const VelunorShellSupport::SecretQuery& query, std::optional<std::span<const std::uint8_t>> secret,
      std::optional<std::string_view> label, VelunorShellSupport::MayAsk ask) override;
  std::expected<void, VelunorShellSupport::SecretStoreError> erase(const VelunorShellSupport::SecretQuery& query,
                                                                   VelunorShellSupport::MayAsk ask) override;

  // Injections. Whether the keyring answers at all; the next call of the
  // kind fails with the error and changes nothing; the next find answers
  // these secrets, whatever is kept.
  void setReachable(bool reachable);
  void failNext(const std::string& call, VelunorShellSupport::SecretStoreError error);
  void answerNextFind(std::vector<VelunorShellSupport::FoundSecret> answer);
  // A secret kept as it is, even when one is at its address; answers its
  // reference.
  std::string plant(VelunorShellSupport::SecretAddress address, std::span<const std::uint8_t> bytes,
                    std::string label = "");

  // The secrets kept, in the order they were stored, and the calls made.
  std::vector<Secret> secrets() const;
  std::vector<Call> calls() const;

 private:
  std::optional<VelunorShellSupport::SecretStoreError> enter(std::string kind, VelunorShellSupport::SecretQuery query,
                                                             VelunorShellSupport::MayAsk ask);
  std::vector<std::size_t> matching(const VelunorShellSupport::SecretQuery& query) const;
  std::string keep(VelunorShellSupport::SecretAddress address, std::span<const std::uint8_t> bytes, std::string label);

  mutable std::mutex mutex_;
  bool reachable_ = true;
  std::vector<Secret> secrets_;
  std::map<std::string, VelunorShellSupport::SecretStoreError> failures_;
  std::optional<std::vector<VelunorShellSupport::FoundSecret>> nextFind_;
  std::vector<Call> calls_;
  std::size_t references_ = 0;
};

}  // namespace VelunorPlatform::Simulated

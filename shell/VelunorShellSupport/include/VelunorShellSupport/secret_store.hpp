#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelunorShellSupport/secret_bytes.hpp"

namespace VelunorShellSupport {

// Why a secret store did not do what it was asked. The store's own words
// (a D-Bus error's message) are kept for the log; the kind alone decides
// what the caller does.
struct SecretStoreError {
  enum class Kind {
    // No secret matches.
    notFound,
    // A secret is at that address already.
    duplicate,
    // The store is locked, and the call was not allowed to ask the person.
    locked,
    // The person dismissed the store's unlock dialog.
    refused,
    // No store answers: none runs, it has no default collection, or it did
    // not answer within the time limit.
    unavailable,
    // The store answered with another error.
    failed,
  };

  Kind kind = Kind::failed;
  std::string message;
};

// Where a secret is kept: the service and account it is for, and two flags
// that set it apart from the secrets without them (one kept on each of the
// person's computers, one kept by the application's protected store). In a
// query an absent service or account matches any; the flags always match
// exactly, so a secret with a flag is seen only by a query that names it.
struct SecretAddress {
  std::optional<std::string> service;
  std::optional<std::string> account;
  bool shared = false;
  bool protectedStore = false;

  friend bool operator==(const SecretAddress&, const SecretAddress&) = default;
};

// The secrets a call is about: those at the address, narrowed to these
// references when there are any.
struct SecretQuery {
  SecretAddress address;
  std::optional<std::vector<std::string>> references;

  friend bool operator==(const SecretQuery&, const SecretQuery&) = default;
};

// A secret found, by its reference (stable while it exists), with its bytes
// when they were asked for.
struct FoundSecret {
  std::string reference;
  std::optional<SecretBytes> secret;
};

// Whether a call may wait for the person: with `yes` a locked store first
// shows its own unlock dialog and waits for the answer, however long it
// takes; with `no` a locked store answers `locked` at once. Only a call made
// for the person's own action (a sign-in) asks.
enum class MayAsk : bool { no, yes };

// The person's secrets: find, store, change and erase a secret by its
// address. Each call is bounded by the store's time limit (but for the
// person's answer to an unlock dialog), is synchronous and may come from any
// thread.
class SecretStore {
 public:
  virtual ~SecretStore() = default;

  // Whether a store answers, locked or not.
  virtual bool reachable() = 0;
  // The matching secrets in the order of their references, at most `most`
  // of them, each with its bytes when `read`; `notFound` when none matches.
  virtual std::expected<std::vector<FoundSecret>, SecretStoreError> find(const SecretQuery& query, std::size_t most,
                                                                         bool read, MayAsk ask) = 0;
  // A new secret at the address, under the label a person browsing the
  // store sees; `duplicate` when a secret is at that very address.
  virtual std::expected<void, SecretStoreError> store(const SecretAddress& address, std::string_view label,
                                                      std::span<const std::uint8_t> secret, MayAsk ask) = 0;
  // Gives every matching secret these bytes, this label or both;
  // `notFound` when none matches.
  virtual std::expected<void, SecretStoreError> replace(const SecretQuery& query,
                                                        std::optional<std::span<const std::uint8_t>> secret,
                                                        std::optional<std::string_view> label, MayAsk ask) = 0;
  // Erases every matching secret; `notFound` when none matches.
  virtual std::expected<void, SecretStoreError> erase(const SecretQuery& query, MayAsk ask) = 0;
};

}  // namespace VelunorShellSupport

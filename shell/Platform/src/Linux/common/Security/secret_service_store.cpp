#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"

#include <algorithm>

#include "common/Security/secret_service.hpp"

namespace VelunorPlatform::Linux {

namespace {

using secret_service::Attributes;
using secret_service::Error;
using secret_service::Operation;
using VelunorShellSupport::FoundSecret;
using VelunorShellSupport::MayAsk;
using VelunorShellSupport::SecretAddress;
using VelunorShellSupport::SecretQuery;

// The attributes a query or a new item names: the address's texts that it
// has, and both flags always, so that an item with a flag is seen only by a
// query that asks for it.
Attributes attributesOf(const SecretAddress& address) {
  Attributes attributes{{secret_service::kindAttribute, secret_service::passwordKind}};
  if (address.service) attributes.emplace(secret_service::serviceAttribute, *address.service);
  if (address.account) attributes.emplace(secret_service::accountAttribute, *address.account);
  attributes.emplace(secret_service::sharedAttribute, address.shared ? "1" : "0");
  attributes.emplace(secret_service::protectedAttribute, address.protectedStore ? "1" : "0");
  return attributes;
}

// A call that may ask the person first has a locked default collection
// unlocked by them, in an operation of its own (the unlock may take longer
// than any one operation's limit); every other call answers a locked
// collection at once.
std::expected<void, Error> unlockedIfAsked(MayAsk ask) {
  if (ask == MayAsk::no) return {};
  Operation unlocking;
  return unlocking.unlockWithPrompt();
}

// The items matching the query, narrowed to its references when it has
// them, in the order of their references.
std::expected<std::vector<secret_service::Ref<SecretItem>>, Error> matching(Operation& operation,
                                                                            const SecretQuery& query) {
  auto found = operation.search(attributesOf(query.address));
  if (!found) return found;
  if (query.references) {
    std::erase_if(*found, [&](const auto& item) {
      return std::ranges::find(*query.references, secret_service::pathOf(item.get())) == query.references->end();
    });
  }
  // The Secret Service answers in no fixed order.
  std::ranges::sort(*found, {}, [](const auto& item) { return secret_service::pathOf(item.get()); });
  if (found->empty()) return std::unexpected(Error{Error::Kind::notFound, "no such item in the keyring"});
  return found;
}

}  // namespace

bool SecretServiceStore::reachable() {
  Operation operation;
  return operation.reachable();
}

std::expected<std::vector<FoundSecret>, Error> SecretServiceStore::find(const SecretQuery& query, std::size_t most,
                                                                        bool read, MayAsk ask) {
  if (auto unlocked = unlockedIfAsked(ask); !unlocked) return std::unexpected(std::move(unlocked.error()));
  Operation operation;
  auto found = matching(operation, query);
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->size() > most) found->resize(most);
  std::vector<FoundSecret> answers;
  for (const auto& item : *found) {
    FoundSecret answer{secret_service::pathOf(item.get()), std::nullopt};
    if (read) {
      auto secret = operation.secret(item.get());
      if (!secret) return std::unexpected(std::move(secret.error()));
      answer.secret = std::move(*secret);
    }
    answers.push_back(std::move(answer));
  }
  return answers;
}

std::expected<void, Error> SecretServiceStore::store(const SecretAddress& address, std::string_view label,
                                                     std::span<const std::uint8_t> secret, MayAsk ask) {
  if (auto unlocked = unlockedIfAsked(ask); !unlocked) return unlocked;
  const auto attributes = attributesOf(address);
  Operation operation;
  auto found = operation.search(attributes);
  if (!found) return std::unexpected(std::move(found.error()));
  // The search also finds items with more attributes than the new one
  // names; only an item at the same address is a duplicate.
  for (const auto& item : *found) {
    if (secret_service::attributesOf(item.get()) == attributes) {
      return std::unexpected(Error{Error::Kind::duplicate, "the keyring has an item at that address"});
    }
  }
  return operation.create(attributes, std::string(label), secret);
}

std::expected<void, Error> SecretServiceStore::replace(const SecretQuery& query,
                                                       std::optional<std::span<const std::uint8_t>> secret,
                                                       std::optional<std::string_view> label, MayAsk ask) {
  if (auto unlocked = unlockedIfAsked(ask); !unlocked) return unlocked;
  Operation operation;
  auto found = matching(operation, query);
  if (!found) return std::unexpected(std::move(found.error()));
  for (const auto& item : *found) {
    if (secret) {
      if (auto set = operation.setSecret(item.get(), *secret); !set) return set;
    }
    if (label) {
      GError* error = nullptr;
      secret_item_set_label_sync(item.get(), std::string(*label).c_str(), operation.cancellable(), &error);
      if (auto set = Operation::done(error); !set) return set;
    }
  }
  return {};
}

std::expected<void, Error> SecretServiceStore::erase(const SecretQuery& query, MayAsk ask) {
  if (auto unlocked = unlockedIfAsked(ask); !unlocked) return unlocked;
  Operation operation;
  auto found = matching(operation, query);
  if (!found) return std::unexpected(std::move(found.error()));
  for (const auto& item : *found) {
    GError* error = nullptr;
    secret_item_delete_sync(item.get(), operation.cancellable(), &error);
    if (auto erased = Operation::done(error); !erased) return erased;
  }
  return {};
}

}  // namespace VelunorPlatform::Linux

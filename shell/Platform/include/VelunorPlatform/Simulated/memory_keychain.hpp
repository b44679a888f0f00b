#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelunorPlatform/Security/keychain.hpp"

namespace VelunorPlatform::Simulated {

// A keychain in memory: generic-password items with their attributes, data
// and persistent references, in the login keychain or the data-protection
// one, answering the platform's statuses. An item's address is its class,
// service, account, synchronisation and keychain; a second item of one
// address is refused, unless a test plants it.
class MemoryKeychain final : public Keychain {
 public:
  OSStatus itemCopyMatching(const PropertyListDictionary& query, std::optional<PropertyList>& result) override;
  OSStatus itemAdd(const PropertyListDictionary& attributes) override;
  OSStatus itemUpdate(const PropertyListDictionary& query, const PropertyListDictionary& attributes) override;
  OSStatus itemDelete(const PropertyListDictionary& query) override;

  // Injections. The next call of the kind ("copyMatching", "add", "update",
  // "delete") answers the status and changes nothing.
  void failNext(const std::string& call, OSStatus status);
  // The next copyMatching answers success with this result, whatever the
  // items.
  void answerNextCopy(std::optional<PropertyList> result);
  // An item added as it is, even when one of its address exists; answers
  // its persistent reference.
  PropertyList::Data plant(PropertyListDictionary attributes);

  // The items' attributes, their data and persistent references among
  // them, in the order they were added.
  std::vector<PropertyListDictionary> items() const;
  // The calls made, in order ("add", "update", ...), and the queries and
  // attributes each was given.
  struct Call {
    std::string kind;
    PropertyListDictionary query;
    PropertyListDictionary attributes;
  };
  std::vector<Call> calls() const;

 private:
  std::optional<OSStatus> enter(std::string kind, const PropertyListDictionary& query,
                                const PropertyListDictionary& attributes);
  std::vector<std::size_t> matching(const PropertyListDictionary& query) const;
  PropertyList::Data nextReference();

  mutable std::mutex mutex_;
  std::vector<PropertyListDictionary> items_;
  std::map<std::string, OSStatus> failures_;
  std::optional<std::optional<PropertyList>> nextCopy_;
  std::vector<Call> calls_;
  std::size_t references_ = 0;
};

}  // namespace VelunorPlatform::Simulated

// A process of its own that uses the keychain and enclave over the Secret
// Service's store as the app does, for the tests that restart, kill or search a process.
// Usage: velunor-secret-service-child COMMAND SERVICE [HEX]; it reports
// lines on descriptor 3:
//   store SERVICE HEX   adds or replaces the item's data: "status N"
//   load SERVICE        "data HEX" or "status N"
//   enrol SERVICE       a new key whose sealed data is the item's: "public HEX" or "error DOMAIN CODE"
//   sign SERVICE HEX    the item's key signs the message: "signature HEX" or "error DOMAIN CODE"
//   rewrite SERVICE     "writing HEX" (a new key's public key) before each replace, "written" after, forever
//   hold SERVICE        signs once with the item's key, drops it, "used", then waits to be killed
//   sessions SERVICE N  in each of N desktop sessions of its own, one after the other, stores and loads the
//                       item: "session I data HEX" or "session I status N" once each session has ended
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "VelunorPlatform/Security/security_status.hpp"
#include "VelunorShellSupport/secret_store_enclave.hpp"
#include "VelunorShellSupport/secret_store_keychain.hpp"
#include "hex_text.hpp"

namespace {

using namespace VelunorPlatform;
namespace Key = KeychainKey;
using Bytes = std::vector<std::uint8_t>;
using VelunorPlatform::Linux::tests::programs::hex;
using VelunorPlatform::Linux::tests::programs::unhex;

void report(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

PropertyListDictionary address(const std::string& service) {
  return {{std::string(Key::kSecClass), PropertyList::text(std::string(KeychainClass::kSecClassGenericPassword))},
          {std::string(Key::kSecAttrService), PropertyList::text(service)},
          {std::string(Key::kSecAttrAccount), PropertyList::text("device")}};
}

OSStatus store(Keychain& keychain, const std::string& service, const Bytes& data) {
  auto attributes = address(service);
  attributes.emplace(std::string(Key::kSecValueData), PropertyList::data(data));
  const auto added = keychain.itemAdd(attributes);
  if (added != SecurityStatus::duplicateItem) return added;
  return keychain.itemUpdate(address(service), {{std::string(Key::kSecValueData), PropertyList::data(data)}});
}

std::expected<Bytes, OSStatus> load(Keychain& keychain, const std::string& service) {
  auto query = address(service);
  query.emplace(std::string(Key::kSecReturnData), PropertyList::boolean(true));
  std::optional<PropertyList> result;
  const auto status = keychain.itemCopyMatching(query, result);
  if (status != SecurityStatus::success) return std::unexpected(status);
  return *entry(*result->as<PropertyListDictionary>(), Key::kSecValueData)->as<PropertyList::Data>();
}

std::string failure(const PlatformError& error) {
  return "error " + error.domain() + " " + std::to_string(error.code());
}

// The item's key, rebuilt from its sealed data.
std::expected<std::shared_ptr<EnclaveSigningKey>, std::string> restored(Keychain& keychain, SecureEnclave& enclave,
                                                                        const std::string& service) {
  const auto sealed = load(keychain, service);
  if (!sealed) return std::unexpected("status " + std::to_string(sealed.error()));
  auto key = enclave.signingKey(*sealed);
  if (!key) return std::unexpected(failure(key.error()));
  return *key;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  const std::string service = argv[2];
  const std::string argument = argc > 3 ? argv[3] : "";
  Linux::SecretServiceStore secrets;
  VelunorShellSupport::SecretStoreKeychain keychain(secrets);
  VelunorShellSupport::SecretStoreEnclave enclave(secrets);
  const AccessControl control{std::string(AccessControlProtection::kSecAttrAccessibleWhenUnlockedThisDeviceOnly),
                              AccessControlFlag::kSecAccessControlPrivateKeyUsage};
  if (command == "store") {
    report("status " + std::to_string(store(keychain, service, unhex(argument))));
  } else if (command == "load") {
    const auto data = load(keychain, service);
    report(data ? "data " + hex(*data) : "status " + std::to_string(data.error()));
  } else if (command == "enrol") {
    auto key = enclave.generateSigningKey(control, false);
    if (!key) {
      report(failure(key.error()));
      return 0;
    }
    const auto status = store(keychain, service, (*key)->dataRepresentation());
    report(status == SecurityStatus::success ? "public " + hex((*key)->publicKey().x963Representation)
                                             : "status " + std::to_string(status));
  } else if (command == "sign") {
    auto key = restored(keychain, enclave, service);
    if (!key) {
      report(key.error());
      return 0;
    }
    const auto message = unhex(argument);
    const auto signature = (*key)->signature(message);
    report(signature ? "signature " + hex(signature->rawRepresentation) : failure(signature.error()));
  } else if (command == "rewrite") {
    for (;;) {
      auto key = enclave.generateSigningKey(control, false);
      if (!key) return 4;
      report("writing " + hex((*key)->publicKey().x963Representation));
      if (store(keychain, service, (*key)->dataRepresentation()) != SecurityStatus::success) return 5;
      report("written");
    }
  } else if (command == "hold") {
    {
      auto key = restored(keychain, enclave, service);
      if (!key) {
        report(key.error());
        return 0;
      }
      const Bytes message{'x'};
      if (!(*key)->signature(message)) return 6;
    }
    report("used");
    for (;;) ::pause();
  } else if (command == "sessions") {
    const int count = std::stoi(argument);
    for (int index = 0; index < count; ++index) {
      auto session = Linux::testing::DesktopSession::start();
      if (!session) {
        report("session " + std::to_string(index) + " failed " + session.error());
        return 7;
      }
      const Bytes data{'s', static_cast<std::uint8_t>('0' + index % 10)};
      auto stored = store(keychain, service, data);
      const auto loaded = stored == SecurityStatus::success ? load(keychain, service) : std::unexpected(stored);
      (*session)->stop();
      // As a program's main loop does: what GLib has to tell of the closed
      // connection is told, and it lets the connection go.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      report("session " + std::to_string(index) +
             (loaded ? " data " + hex(*loaded) : " status " + std::to_string(loaded.error())));
    }
  } else {
    return 2;
  }
  return 0;
}

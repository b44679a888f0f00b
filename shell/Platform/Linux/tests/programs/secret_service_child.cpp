// A process of its own that keeps the device key's item and seals its key in
// the Secret Service's store as the app does, for the tests that restart,
// kill or search a process.
// Usage: velunor-secret-service-child COMMAND SERVICE [HEX]; it reports
// lines on descriptor 3:
//   store SERVICE HEX   adds or replaces the item's bytes: "done" or "failure NAME"
//   load SERVICE        "data HEX", "none" or "failure NAME"
//   enrol SERVICE       a new key whose sealed blob is the item's: "public HEX" or "failure NAME"
//   sign SERVICE HEX    the item's key signs the message: "signature HEX" or "failure NAME"
//   rewrite SERVICE     "writing HEX" (a new key's public key) before each replace, "written" after, forever
//   hold SERVICE        signs once with the item's key, drops it, "used", then waits to be killed
//   sessions SERVICE N  in each of N desktop sessions of its own, one after the other, stores and loads the
//                       item: "session I data HEX" or "session I failure NAME" once each session has ended
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "VelunorIntegrations/keyring_item_store.hpp"
#include "VelunorIntegrations/software_sealer.hpp"
#include "VelunorPlatform/Linux/common/Security/secret_service_store.hpp"
#include "VelunorPlatform/Linux/testing/desktop_session.hpp"
#include "hex_text.hpp"

namespace {

using namespace VelunorPlatform;
using Bytes = std::vector<std::uint8_t>;
using VelunorIntegrations::KeyringItemStore;
using VelunorIntegrations::SoftwareSealer;
using VelunorPlatform::Linux::tests::programs::hex;
using VelunorPlatform::Linux::tests::programs::unhex;
using VelunorShellSupport::DeviceKeyItemFailure;
using VelunorShellSupport::DeviceKeySealerFailure;
using VelunorShellSupport::DeviceKeySigner;

void report(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(3, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

std::string failure(DeviceKeyItemFailure failure) {
  constexpr const char* names[] = {"locked", "ambiguous", "duplicate", "missing", "tooLarge", "storage"};
  return std::string("failure ") + names[static_cast<std::size_t>(failure)];
}

std::string failure(DeviceKeySealerFailure failure) {
  constexpr const char* names[] = {"unavailable", "locked", "unrecoverable", "failed"};
  return std::string("failure ") + names[static_cast<std::size_t>(failure)];
}

// Adds the item, or replaces the one there.
std::expected<void, DeviceKeyItemFailure> store(const KeyringItemStore& item, std::span<const std::uint8_t> data) {
  const auto added = item.add(data);
  if (added || added.error() != DeviceKeyItemFailure::duplicate) return added;
  return item.replace(data);
}

// The item's bytes; nothing when there is no item.
std::expected<std::optional<Bytes>, DeviceKeyItemFailure> load(const KeyringItemStore& item) {
  auto loaded = item.load(1 << 16);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return std::optional<Bytes>();
  return std::optional((*loaded)->copy());
}

// The item's key, rebuilt from its sealed blob.
std::expected<std::shared_ptr<DeviceKeySigner>, std::string> restored(const KeyringItemStore& item,
                                                                      const SoftwareSealer& sealer) {
  const auto sealed = load(item);
  if (!sealed) return std::unexpected(failure(sealed.error()));
  if (!*sealed) return std::unexpected("none");
  auto key = sealer.restore(**sealed);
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
  const KeyringItemStore item(secrets, service, "device");
  const SoftwareSealer sealer(secrets);
  if (command == "store") {
    const auto stored = store(item, unhex(argument));
    report(stored ? "done" : failure(stored.error()));
  } else if (command == "load") {
    const auto data = load(item);
    report(!data ? failure(data.error()) : *data ? "data " + hex(**data) : "none");
  } else if (command == "enrol") {
    auto key = sealer.create();
    if (!key) {
      report(failure(key.error()));
      return 0;
    }
    const auto stored = store(item, key->sealed.bytes());
    report(stored ? "public " + hex(key->signer->public_().x963Representation) : failure(stored.error()));
  } else if (command == "sign") {
    auto key = restored(item, sealer);
    if (!key) {
      report(key.error());
      return 0;
    }
    const auto message = unhex(argument);
    const auto signature = (*key)->signature(message);
    report(signature ? "signature " + hex(signature->rawRepresentation) : failure(signature.error()));
  } else if (command == "rewrite") {
    for (;;) {
      auto key = sealer.create();
      if (!key) return 4;
      report("writing " + hex(key->signer->public_().x963Representation));
      if (!store(item, key->sealed.bytes())) return 5;
      report("written");
    }
  } else if (command == "hold") {
    {
      auto key = restored(item, sealer);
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
      const auto stored = store(item, data);
      const auto loaded = stored ? load(item) : std::unexpected(stored.error());
      (*session)->stop();
      // As a program's main loop does: what GLib has to tell of the closed
      // connection is told, and it lets the connection go.
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      report("session " + std::to_string(index) +
             (!loaded   ? " " + failure(loaded.error())
              : *loaded ? " data " + hex(**loaded)
                        : " none"));
    }
  } else {
    return 2;
  }
  return 0;
}

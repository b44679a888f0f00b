#pragma once

// A core made through the shell binding against the testing core library,
// with the shell's client ports of the test tree and its files in a
// temporary directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "VelunorCore/generated/core_config_converters.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "ports/directory_backup_exclusion.hpp"
#include "ports/memory_secure_store.hpp"
#include "ports/p256_key_signer.hpp"
#include "ports/scripted_identity.hpp"

namespace VelunorCore::testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunor-core-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const noexcept { return path_; }

 private:
  std::filesystem::path path_;
};

struct CoreFixture : ::testing::Test {
  static constexpr const char* kOrigin = "https://api.velunor.test";

  CoreConfig config(std::optional<std::string> origin, std::optional<CoreTesting> testing = std::nullopt) const {
    return CoreConfig{std::move(origin), "1.2.3",     caches.path().string(), "com.velunor.tests", CopyPlatform::macos,
                      std::move(testing), std::nullopt, std::nullopt,          CoreLinks{},         std::nullopt};
  }
  static CoreTesting loopback(std::uint16_t port) { return CoreTesting{port, {}, {}, {}, {}, {}, {}}; }

  PlatformPorts ports() const { return PlatformPorts{signer, store, identity, exclusion, std::nullopt, std::nullopt}; }

  // A core that must build.
  std::shared_ptr<Core> built(const CoreConfig& configuration) const {
    auto made = Core::new_(configuration, ports());
    if (!made) {
      ADD_FAILURE() << "the core was refused";
      return nullptr;
    }
    return std::move(*made);
  }

  TemporaryDirectory caches;
  std::shared_ptr<P256KeySigner> signer = std::make_shared<P256KeySigner>();
  std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
  std::shared_ptr<ScriptedIdentity> identity = std::make_shared<ScriptedIdentity>();
  std::shared_ptr<DirectoryBackupExclusion> exclusion = std::make_shared<DirectoryBackupExclusion>(caches.path());
};

}  // namespace VelunorCore::testing

#pragma once

// A core made through the shell binding against the testing core library,
// with the shell's client ports of the test tree and its files in a
// temporary directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

#include "VelunorCore/generated/core_config_converters.hpp"
#include "VelunorCore/generated/core_config_objects.hpp"
#include "ports/directory_backup_exclusion.hpp"
#include "ports/memory_secure_store.hpp"
#include "ports/p256_key_signer.hpp"
#include "ports/scripted_identity.hpp"

// Only the test binaries over the testing core library define it.
extern "C" void velunor_test_watch_core(uint64_t core) __attribute__((weak));
extern "C" void velunor_test_join_cores() __attribute__((weak));

namespace VelunorCore::testing {

// A fresh directory made from the pattern's trailing XXXXXX.
inline std::filesystem::path madeDirectory(const std::filesystem::path& pattern) {
  std::string name = pattern.string();
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("no temporary directory");
  return name;
}

// The folder every temporary directory of the test process lies in, removed
// as the process exits. A death test's child process runs the fixture again
// and dies without running its destructors: it inherits the folder through
// the environment, so what it made goes with its parent's folder. Only the
// process that made the folder removes it, not a child forked from it.
inline const std::filesystem::path& temporaryRoot() {
  static constexpr const char* kInherited = "VELUNOR_TEST_TEMPORARY_ROOT";
  struct Root {
    std::filesystem::path path;
    pid_t owner = 0;
    Root() {
      if (const char* inherited = std::getenv(kInherited); inherited != nullptr && *inherited != '\0') {
        path = inherited;
        return;
      }
      path = madeDirectory(std::filesystem::temp_directory_path() / "velunor-core-XXXXXX");
      owner = getpid();
      setenv(kInherited, path.c_str(), 1);
    }
    ~Root() {
      if (owner != getpid()) return;
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Root root;
  return root.path;
}

class TemporaryDirectory {
 public:
  TemporaryDirectory() : path_(madeDirectory(temporaryRoot() / "XXXXXX")) {}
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
    return CoreConfig{
        std::move(origin),  "1.2.3",      caches.path().string(), "com.velunor.tests", CopyPlatform::macos,
        std::move(testing), std::nullopt, std::nullopt,           CoreLinks{},         std::nullopt,
        std::nullopt};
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
    return kept(std::move(*made));
  }

  // A core whose threads the fixture waits for at the test's end: a core
  // thread still running when the test process exits would run through the
  // objects the exit destroys.
  static std::shared_ptr<Core> kept(std::shared_ptr<Core> core) {
    if (velunor_test_watch_core != nullptr) {
      const auto handle = core->boundaryCloneHandle();
      velunor_test_watch_core(handle);
      CoreCallStatus freed{};
      velunor_ffi_fn_free_core(handle, &freed);
    }
    return core;
  }

  void TearDown() override {
    if (velunor_test_join_cores != nullptr) velunor_test_join_cores();
  }

  TemporaryDirectory caches;
  std::shared_ptr<P256KeySigner> signer = std::make_shared<P256KeySigner>();
  std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
  std::shared_ptr<ScriptedIdentity> identity = std::make_shared<ScriptedIdentity>();
  std::shared_ptr<DirectoryBackupExclusion> exclusion = std::make_shared<DirectoryBackupExclusion>(caches.path());
};

}  // namespace VelunorCore::testing
